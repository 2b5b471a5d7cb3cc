// A voice with nothing to say sleeps, and what it plays once woken is what it
// would have played had it stayed awake: from the same sample, at the same
// level (exactly, where no free-running phase or random draw differs).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/audio_engine.h"
#include "core/demo_project.h"
#include "core/host.h"
#include "core/project.h"
#include "core/project_format.h"
#include "dsp/denormals.h"
#include "dsp/random.h"
#include "support/engine_probe.h"
#include "support/signal.h"

namespace talv {
namespace {

using testing::Samples;

// One rack playing one voice through the voice path, allowed to sleep or not.
struct Rig {
  explicit Rig(bool allow_sleep) {
    project->Reset(engine.rack());
    engine.allow_sleep = allow_sleep;
  }

  void Set(int v, const char* name, float value) { SetParamByName(*project, engine.rack(), v, name, value); }
  void Choose(int v, const char* name, const char* label) {
    SetChoiceParamByName(*project, engine.rack(), v, name, label);
  }

  // Appends `seconds` of voice v (left and right interleaved) to out, when
  // given.
  void Render(int v, double seconds, std::vector<float>* out = nullptr) {
    VoiceState& voice = engine.voices[v];
    for (size_t done = 0; done < Samples(seconds); done += kBlockFrames) {
      engine.RenderVoice(v);
      if (!out) continue;
      for (int i = 0; i < kBlockFrames; ++i) {
        out->push_back(voice.out_left[i]);
        out->push_back(voice.out_right[i]);
      }
    }
  }

  Sleep State(int v) const { return engine.voices[v].sleep.state; }

  std::unique_ptr<Project> project = std::make_unique<Project>();
  Settings settings;
  AudioEngine engine{project.get(), &settings};
};

// The first sample louder than -100 dBFS, or the size when there is none.
size_t Onset(const std::vector<float>& x) {
  for (size_t i = 0; i < x.size(); ++i)
    if (std::fabs(x[i]) > 1e-5f) return i;
  return x.size();
}

// The largest difference in dB below the louder render's peak.
double DifferenceDb(const std::vector<float>& a, const std::vector<float>& b) {
  double diff = 0.0, peak = 0.0;
  for (size_t i = 0; i < a.size(); ++i) {
    diff = std::max(diff, static_cast<double>(std::fabs(a[i] - b[i])));
    peak = std::max({peak, static_cast<double>(std::fabs(a[i])), static_cast<double>(std::fabs(b[i]))});
  }
  return testing::Db(diff) - testing::Db(peak);
}

// The largest level difference over 50 ms windows that reach within 60 dB
// of the louder render's peak (quieter windows hold tails that differ by a
// phase in their last decibels).
double WorstWindowDb(const std::vector<float>& a, const std::vector<float>& b) {
  const size_t n = 2 * Samples(0.05);  // both channels
  const double floor = std::max(testing::PeakDb(a), testing::PeakDb(b)) - 60.0;
  double worst = 0.0;
  for (size_t from = 0; from + n <= a.size(); from += n) {
    const double la = testing::RmsDb(a, from, from + n);
    const double lb = testing::RmsDb(b, from, from + n);
    if (std::max(la, lb) < floor) continue;
    worst = std::max(worst, std::fabs(la - lb));
  }
  return worst;
}

// How closely a woken voice must play what it would have played awake.
enum class Match {
  kExact,  // within -100 dB: nothing ran on while it slept
  kLevel,  // within 0.5 dB per 50 ms window: oscillators resume at another phase
  kPhase,  // within 1.5 dB over the whole: beating or a slow movement resumes at another phase
};

// What one voice plays after a stretch with nothing to say, allowed to sleep
// and not: the same, from the same slice.
void ExpectSameAfterWaking(const std::vector<float>& slept, const std::vector<float>& awake, Match match,
                           const std::string& what) {
  ASSERT_TRUE(testing::AllFinite(slept)) << what;
  const size_t onset = Onset(awake);
  ASSERT_LT(onset, awake.size()) << what << ": silent";
  EXPECT_EQ(Onset(slept) / (2 * kSliceFrames), onset / (2 * kSliceFrames)) << what;
  switch (match) {
    case Match::kExact: EXPECT_LE(DifferenceDb(slept, awake), -100.0) << what; break;
    case Match::kLevel: EXPECT_LE(WorstWindowDb(slept, awake), 0.5) << what; break;
    case Match::kPhase: EXPECT_NEAR(testing::RmsDb(slept), testing::RmsDb(awake), 1.5) << what; break;
  }
}

// Runs `before` on the two racks in two threads, each with its own shared
// random generator; brings the generator of the rack that slept (and so drew
// fewer numbers) level with the other's, so that what follows differs only
// by what sleeping left behind; then runs `after`.
template <typename Before, typename After>
void Twin(Rig& slept, Rig& awake, Before before, After after) {
  std::promise<uint32_t> word;
  bool level = false;
  std::thread other([&] {
    dsp::FlushDenormals();
    before(awake);
    word.set_value(dsp::Random::NextWord());
    after(awake);
  });
  std::thread own([&] {
    dsp::FlushDenormals();
    before(slept);
    const uint32_t w = word.get_future().get();
    for (uint32_t i = 0; i < 1u << 31 && !level; ++i) level = dsp::Random::NextWord() == w;
    after(slept);
  });
  other.join();
  own.join();
  ASSERT_TRUE(level);
}

// A note of half a second, then `wait_seconds` with nothing to say.
void PlayAndWait(Rig& rig, int v, int note, double wait_seconds) {
  rig.engine.NoteOn(v, note, true, 0.8f);
  rig.Render(v, 0.5);
  rig.engine.ReleaseVoice(v);
  rig.Render(v, wait_seconds);
}

struct SleepCase {
  const char* name;
  int voice;
  std::vector<std::pair<const char*, const char*>> choices;
  int note;  // a lane mask for the drum voice
  double wait_seconds;  // after the note's release, before the next note
  Sleep expected;
  Match match;
};

// Each engine at its defaults, and a few that ring or drone.
std::vector<SleepCase> SleepCases() {
  return {
      {"voice 1 low-pass gate", 0, {}, 48, 10.0, Sleep::kSilent, Match::kLevel},
      {"voice 2 droning oscillator", 1, {}, 48, 8.0, Sleep::kMuted, Match::kLevel},
      {"voice 3 resonator", 2, {}, 48, 20.0, Sleep::kSilent, Match::kExact},
      {"voice 3 strings and reverb", 2, {{"RESONATOR", "STRING+VERB"}}, 48, 25.0, Sleep::kSilent, Match::kPhase},
      {"voice 4 modal", 3, {}, 48, 12.0, Sleep::kSilent, Match::kPhase},
      {"voice 5 slopes", 4, {}, 48, 8.0, Sleep::kMuted, Match::kLevel},
      {"voice 6 processing a silent voice", 5, {}, 48, 8.0, Sleep::kMuted, Match::kLevel},
      {"voice 7 kick", 6, {}, 1, 10.0, Sleep::kSilent, Match::kExact},
      {"voice 7 every lane", 6, {}, 15, 10.0, Sleep::kSilent, Match::kLevel},
      {"voice 8 additive", 7, {}, 48, 10.0, Sleep::kMuted, Match::kLevel},
  };
}

// Each engine falls asleep after its tail, silent or held at zero by its amp
// envelope, and wakes on its next note with it.
TEST(VoiceSleep, FallsAsleepAfterItsTailAndWakesOnTheNextNote) {
  const std::vector<SleepCase> cases = SleepCases();
  for (const SleepCase& c : cases) {
    Rig slept(true), awake(false);
    std::vector<float> a, b;
    Sleep asleep = Sleep::kAwake, woken = Sleep::kSilent;
    float meter = 1.0f;
    Twin(
        slept, awake,
        [&](Rig& rig) {
          for (const auto& [name, label] : c.choices) rig.Choose(c.voice, name, label);
          PlayAndWait(rig, c.voice, c.note, c.wait_seconds);
        },
        [&](Rig& rig) {
          const bool sleeper = &rig == &slept;
          if (sleeper) {
            asleep = rig.State(c.voice);
            meter = rig.engine.voices[c.voice].meter;
          }
          rig.engine.NoteOn(c.voice, c.note, true, 0.8f);
          rig.Render(c.voice, 1.0, sleeper ? &a : &b);
          if (sleeper) woken = rig.State(c.voice);
        });
    EXPECT_EQ(asleep, c.expected) << c.name;
    EXPECT_EQ(awake.State(c.voice), Sleep::kAwake) << c.name;
    // A sleeping voice's meter has fallen as a silent one's does.
    EXPECT_LT(meter, 1e-5f) << c.name;
    EXPECT_EQ(woken, Sleep::kAwake) << c.name;
    ExpectSameAfterWaking(a, b, c.match, c.name);
  }
}

struct StirCase {
  const char* name;
  int voice;
  void (*setup)(Rig& rig, int v);
  Sleep before;  // after the note and the wait
  void (*stir)(Rig& rig, int v);
  bool sounds;  // the stir makes it sound (or it stays asleep and silent)
  Match match;
};

void AmpEnvelope(Rig& rig, int v, float on) {
  rig.project->voices[v].params[rig.engine.engine(v)->ParamCount() + kAmpEnvelope] = on;
}

// A sine LFO of about 0.9 Hz on parameter `name`; `depth` 0 leaves it set up
// but still.
void Lfo(Rig& rig, int v, const char* name, float depth) {
  LfoSettings& lfo = rig.project->voices[v].lfos[0];
  lfo.target = static_cast<int16_t>(FindParamIndexByName(rig.engine.rack(), v, name));
  lfo.shape = static_cast<uint8_t>(LfoShape::Sine);
  lfo.rate = 0.5f;
  lfo.depth = depth;
}

// What wakes a sleeping voice, and what does not: it plays as the voice that
// never slept plays, from the same slice.
TEST(VoiceSleep, WakesOnWhatCanMakeItSoundAndOnNothingElse) {
  const StirCase cases[] = {
      {"an LFO that cannot open the low-pass gate", 0,
       [](Rig& r, int v) { Lfo(r, v, "MORPH", 1.0f); }, Sleep::kSilent, [](Rig&, int) {}, false,
       Match::kExact},
      {"an LFO that reaches the drone", 0,
       [](Rig& r, int v) {
         r.Set(v, "TRIGGER", 0.3f);
         Lfo(r, v, "TRIGGER", 0.0f);
       },
       Sleep::kSilent, [](Rig& r, int v) { r.project->voices[v].lfos[0].depth = 1.0f; }, true,
       Match::kPhase},
      {"an edit to the drone", 0, [](Rig&, int) {}, Sleep::kSilent,
       [](Rig& r, int v) { r.Choose(v, "TRIGGER", "DRONE"); }, true, Match::kLevel},
      {"the amp envelope switched off over a drone", 1, [](Rig&, int) {}, Sleep::kMuted,
       [](Rig& r, int v) { AmpEnvelope(r, v, 0.0f); }, true, Match::kLevel},
      // The resonator rings on behind the closed envelope: no drone, so the
      // voice waits for it to die before it sleeps.
      {"a ring behind the amp envelope", 2,
       [](Rig& r, int v) {
         AmpEnvelope(r, v, 1.0f);
         r.Choose(v, "RESONATOR", "STRING+VERB");
       },
       Sleep::kAwake, [](Rig& r, int v) { r.engine.NoteOn(v, 48, true, 0.8f); }, true, Match::kExact},
  };
  for (const StirCase& c : cases) {
    Rig slept(true), awake(false);
    std::vector<float> a, b;
    Sleep before = Sleep::kAwake;
    Twin(
        slept, awake,
        [&](Rig& rig) {
          c.setup(rig, c.voice);
          PlayAndWait(rig, c.voice, 48, 10.0);
        },
        [&](Rig& rig) {
          const bool sleeper = &rig == &slept;
          if (sleeper) before = rig.State(c.voice);
          c.stir(rig, c.voice);
          rig.Render(c.voice, 2.0, sleeper ? &a : &b);
        });
    EXPECT_EQ(before, c.before) << c.name;
    if (c.sounds) {
      EXPECT_EQ(slept.State(c.voice), Sleep::kAwake) << c.name;
      ExpectSameAfterWaking(a, b, c.match, c.name);
    } else {
      EXPECT_EQ(slept.State(c.voice), c.before) << c.name;
      EXPECT_LT(testing::PeakDb(b), -100.0) << c.name;
    }
  }
}

// What one voice plays from a note of half a second on (left and right
// interleaved) and, per block, whether it slept. In a thread of its own, so
// that every take draws the same random numbers.
struct VoiceTake {
  std::vector<float> out;
  std::vector<bool> asleep;
};

VoiceTake PlayOut(const SleepCase& c, bool allow_sleep, double seconds) {
  VoiceTake take;
  std::thread([&] {
    dsp::FlushDenormals();
    Rig rig(allow_sleep);
    for (const auto& [name, label] : c.choices) rig.Choose(c.voice, name, label);
    const VoiceState& voice = rig.engine.voices[c.voice];
    rig.engine.NoteOn(c.voice, c.note, true, 0.8f);
    for (size_t done = 0; done < Samples(seconds); done += kBlockFrames) {
      if (done >= Samples(0.5) && done < Samples(0.5) + kBlockFrames) rig.engine.ReleaseVoice(c.voice);
      rig.engine.RenderVoice(c.voice);
      for (int i = 0; i < kBlockFrames; ++i) {
        take.out.push_back(voice.out_left[i]);
        take.out.push_back(voice.out_right[i]);
      }
      take.asleep.push_back(voice.sleep.state != Sleep::kAwake);
    }
  }).join();
  return take;
}

// Where a take stays below -90 dBFS (the 16-bit output's last bit) to its
// end, in blocks.
size_t InaudibleFrom(const std::vector<float>& out) {
  const float floor = std::pow(10.0f, -90.0f / 20.0f);
  size_t last = 0;
  for (size_t i = 0; i < out.size(); ++i)
    if (std::fabs(out[i]) >= floor) last = i + 1;
  return (last + 2 * kBlockFrames - 1) / (2 * kBlockFrames);
}

// A voice falls asleep only once what it would have played awake stays below
// -90 dBFS, and soon after.
TEST(VoiceSleep, SleepsOnlyOnceItsTailIsInaudible) {
  for (const SleepCase& c : SleepCases()) {
    const double seconds = c.wait_seconds + 0.5;
    const VoiceTake slept = PlayOut(c, true, seconds);
    const VoiceTake awake = PlayOut(c, false, seconds);
    const auto first = std::find(slept.asleep.begin(), slept.asleep.end(), true);
    ASSERT_NE(first, slept.asleep.end()) << c.name;
    const size_t asleep_from = static_cast<size_t>(first - slept.asleep.begin());
    EXPECT_LT(testing::PeakDb(awake.out, asleep_from * 2 * kBlockFrames), -90.0) << c.name;
    const double late = static_cast<double>(asleep_from - InaudibleFrom(awake.out)) * kBlockFrames / kSampleRate;
    EXPECT_LT(late, 4.5) << c.name;
  }
}

// The demo on a rack of its own with no workers, allowed to sleep or not.
struct DemoRack {
  explicit DemoRack(bool allow_sleep) {
    project->LoadDemo(engine.rack());
    engine.allow_sleep = allow_sleep;
    engine.Start(0);
  }
  std::unique_ptr<Project> project = std::make_unique<Project>();
  Settings settings;
  AudioEngine engine{project.get(), &settings};
};

// The demo played, stopped long enough for its voices to fall asleep (those
// with LFOs and drones too), and played again: every stem plays its notes
// from the same slices and at the same level as the demo that never slept.
// Closer than that it cannot be: where a sleeping voice drew no random
// numbers the others draw other ones (a single number more already moves
// some stems' 50 ms levels by decibels), and what runs on inside an engine
// without sounding resumes where it stopped (voice 1 draws no numbers and
// still differs: its oscillators run on behind its gate).
TEST(VoiceSleep, TheDemoPlaysTheSameWhetherItsVoicesSleptOrNot) {
  constexpr double kFirst = 4.0, kStopped = 20.0, kBefore = 1.0, kSecond = 6.0;
  struct Take {
    std::vector<float> stems[kVoiceCount];  // left and right interleaved
    int asleep = 0;
  };
  auto play = [&](bool allow_sleep, Take& take) {
    dsp::FlushDenormals();
    DemoRack rack(allow_sleep);
    AudioEngine& engine = rack.engine;
    float left[kBlockFrames], right[kBlockFrames];
    auto render = [&](double seconds, bool keep) {
      for (size_t done = 0; done < Samples(seconds); done += kBlockFrames) {
        engine.RenderBlock(left, right);
        for (int v = 0; keep && v < kVoiceCount; ++v) {
          for (int i = 0; i < kBlockFrames; ++i) {
            take.stems[v].push_back(engine.stems[0][v][i]);
            take.stems[v].push_back(engine.stems[1][v][i]);
          }
        }
      }
    };
    engine.events.Push({EngineEventType::Play, 0, 0, 0, 0});
    render(kFirst, false);
    engine.events.Push({EngineEventType::Stop, 0, 0, 0, 0});
    render(kStopped - kBefore, false);
    for (const VoiceState& voice : engine.voices) take.asleep += voice.sleep.state != Sleep::kAwake;
    render(kBefore, true);
    engine.events.Push({EngineEventType::Play, 0, 0, 0, 0});
    render(kSecond, true);
  };
  // Each in a thread of its own, so that both start from the same random
  // numbers.
  Take slept, awake;
  std::thread one([&] { play(true, slept); });
  std::thread other([&] { play(false, awake); });
  one.join();
  other.join();
  EXPECT_GE(slept.asleep, 6);
  EXPECT_EQ(awake.asleep, 0);
  for (int v = 0; v < kVoiceCount; ++v) {
    const std::string what = "voice " + std::to_string(v + 1);
    ExpectSameAfterWaking(slept.stems[v], awake.stems[v], Match::kPhase, what);
  }
}

// The demo played for 8 s and stopped, in a rack that may sleep and one that
// never does: no voice falls asleep while its stem would still be heard
// (above -90 dBFS), the whole rack sleeps soon after the mix falls silent,
// and what it then leaves out would not have been heard either.
TEST(VoiceSleep, TheStoppedDemoSleepsOnlyOnceItIsInaudible) {
  constexpr double kPlay = 8.0, kStopped = 40.0;
  const float floor = std::pow(10.0f, -90.0f / 20.0f);
  const size_t blocks = Samples(kStopped) / kBlockFrames;
  std::vector<float> stem_peak[kVoiceCount], mix_peak;  // the rack that never sleeps, per block
  std::vector<size_t> asleep_from(kVoiceCount + 3, blocks);  // voices, then sends A, B, C
  auto play = [&](bool allow_sleep) {
    dsp::FlushDenormals();
    DemoRack rack(allow_sleep);
    AudioEngine& engine = rack.engine;
    float left[kBlockFrames], right[kBlockFrames];
    engine.events.Push({EngineEventType::Play, 0, 0, 0, 0});
    for (size_t done = 0; done < Samples(kPlay); done += kBlockFrames) engine.RenderBlock(left, right);
    engine.events.Push({EngineEventType::Stop, 0, 0, 0, 0});
    for (size_t b = 0; b < blocks; ++b) {
      engine.RenderBlock(left, right);
      if (allow_sleep) {
        for (int v = 0; v < kVoiceCount; ++v)
          if (engine.voices[v].sleep.state == Sleep::kAwake) asleep_from[v] = blocks;
          else asleep_from[v] = std::min(asleep_from[v], b);
        for (int s = 0; s < 3; ++s)
          asleep_from[kVoiceCount + s] = engine.fx_rack.Asleep(s) ? std::min(asleep_from[kVoiceCount + s], b) : blocks;
        continue;
      }
      for (int v = 0; v < kVoiceCount; ++v) {
        float peak = 0.0f;
        for (int i = 0; i < kBlockFrames; ++i)
          peak = std::max({peak, std::fabs(engine.stems[0][v][i]), std::fabs(engine.stems[1][v][i])});
        stem_peak[v].push_back(peak);
      }
      float peak = 0.0f;
      for (int i = 0; i < kBlockFrames; ++i) peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
      mix_peak.push_back(peak);
    }
  };
  // Each in a thread of its own, so that both start from the same random
  // numbers.
  std::thread one([&] { play(true); });
  std::thread other([&] { play(false); });
  one.join();
  other.join();
  for (int v = 0; v < kVoiceCount; ++v) {
    ASSERT_LT(asleep_from[v], blocks) << "voice " << v + 1;
    const float after = *std::max_element(stem_peak[v].begin() + asleep_from[v], stem_peak[v].end());
    EXPECT_LT(after, floor) << "voice " << v + 1;
  }
  const size_t all_asleep = *std::max_element(asleep_from.begin(), asleep_from.end());
  ASSERT_LT(all_asleep, blocks);
  EXPECT_LT(*std::max_element(mix_peak.begin() + all_asleep, mix_peak.end()), floor);
  size_t inaudible = 0;
  for (size_t b = 0; b < mix_peak.size(); ++b)
    if (mix_peak[b] >= floor) inaudible = b + 1;
  EXPECT_LT(static_cast<double>(all_asleep - inaudible) * kBlockFrames / kSampleRate, 10.0);
}

// With at most one job that has anything to do (every voice asleep, or one
// playing) the block runs on the audio thread: the workers are not woken.
TEST(VoiceSleep, TheWorkersWakeOnlyForTwoBusyJobs) {
  Rig rig(true);
  rig.engine.Start(3);
  const auto wakes = [&](double seconds) {
    const uint64_t before = rig.engine.worker_pool.WakeCount();
    float left[kBlockFrames], right[kBlockFrames];
    for (size_t done = 0; done < Samples(seconds); done += kBlockFrames) rig.engine.RenderBlock(left, right);
    return rig.engine.worker_pool.WakeCount() - before;
  };
  wakes(8.0);
  for (int v = 0; v < kVoiceCount; ++v) ASSERT_NE(rig.State(v), Sleep::kAwake) << v;
  EXPECT_EQ(wakes(1.0), 0u) << "all asleep";
  rig.engine.NoteOn(0, 60, false, 0.8f);
  EXPECT_EQ(wakes(1.0), 0u) << "one voice playing";
  rig.engine.NoteOn(1, 60, false, 0.8f);
  EXPECT_GT(wakes(1.0), 0u) << "two voices playing";
}

}  // namespace
}  // namespace talv
