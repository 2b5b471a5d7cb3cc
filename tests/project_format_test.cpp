/*
 * Tests the text form of a project: SerializeProject writes a header and one record per line, and
 * ParseProject resets a project and applies the lines it can read. Round trips compare every field
 * exactly through FirstDifference, on the demo, on random projects from FillRandom and on the
 * fullest project possible. Other tests pin the written text itself, or feed single lines to learn
 * whether a value is taken, clamped or skipped. Parameters are stored by name, so writing and
 * reading both need the rack that gives the names, and the tests use the same rack for both.
 */
#include "core/project_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <sstream>

#include "core/audio_engine.h"
#include "io/file_util.h"
#include "support/signal.h"
#include "support/test_engine.h"

namespace talv {
namespace {

using testing::TestRig;

// The first field in which two records differ, or the empty text.
std::string FirstDifference(const Project& a, const Project& b) {
  std::ostringstream out;
  auto diff = [&](const char* what, double x, double y, int i = -1, int j = -1, int k = -1) {
    // Once something has been noted, all later calls return here, so the message names just one
    // field. Values are compared without a tolerance, as floats must survive the text form
    // exactly; a NaN would count as a difference even against itself.
    if (x == y || !out.str().empty()) return;
    out << what << "[" << i << "][" << j << "][" << k << "]: " << x << " vs " << y;
  };
  // The comparison stops at the terminator, so bytes behind it in the fixed array do not matter.
  if (std::strncmp(a.name, b.name, sizeof a.name) != 0) return std::string("name ") + a.name + " vs " + b.name;
  diff("bpm", a.bpm, b.bpm);
  diff("swing", a.swing, b.swing);
  diff("master", a.master, b.master);
  for (int v = 0; v < kVoiceCount; ++v) {
    for (int i = 0; i < kMaxVoiceParams; ++i) diff("param", a.voices[v].params[i], b.voices[v].params[i], v, i);
    for (int k = 0; k < kLfoCount; ++k) {
      const LfoSettings &x = a.voices[v].lfos[k], &y = b.voices[v].lfos[k];
      diff("lfo shape", x.shape, y.shape, v, k);
      diff("lfo sync", x.sync, y.sync, v, k);
      diff("lfo retrigger", x.retrigger, y.retrigger, v, k);
      diff("lfo target", x.target, y.target, v, k);
      diff("lfo rate", x.rate, y.rate, v, k);
      diff("lfo depth", x.depth, y.depth, v, k);
      diff("lfo phase", x.phase, y.phase, v, k);
    }
    const MixerStrip &x = a.mixer[v], &y = b.mixer[v];
    diff("level", x.level, y.level, v);
    diff("pan", x.pan, y.pan, v);
    diff("send a", x.send_a, y.send_a, v);
    diff("send b", x.send_b, y.send_b, v);
    diff("send c", x.send_c, y.send_c, v);
    diff("mute", x.mute, y.mute, v);
    diff("solo", x.solo, y.solo, v);
  }
  for (int i = 0; i < kGranularParamCount; ++i) diff("granular", a.fx.granular[i], b.fx.granular[i], i);
  for (int i = 0; i < kEchoParamCount; ++i) diff("echo", a.fx.echo[i], b.fx.echo[i], i);
  for (int i = 0; i < kReverbParamCount; ++i) diff("reverb", a.fx.reverb[i], b.fx.reverb[i], i);
  for (int i = 0; i < kReturnCount; ++i) diff("returns", a.fx.returns[i], b.fx.returns[i], i);
  for (int p = 0; p < kPatternCount; ++p) {
    for (int t = 0; t < kVoiceCount; ++t) {
      const Track &x = a.patterns[p].tracks[t], &y = b.patterns[p].tracks[t];
      diff("track length", x.length, y.length, p, t);
      diff("track speed", x.speed, y.speed, p, t);
      for (int s = 0; s < kMaxSteps; ++s) {
        const Step &m = x.steps[s], &n = y.steps[s];
        diff("on", m.on, n.on, p, t, s);
        diff("note", m.note, n.note, p, t, s);
        diff("velocity", m.velocity, n.velocity, p, t, s);
        diff("length", m.length, n.length, p, t, s);
        diff("probability", m.probability, n.probability, p, t, s);
        diff("ratchet", m.ratchet, n.ratchet, p, t, s);
        diff("micro", m.micro, n.micro, p, t, s);
        // Step and parameter share the last index: 905 means step 9, parameter 5.
        for (int i = 0; i < kMaxVoiceParams; ++i) diff("lock", m.locks[i], n.locks[i], p, t, s * 100 + i);
      }
    }
  }
  return out.str();
}

// Every field the format carries at a random value in its range. Steps are
// either fully random (on, or holding locks) or left at their defaults, since
// an unused step is not written.
void FillRandom(Project& project, const AudioEngine& engine, uint32_t seed) {
  // The seed alone decides the contents, so a failing seed can be run again.
  std::mt19937 rng(seed);
  auto unit = [&] { return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng); };
  auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // Zeroing the whole array first provides the terminator, as at most 23 characters are then
  // written.
  std::memset(project.name, 0, sizeof project.name);
  const int name_length = between(0, 23);
  // The first character starts at 33 because the reader drops spaces before a name, so a leading
  // space would not come back. Later characters may be spaces, even at the end.
  for (int i = 0; i < name_length; ++i) project.name[i] = static_cast<char>(between(i == 0 ? 33 : 32, 126));
  project.bpm = 20.0f + 280.0f * unit();
  project.swing = 0.5f + 0.25f * unit();
  project.master = unit();
  for (int v = 0; v < kVoiceCount; ++v) {
    // Slots from count upwards have no name to be written under, so they keep their reset value;
    // random numbers there would be lost.
    const int count = engine.VoiceParamCount(v);
    for (int i = 0; i < count; ++i) project.voices[v].params[i] = unit();
    for (auto& lfo : project.voices[v].lfos) {
      lfo.shape = static_cast<uint8_t>(between(0, kLfoShapeCount - 1));
      lfo.sync = static_cast<uint8_t>(between(0, 1));
      lfo.retrigger = static_cast<uint8_t>(between(0, 1));
      const int pick = between(0, count + 2);
      // With count 16, picks 0 to 15 are parameters, 16 becomes -1 for no target, and 17 and 18
      // become 100 and 101, the targets for pitch and amp.
      lfo.target = static_cast<int16_t>(pick < count ? pick : (pick == count ? -1 : 100 + pick - count - 1));
      lfo.rate = unit();
      lfo.depth = unit() * 2.0f - 1.0f;
      lfo.phase = unit();
    }
    MixerStrip& m = project.mixer[v];
    // The values go by position: level, pan, the three sends, then mute and solo.
    m = {unit(), unit(), unit(), unit(), unit(), static_cast<uint8_t>(between(0, 1)),
         static_cast<uint8_t>(between(0, 1))};
  }
  for (float& x : project.fx.granular) x = unit();
  for (float& x : project.fx.echo) x = unit();
  for (float& x : project.fx.reverb) x = unit();
  for (float& x : project.fx.returns) x = unit();
  for (auto& pattern : project.patterns) {
    for (int t = 0; t < kVoiceCount; ++t) {
      Track& track = pattern.tracks[t];
      // About one track in four stays at its defaults, so projects with absent track records are
      // tried as well.
      if (between(0, 3) == 0) continue;
      track.length = static_cast<uint8_t>(between(1, 64));
      track.speed = static_cast<uint8_t>(between(0, 4));
      for (Step& step : track.steps) {
        if (between(0, 2) == 0) continue;
        step.on = static_cast<uint8_t>(between(0, 1));
        step.note = static_cast<uint8_t>(between(0, 127));
        step.velocity = static_cast<uint8_t>(between(1, 127));
        step.length = static_cast<uint8_t>(between(1, 64));
        step.probability = static_cast<uint8_t>(between(0, 100));
        step.ratchet = static_cast<uint8_t>(between(1, 4));
        step.micro = static_cast<int8_t>(between(-11, 11));
        const int count = engine.VoiceParamCount(t);
        // About a quarter of the parameters get a lock. 65534 is the highest value the reader
        // keeps, so nothing drawn here is clamped on the way back.
        for (int i = 0; i < count; ++i)
          if (between(0, 3) == 0) step.locks[i] = static_cast<ParamLock>(between(0, 65534));
        // An off step without a lock is not written and its random note would be lost. One forced
        // lock on the last parameter makes sure the step has a record.
        if (!step.on) step.locks[count - 1] = static_cast<ParamLock>(between(0, 65534));
      }
    }
  }
}

// The real rack, so the engines' own parameter names are exercised.
struct RealRack {
  // The engine is given pointers to the project and the settings, so both are declared before it
  // and outlive it. Reset needs the engine's rack and therefore has to wait for the constructor
  // body.
  RealRack() : project(std::make_unique<Project>()), engine(project.get(), &settings) {
    project->Reset(engine.rack());
  }
  std::unique_ptr<Project> project;
  Settings settings;
  AudioEngine engine;
};

TEST(ProjectFormat, DemoAndRandomProjectsRoundTripExactly) {
  RealRack rack;
  // One target serves all seeds without being cleared between them, so a parse that left old data
  // in place would show up as a difference from the second round on.
  auto loaded = std::make_unique<Project>();
  for (uint32_t seed = 0; seed < 6; ++seed) {
    auto original = std::make_unique<Project>();
    original->Reset(rack.engine.rack());
    if (seed == 0) {
      original->LoadDemo(rack.engine.rack());
    } else {
      FillRandom(*original, rack.engine, seed);
    }
    const std::string text = SerializeProject(*original, rack.engine.rack());
    ASSERT_TRUE(ParseProject(text, *loaded, rack.engine.rack()));
    EXPECT_EQ(FirstDifference(*original, *loaded), "") << "seed " << seed;
    // Writing the loaded project again must give the same text, so saving a file that was just
    // read does not change it.
    EXPECT_EQ(SerializeProject(*loaded, rack.engine.rack()), text) << "seed " << seed;
  }
}

// Reading a project needs the engines' tables only: no engine is built, so
// the parse allocates little beyond its text, whatever memory the engines
// would take.
TEST(ProjectFormat, ParsingBuildsNoEngine) {
  auto demo = std::make_unique<Project>();
  demo->LoadDemo(DefaultRack());
  const std::string text = SerializeProject(*demo, DefaultRack());
  // Allocated before counting starts, so that the project's own size does not enter the total.
  auto loaded = std::make_unique<Project>();
  testing::AllocationCounter allocations;
  allocations.Start();
  ASSERT_TRUE(ParseProject(text, *loaded, DefaultRack()));
  allocations.Stop();
  // The allowance is one copy of the text and 16 KiB on top, so it grows with the file but leaves
  // little for anything else.
  EXPECT_LT(allocations.Bytes(), static_cast<long>(text.size()) + 16384);
  EXPECT_EQ(FirstDifference(*demo, *loaded), "");
}

TEST(ProjectFormat, LargestProjectStaysWithinTheReadLimit) {
  // Every step on with every lock set: a save the loader must still accept.
  RealRack rack;
  for (auto& pattern : rack.project->patterns)
    for (auto& track : pattern.tracks)
      for (auto& step : track.steps) {
        // Steps are only written when on or locked, and each lock adds a line; -11 and 65534 are
        // values with the most characters in their ranges.
        step.on = 1;
        step.micro = -11;
        for (auto& lock : step.locks) lock = 65534;
      }
  const std::string text = SerializeProject(*rack.project, rack.engine.rack());
  EXPECT_LT(text.size(), kMaxReadFileBytes);
  auto loaded = std::make_unique<Project>();
  ASSERT_TRUE(ParseProject(text, *loaded, rack.engine.rack()));
  // Slots beyond a voice's parameters have no name and are not written.
  for (auto& pattern : rack.project->patterns)
    for (int t = 0; t < kVoiceCount; ++t)
      for (auto& step : pattern.tracks[t].steps)
        for (int i = rack.engine.VoiceParamCount(t); i < kMaxVoiceParams; ++i) step.locks[i] = kNoLock;
  // The unnamed slots were cleared in the original first, since the loaded project cannot have
  // them.
  EXPECT_EQ(FirstDifference(*rack.project, *loaded), "");
}

TEST(ProjectFormat, EveryParameterNameOfTheRackFindsItsOwnIndex) {
  RealRack rack;
  for (int v = 0; v < kVoiceCount; ++v) {
    for (int i = 0; i < rack.engine.VoiceParamCount(v); ++i) {
      const char* name = rack.engine.GetParamDescriptor(v, i)->name;
      // Two parameters of one voice with the same name would make the search return the first for
      // both, and a saved value would land on the wrong knob.
      EXPECT_EQ(FindParamIndexByName(rack.engine.rack(), v, name), i) << "voice " << v << " " << name;
      // The bar separates name from value in a record, and the first one counts, so a name
      // containing it would be split too early.
      EXPECT_EQ(std::strchr(name, '|'), nullptr) << name;
    }
  }
}

TEST(ProjectFormat, LocksAndLfoTargetsOnCommonParametersSurvive) {
  TestRig rig;
  // The common parameters follow the engine's nine, so with 16 in all DRIVE is index 15 and
  // ATTACK, five before it, is index 10.
  const int drive = rig.engine.VoiceParamCount(2) - 1;
  rig.project.patterns[4].tracks[2].steps[9].locks[drive] = 1234;
  rig.project.voices[2].lfos[1].target = static_cast<int16_t>(drive - 5);  // ATTACK
  const std::string text = SerializeProject(rig.project, rig.engine.rack());
  // The line breaks in the search text tie it to a whole line, so a longer record that merely
  // contains it would not match.
  EXPECT_NE(text.find("\nlock 4 2 9 DRIVE|1234\n"), std::string::npos);
  EXPECT_NE(text.find("\nlfo 2 1 0 0 0 0.55 0 0 ATTACK\n"), std::string::npos);
  Project loaded;
  ASSERT_TRUE(ParseProject(text, loaded, rig.engine.rack()));
  EXPECT_EQ(loaded.patterns[4].tracks[2].steps[9].locks[drive], 1234);
  EXPECT_EQ(loaded.voices[2].lfos[1].target, drive - 5);
}

// The test engines have nine parameters P0..P8 with defaults 0.1..0.9.
std::string DefaultVoiceBlock(int v) {
  static const char* const kLines[] = {
      "param # P0|0.1", "param # P1|0.2", "param # P2|0.3", "param # P3|0.4",
      "param # P4|0.5", "param # P5|0.6", "param # P6|0.7", "param # P7|0.8",
      "param # P8|0.9", "param # AMP ENVELOPE|0", "param # ATTACK|0.05", "param # DECAY|0.55",
      "param # SUSTAIN|0.7", "param # RELEASE|0.5", "param # GLIDE|0", "param # DRIVE|0",
      "lfo # 0 0 0 0 0.35 0 0 @NONE", "lfo # 1 0 0 0 0.55 0 0 @NONE",
      "lfo # 2 6 0 0 0.35 0 0 @NONE", "lfo # 3 0 1 0 0.5 0 0 @NONE",
      "mix # 0.75 0.5 0 0 0.15 0 0"};
  std::string out;
  for (const char* line : kLines) {
    std::string text = line;
    // The voice number takes the place of the single # in each template line, which leaves the
    // digits in names such as P3 alone.
    text.replace(text.find('#'), 1, std::to_string(v));
    out += text + "\n";
  }
  return out;
}

TEST(ProjectFormat, DefaultProjectText) {
  TestRig rig;
  std::string expected = "TALVIREN 1\nname UNTITLED\nbpm 120\nswing 0.5\nmaster 0.8\n";
  for (int v = 0; v < kVoiceCount; ++v) expected += DefaultVoiceBlock(v);
  // No track, step or lock record stands between the returns and the end, because a reset project
  // has only default tracks and unused steps.
  expected +=
      "mesvik 0.3 0.5 0.5 0.6 0.5 1 0.6 0.2 0.3 0 0 0\n"
      "delay 0.53846157 0.45 0.4 0.6 0.15\n"  // 7/13 needs more than six digits
      "reverb 0.6 0.4 0.6 0.5\n"
      "returns 0.8 0.7 0.7\n"
      "end\n";
  // The text is compared as a whole, so a change to the order of records, a default or the number
  // format fails here.
  EXPECT_EQ(SerializeProject(rig.project, rig.engine.rack()), expected);
}

TEST(ProjectFormat, PatternRecordsOnlyForUsedTracksAndSteps) {
  TestRig rig;
  Project& p = rig.project;
  // The later pattern is filled first on purpose: the text must follow pattern order, not the
  // order of changes.
  p.patterns[3].tracks[5].length = 8;  // track line alone
  Step& on = p.patterns[1].tracks[2].steps[5];
  on.on = 1;
  on.note = 64;
  on.micro = -3;
  on.locks[15] = 65534;
  // A lock at 0 is a real lock to the lowest value and must be written, unlike a slot holding
  // kNoLock.
  on.locks[3] = 0;
  p.patterns[1].tracks[2].steps[7].locks[0] = 7;  // off but locked
  p.patterns[1].tracks[2].steps[9].note = 10;     // off and unlocked: not written
  const std::string text = SerializeProject(p, rig.engine.rack());
  // Everything before the returns line is covered by the default text test, so only the part with
  // the patterns is compared.
  const std::string tail = text.substr(text.find("returns"));
  EXPECT_EQ(tail,
            "returns 0.8 0.7 0.7\n"
            "track 1 2 16 2\n"
            "step 1 2 5 1 64 100 4 100 1 -3\n"
            "lock 1 2 5 P3|0\n"
            "lock 1 2 5 DRIVE|65534\n"
            "step 1 2 7 0 60 100 4 100 1 0\n"
            "lock 1 2 7 P0|7\n"
            "track 3 5 8 2\n"
            "end\n");
}

TEST(ProjectFormat, HeaderDecidesAcceptance) {
  TestRig rig;
  // Only the first word decides: the version may be missing or unknown, but the word must open the
  // very first line in capitals.
  const struct {
    const char* text;
    bool accepted;
  } cases[] = {
      {"TALVIREN 1\n", true}, {"TALVIREN 7\nbpm 90\n", true}, {"TALVIREN", true},
      {"TALVIREN 1\r\nbpm 90\r\n", true}, {"TALVIRE\nbpm 90\n", false}, {"", false},
      {"\nTALVIREN 1\n", false}, {"talviren 1\n", false}, {"bpm 90\nTALVIREN 1\n", false},
  };
  for (const auto& c : cases) {
    Project project;
    project.bpm = 33.0f;  // untouched on refusal; reset or read on acceptance
    EXPECT_EQ(ParseProject(c.text, project, rig.engine.rack()), c.accepted) << c.text;
    // On acceptance bpm becomes 90 from the text or 120 from the reset, so it stays at 33 exactly
    // when the text is refused. A refusal must leave the caller's project alone.
    EXPECT_NE(project.bpm == 33.0f, c.accepted) << c.text;
  }
  Project project;
  // Starting from random contents shows that a header with no records gives a fully reset project,
  // not one with leftovers.
  FillRandom(project, rig.engine, 9);
  ASSERT_TRUE(ParseProject("TALVIREN 1\n", project, rig.engine.rack()));
  Project reset;
  reset.Reset(rig.engine.rack());
  EXPECT_EQ(FirstDifference(project, reset), "");
}

// One line after the header, and the field it should leave at `expected`
// (the reset value when the line is skipped).
struct LineCase {
  const char* line;
  // The getters return double so that one table can check floats, bytes, target numbers and locks;
  // all of these convert to double without loss.
  std::function<double(const Project&)> field;
  // The comparison is exact. A float field is therefore expected as a float literal such as 0.1f,
  // since the double 0.1 is another number; 0.5 and 0.25 are the same in both.
  double expected;
};

double Bpm(const Project& p) { return p.bpm; }
double Master(const Project& p) { return p.master; }
double P0(const Project& p) { return p.voices[0].params[0]; }
// Index 15 is DRIVE, the last of the seven common parameters behind the test engine's nine.
double Drive0(const Project& p) { return p.voices[0].params[15]; }
double LfoShape00(const Project& p) { return p.voices[0].lfos[0].shape; }
double LfoRate00(const Project& p) { return p.voices[0].lfos[0].rate; }
double LfoDepth00(const Project& p) { return p.voices[0].lfos[0].depth; }
double LfoTarget00(const Project& p) { return p.voices[0].lfos[0].target; }
double LfoSync00(const Project& p) { return p.voices[0].lfos[0].sync; }
double Level1(const Project& p) { return p.mixer[1].level; }
double Pan1(const Project& p) { return p.mixer[1].pan; }
double SendC1(const Project& p) { return p.mixer[1].send_c; }
double Mute1(const Project& p) { return p.mixer[1].mute; }
double Granular0(const Project& p) { return p.fx.granular[0]; }
double Granular11(const Project& p) { return p.fx.granular[11]; }
double Return2(const Project& p) { return p.fx.returns[2]; }
double TrackLen32(const Project& p) { return p.patterns[3].tracks[2].length; }
double TrackSpeed32(const Project& p) { return p.patterns[3].tracks[2].speed; }
// `field` counts in the order of the step record after its three indexes: 0 is on, 1 the note, up
// to 6 for micro. It must stay within 0 to 6, as it indexes the array unchecked.
double StepField(const Project& p, int field) {
  const talv::Step& s = p.patterns[0].tracks[1].steps[2];
  const int values[] = {s.on, s.note, s.velocity, s.length, s.probability, s.ratchet, s.micro};
  return values[field];
}
double Lock(const Project& p) { return p.patterns[0].tracks[1].steps[2].locks[4]; }
double DriveLock(const Project& p) { return p.patterns[0].tracks[1].steps[2].locks[15]; }
std::string Name(const Project& p) { return p.name; }

TEST(ProjectFormat, LinesAreClampedOrSkipped) {
  TestRig rig;
  // The inner function keeps its own copy of the number, because it is called long after this one
  // has returned.
  auto step = [](int field) { return [field](const Project& p) { return StepField(p, field); }; };
  // A record is applied whole or not at all: with "inf" as the LFO rate, the shape stays 0 and
  // does not become 4. The mix record alone may end early here, and its missing fields take
  // defaults. Numbers too large for their type are clamped, not wrapped, so 300 in a byte gives
  // 255 and not 44. 1e39 is beyond the range of a float and counts as infinite, so its line is
  // skipped. Where one line appears several times, each entry looks at another field of it.
  const LineCase cases[] = {
      // Taken as written, no clamp.
      {"bpm 500", Bpm, 500.0},
      {"bpm -7.5", Bpm, -7.5},
      {"bpm +90", Bpm, 90.0},
      // Non-finite, empty or unreadable: the line is skipped.
      {"bpm nan", Bpm, 120.0},
      {"bpm inf", Bpm, 120.0},
      {"bpm -INFINITY", Bpm, 120.0},
      {"bpm 1e39", Bpm, 120.0},
      {"bpm", Bpm, 120.0},
      {"bpm 12x", Bpm, 120.0},
      {"bpm \v90", Bpm, 120.0},
      {"param 0 P0|nan", P0, 0.1f},
      {"param 0 P0|", P0, 0.1f},
      {"param 0 P0|0.5x", P0, 0.1f},
      {"lfo 0 0 4 0 0 inf 0 0 @AMP", LfoShape00, 0.0},
      {"lfo 0 0 4 0 0 0.5 0 0", LfoShape00, 0.0},
      {"lfo 0 0 4 0 x 0.5 0 0 @AMP", LfoShape00, 0.0},
      {"mix 1 0.2 nan", Level1, 0.75f},
      {"mix 1 0.2 0.3 0 0 0.1 x", Level1, 0.75f},
      {"mesvik 1 1 1 1 1 1 1 1 1 1 1 nan", Granular0, 0.3f},
      {"mesvik 1 1 1 1 1 1 1 1 1 1 1", Granular0, 0.3f},
      {"returns 0.1 0.2", Return2, 0.7f},
      {"track 3 2 8", TrackLen32, 16.0},
      {"track 3 2 1.5 2", TrackLen32, 16.0},
      {"step 0 1 2 1 61 100 4 100 1", step(1), 60.0},
      {"step 0 1 2 1 6e1 100 4 100 1 0", step(1), 60.0},
      {"lock 0 1 2 P4|", Lock, kNoLock},
      {"lock 0 1 2 P4|12.5", Lock, kNoLock},
      // Indexes out of range skip the line.
      {"param 8 P0|0.5", P0, 0.1f},
      {"track 16 2 8 1", TrackLen32, 16.0},
      {"track 99999999999999999999 2 8 1", TrackLen32, 16.0},
      {"step 0 1 64 1 61 100 4 100 1 0", step(1), 60.0},
      {"lock 0 1 2 NOPE|5", Lock, kNoLock},
      // Names are matched exactly.
      {"param 0 P0 |0.5", P0, 0.1f},
      {"param 0 p0|0.5", P0, 0.1f},
      {"param 0   P0|0.5", P0, 0.5f},
      {"param 0 DRIVE| 0.25 ", Drive0, 0.25f},
      {"lock 0 1 2 DRIVE|99", DriveLock, 99.0},
      // Normalised values are clamped to 0..1.
      {"master 1.5", Master, 1.0},
      {"master -0.5", Master, 0.0},
      {"param 0 P0|-2", P0, 0.0},
      {"param 0 P0|7", P0, 1.0},
      {"mix 1 2 -1 0 0 3 1 0", Level1, 1.0},
      {"mix 1 2 -1 0 0 3 1 0", Pan1, 0.0},
      {"mix 1 2 -1 0 0 3 1 0", SendC1, 1.0},
      {"mix 1 0.3 0.2 0 0 0.1 300 0", Mute1, 255.0},
      {"mesvik 1 1 1 1 1 1 1 1 1 1 1 5", Granular11, 1.0},
      {"mesvik -1 1 1 1 1 1 1 1 1 1 1 5", Granular0, 0.0},
      {"returns 0 0 -4", Return2, 0.0},
      // Missing fields at the end of a mix line take the stated defaults.
      {"mix 1 0.2", Level1, 0.2f},
      {"mix 1 0.2", Pan1, 0.5},
      {"mix 1 0.2", SendC1, 0.15f},
      // LFO fields are clamped, targets named.
      {"lfo 0 0 9 5 1 7 -3 2 @AMP", LfoShape00, 6.0},
      {"lfo 0 0 9 5 1 7 -3 2 @AMP", LfoSync00, 1.0},
      {"lfo 0 0 9 5 1 7 -3 2 @AMP", LfoRate00, 1.0},
      {"lfo 0 0 9 5 1 7 -3 2 @AMP", LfoDepth00, -1.0},
      {"lfo 0 0 9 5 1 7 -3 2 @AMP", LfoTarget00, 101.0},
      {"lfo 0 0 0 0 0 0 0 0 @PITCH", LfoTarget00, 100.0},
      {"lfo 0 0 0 0 0 0 0 0 P3", LfoTarget00, 3.0},
      {"lfo 0 0 0 0 0 0 0 0 @NONE", LfoTarget00, -1.0},
      {"lfo 0 0 0 0 0 0 0 0 MISSING NAME", LfoTarget00, -1.0},
      {"lfo 0 0 0 0 0 0 0 0 @AMP ", LfoTarget00, -1.0},
      {"lfo 0 4 9 0 0 0 0 0 @AMP", LfoShape00, 0.0},
      // Integer fields are clamped as far as the record gives them a range.
      {"track 3 2 0 9", TrackLen32, 1.0},
      {"track 3 2 0 9", TrackSpeed32, 4.0},
      {"track 3 2 99999999999999999999 -1", TrackLen32, 64.0},
      {"track 3 2 99999999999999999999 -1", TrackSpeed32, 0.0},
      {"step 0 1 2 300 200 0 300 150 0 -50", step(0), 255.0},
      {"step 0 1 2 300 200 0 300 150 0 -50", step(1), 127.0},
      {"step 0 1 2 300 200 0 300 150 0 -50", step(2), 1.0},
      {"step 0 1 2 300 200 0 300 150 0 -50", step(3), 255.0},
      {"step 0 1 2 300 200 0 300 150 0 -50", step(4), 100.0},
      {"step 0 1 2 300 200 0 300 150 0 -50", step(5), 1.0},
      {"step 0 1 2 300 200 0 300 150 0 -50", step(6), -11.0},
      {"step 0 1 2 1 -5 200 0 -1 9 50", step(1), 0.0},
      {"step 0 1 2 1 -5 200 0 -1 9 50", step(2), 127.0},
      {"step 0 1 2 1 -5 200 0 -1 9 50", step(3), 0.0},
      {"step 0 1 2 1 -5 200 0 -1 9 50", step(4), 0.0},
      {"step 0 1 2 1 -5 200 0 -1 9 50", step(5), 4.0},
      {"step 0 1 2 1 -5 200 0 -1 9 50", step(6), 11.0},
      {"lock 0 1 2 P4|70000", Lock, 65534.0},
      {"lock 0 1 2 P4|-3", Lock, 0.0},
      {"lock 0 1 2 P4|65535", Lock, 65534.0},
      // Carriage returns and unknown keywords.
      {"bpm 99\r", Bpm, 99.0},
      {"lock 0 1 2 P4|12\r", Lock, 12.0},
      {"tempo 99", Bpm, 120.0},
      {"end", Bpm, 120.0},
  };
  for (const LineCase& c : cases) {
    // A new project for each line, so that no earlier case can supply the expected value.
    Project project;
    // A line that cannot be used does not fail the parse; the rest of the file still counts, so
    // success is demanded for the malformed cases as well.
    ASSERT_TRUE(ParseProject(std::string("TALVIREN 1\n") + c.line + "\n", project, rig.engine.rack()));
    EXPECT_EQ(c.field(project), c.expected) << c.line;
  }
}

TEST(ProjectFormat, NameIsTheRestOfTheLineCutTo23) {
  TestRig rig;
  // Spaces before the name are dropped but those after it are kept, and a carriage return is not
  // part of it. The alphabet is cut after W, its 23rd letter. A bare keyword gives an empty name,
  // not the default UNTITLED.
  const struct {
    const char* line;
    const char* name;
  } cases[] = {
      {"name   MY SONG  ", "MY SONG  "},
      {"name ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRSTUVW"},
      {"name MY SONG\r", "MY SONG"},
      {"name", ""},
  };
  for (const auto& c : cases) {
    Project project;
    ASSERT_TRUE(ParseProject(std::string("TALVIREN 1\n") + c.line + "\n", project, rig.engine.rack()));
    EXPECT_EQ(Name(project), c.name) << c.line;
  }
}

// Carriage-return-only line ends would read as one header line and an empty
// project; such a text is refused, so the caller keeps the file.
TEST(ProjectFormat, CarriageReturnOnlyLineEndsAreRefused) {
  TestRig rig;
  Project loaded;
  // The text begins with the right word, so the header alone would let it pass; the line ends are
  // what rule it out.
  EXPECT_FALSE(ParseProject("TALVIREN 1\rname X\rbpm 90\rend\r", loaded, rig.engine.rack()));
  EXPECT_TRUE(ParseProject("TALVIREN 1\r\nname X\r\nbpm 90\r\nend\r\n", loaded, rig.engine.rack()));
  // With a line feed after each carriage return the same records are read, and the carriage return
  // does not end up in the name.
  EXPECT_STREQ(loaded.name, "X");
  EXPECT_EQ(loaded.bpm, 90.0f);
}

TEST(ProjectFormat, LineBreakInANameCannotStartARecord) {
  TestRig rig;
  // The reader takes any finite tempo as written, so if the break reached the file, the second
  // half of this name would set bpm to 999.
  std::strcpy(rig.project.name, "A\nbpm 999");
  Project loaded;
  ASSERT_TRUE(ParseProject(SerializeProject(rig.project, rig.engine.rack()), loaded, rig.engine.rack()));
  // The name ends at the break: the rest is dropped, neither joined on nor written as a line of
  // its own.
  EXPECT_STREQ(loaded.name, "A");
  EXPECT_EQ(loaded.bpm, 120.0f);
}

TEST(ProjectFormat, SplitNameValue) {
  std::string_view name, value;
  // The first bar splits the text, so later ones belong to the value. Spaces before the name go,
  // but the one after it stays, which is why "P0 " does not match P0 in a record.
  ASSERT_TRUE(SplitNameValue("  LPG DECAY |0.5|x", name, value));
  EXPECT_EQ(name, "LPG DECAY ");
  EXPECT_EQ(value, "0.5|x");
  // Both halves may be empty; the bar alone decides success, and the caller has to judge the
  // parts.
  ASSERT_TRUE(SplitNameValue("|", name, value));
  EXPECT_EQ(name, "");
  EXPECT_EQ(value, "");
  // Without a bar there is nothing to split at, whether the text is blank or looks like a name and
  // a number.
  EXPECT_FALSE(SplitNameValue("   ", name, value));
  EXPECT_FALSE(SplitNameValue("NAME 0.5", name, value));
}

}  // namespace
}  // namespace talv
