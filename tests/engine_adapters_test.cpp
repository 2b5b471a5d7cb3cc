/*
 * Checks the rack's engines through their common interface, first by what they report and then by
 * what they play. The reporting tests build an engine from its factory, hand it an array of
 * parameter values and compare its answers with fixed expectations. The sound tests render one
 * note twice under settings or call sizes that should make no difference, and require the two
 * renders to match bit for bit. That works because a render shares no state with the one before
 * it: engine and thread are both new.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/engine.h"
#include "core/engine_info.h"
#include "support/engine_probe.h"

namespace talv {
namespace {

struct Expected {
  const char* name;
  int params;
  bool amp_envelope;
  bool drum;
  const char* model_text;
};

// Row order is the rack order: the row number also indexes the factories and
// DefaultRack().engines, and the literal indices in the tests below (5 for FENDRA, 6 for HOLMET)
// rely on it.
constexpr Expected kRack[8] = {
    {"VORNEL", 13, false, false, "VIRTUAL ANLG"}, {"TESMAR", 9, true, false, "CSAW"},
    {"KALVO", 8, false, false, "MODAL"},          {"DURNIG", 16, false, false, "MODAL"},
    {"ORLUN", 9, true, false, "PHASE / LOOPING"}, {"FENDRA", 10, true, false, "DIODE RING"},
    {"HOLMET", 17, false, true, "DRUM KIT"},      {"ZEBRUN", 14, true, false, "SINE + SINE"},
};

std::unique_ptr<Engine> Make(int v) {
  std::unique_ptr<Engine> e(kDefaultEngineFactories[v]());
  e->Init();
  return e;
}

// Writes just the engine's own ParamCount() entries, so p must have room for them and whatever
// lies beyond keeps its earlier value.
void Defaults(const Engine& e, float* p) {
  for (int i = 0; i < e.ParamCount(); ++i) p[i] = e.ParamTable()[i].default_value;
}

TEST(EngineAdapters, TablesTextsAndDefaults) {
  for (int v = 0; v < 8; ++v) {
    auto e = Make(v);
    const Expected& x = kRack[v];
    EXPECT_STREQ(e->DisplayName(), x.name);
    // Fatal, unlike the checks around it, because the loop and the array below are sized on this
    // count.
    ASSERT_EQ(e->ParamCount(), x.params) << x.name;
    EXPECT_EQ(e->DefaultAmpEnvelope(), x.amp_envelope) << x.name;
    EXPECT_EQ(e->IsDrumKit(), x.drum) << x.name;
    EXPECT_NE(std::string(e->Description()).find('\n'), std::string::npos);
    // The colour must fit in 24 bits, with nothing above them.
    EXPECT_EQ(e->ColourAndTag().first >> 24, 0u);
    std::set<std::string> names;
    for (int i = 0; i < e->ParamCount(); ++i) {
      const ParamDescriptor& d = e->ParamTable()[i];
      EXPECT_TRUE(names.insert(d.name).second) << x.name << " " << d.name;
      EXPECT_GE(d.default_value, 0.0f);
      EXPECT_LE(d.default_value, 1.0f);
      EXPECT_EQ(d.choices != nullptr, d.kind == ParamKind::Choice) << d.name;
    }
    float p[25] = {};
    Defaults(*e, p);
    EXPECT_EQ(e->ModelText(p), x.model_text) << x.name;

    // The rack the project formats read without building engines says the
    // same as the engine itself.
    const EngineInfo& info = *DefaultRack().engines[v];
    EXPECT_STREQ(info.name, e->DisplayName());
    EXPECT_STREQ(info.subtitle, e->Subtitle());
    EXPECT_STREQ(info.description, e->Description());
    EXPECT_EQ(info.colour, e->ColourAndTag().first);
    EXPECT_STREQ(info.tag, e->ColourAndTag().second);
    EXPECT_EQ(info.params, e->ParamTable());
    EXPECT_EQ(info.param_count, e->ParamCount());
    EXPECT_EQ(info.amp_envelope, e->DefaultAmpEnvelope());
    EXPECT_EQ(info.drum_kit, e->IsDrumKit());
  }
}

TEST(EngineAdapters, ModelTextsFollowTheirChoices) {
  auto vornel = Make(0);
  float p[25] = {};
  EXPECT_EQ(vornel->ModelText(p), "CLASSIC VCF");
  p[0] = 1.0f;
  EXPECT_EQ(vornel->ModelText(p), "ANALOG HAT");
  auto fendra = Make(5);
  Defaults(*fendra, p);
  p[0] = 0.9f;
  EXPECT_EQ(fendra->ModelText(p), "VOCODER");
  // Parameter 9 overrides the model choice: p[0] is still 0.9, yet the text changes.
  p[9] = 1.0f;
  EXPECT_EQ(fendra->ModelText(p), "FREQ SHIFTER");
  auto holmet = Make(6);
  EXPECT_EQ(holmet->LaneCount(), 4);
  EXPECT_STREQ(holmet->LaneName(2), "HAT");
  // Lane 5 lies past the four lanes and must still yield a name.
  EXPECT_STREQ(holmet->LaneName(5), "SNARE");
  EXPECT_EQ(Make(7)->Hint(), 5);
  EXPECT_EQ(Make(0)->Hint(), 4);
}

TEST(EngineAdapters, FendraListensToTheVoiceItsSourceNames) {
  auto fendra = Make(5);
  float p[25] = {};
  struct {
    int source;  // MOD SOURCE index
    bool listens;
    int voice;
  } cases[] = {{0, false, 0}, {3, false, 0}, {4, true, 0}, {9, true, 5}, {11, true, 7}};
  for (auto c : cases) {
    // Twelve sources spread over 0 to 1, so index 9 is stored as 9/11, about 0.818. Sources from 4
    // up name voice source - 4, hence 9 gives voice 5; 3 and 4 test the boundary.
    p[5] = c.source / 11.0f;
    int voice = -1;
    EXPECT_EQ(fendra->ModSourceVoice(p, &voice), c.listens) << c.source;
    if (c.listens) {
      EXPECT_EQ(voice, c.voice);
    }
  }
  for (int v : {0, 1, 2, 3, 4, 6, 7}) EXPECT_FALSE(Make(v)->ModSourceVoice(p, nullptr));
}

// The first 0.1 s of a note, left and right interleaved, from a fresh engine
// called for `frames` samples at a time, on a thread of its own so that the
// random generator each thread keeps starts afresh: two renders of the same
// settings are the same.
std::vector<float> PlayFresh(int v, const float* params, int frames = kSliceFrames) {
  std::vector<float> out;
  // Joined before the return, so out is complete and no longer shared when it is read.
  std::thread([&] {
    auto e = Make(v);
    // For the drum kit the note is a set of lanes, and 15 (binary 1111) strikes all four.
    e->NoteOn(e->IsDrumKit() ? 15 : 60, 0.8f);
    std::vector<float> l(frames), r(frames);
    // Whole calls are rendered, so the last may run past 0.1 s; renders with different call sizes
    // compare equal only if both round up to the same length.
    for (size_t done = 0; done < testing::Samples(0.1); done += frames) {
      e->Render(params, l.data(), r.data(), frames, 60.0f);
      for (int i = 0; i < frames; ++i) {
        out.push_back(l[i]);
        out.push_back(r[i]);
      }
    }
  }).join();
  return out;
}

// Index of the first sample whose bits differ, or the size when none does.
size_t FirstDifference(const std::vector<float>& a, const std::vector<float>& b) {
  // Unequal lengths count as differing from the first sample.
  if (a.size() != b.size()) return 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // Comparing bytes tells 0.0 from -0.0 and lets identical NaNs match, which == would not.
    if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return i;
  }
  return a.size();
}

TEST(EngineAdapters, KnobsOutOfRangePlayTheirNearestValueAndNonNumbersTheirDefault) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int v = 0; v < kVoiceCount; ++v) {
    auto e = Make(v);
    float defaults[kMaxVoiceParams] = {};
    Defaults(*e, defaults);
    for (int k = 0; k < e->ParamCount(); ++k) {
      const ParamDescriptor& d = e->ParamTable()[k];
      const struct {
        float given, heard;
      } cases[] = {{nan, d.default_value}, {inf, d.default_value}, {-inf, d.default_value},
                   {1.5f, 1.0f},           {-0.5f, 0.0f}};
      // Both arrays start from the defaults and differ in knob k alone. Five cases of two renders
      // make 170 renders for HOLMET's 17 parameters.
      for (auto c : cases) {
        float given[kMaxVoiceParams], heard[kMaxVoiceParams];
        std::copy(defaults, defaults + kMaxVoiceParams, given);
        std::copy(defaults, defaults + kMaxVoiceParams, heard);
        given[k] = c.given;
        heard[k] = c.heard;
        const std::vector<float> a = PlayFresh(v, given), b = PlayFresh(v, heard);
        // The samples are interleaved, so a reported index of 101 is the right channel of frame
        // 50.
        EXPECT_EQ(FirstDifference(a, b), a.size()) << e->DisplayName() << " " << d.name << " = " << c.given;
      }
    }
  }
}

TEST(EngineAdapters, ALongerRequestPlaysAsItsSlices) {
  for (int v = 0; v < kVoiceCount; ++v) {
    float p[kMaxVoiceParams] = {};
    Defaults(*Make(v), p);
    const std::vector<float> slices = PlayFresh(v, p), blocks = PlayFresh(v, p, kBlockFrames);
    EXPECT_EQ(FirstDifference(slices, blocks), slices.size()) << Make(v)->DisplayName();
  }
}

}  // namespace
}  // namespace talv
