#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/audio_engine.h"
#include "core/project_format.h"
#include "core/relaxed.h"
#include "core/scope_ring.h"
#include "support/signal.h"
#include "support/test_engine.h"

namespace talv {
namespace {

using testing::LargestStep;
using testing::TestEngine;
using testing::TestRig;

// A tone the voice passes whole, with a crest every other sample, so that
// a block's peak shows the gain it went through.
void Tone(TestEngine* e, float level) {
  e->output = TestEngine::kSine;
  e->sine_hz = kSampleRate / 4.0;
  e->level = level;
}

float Peak(const float* x) { return testing::Peak(x, kBlockFrames); }

std::vector<MidiOutMessage> DrainMidi(AudioEngine& e) {
  std::vector<MidiOutMessage> out;
  MidiOutMessage m;
  while (e.midi_out.Pop(&m)) out.push_back(m);
  return out;
}

TEST(AudioEngine, ConstructionCallsInitOnceAndResetGivesDefaults) {
  TestRig rig;
  for (int v = 0; v < 8; ++v) EXPECT_EQ(rig.voice(v)->init_calls, 1);
  const float* p = rig.project.voices[0].params;
  const float expected[] = {0.0f, 0.05f, 0.55f, 0.7f, 0.5f, 0.0f, 0.0f};
  for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(p[9 + i], expected[i]);
  for (int i = 16; i < 25; ++i) EXPECT_EQ(p[i], 0.0f);
  EXPECT_EQ(rig.engine.voices[0].lfo[0].random_state, 0x9e3779b9u);
  EXPECT_EQ(rig.engine.voices[0].lfo[3].random_state, 0x78dde6e4u);
  EXPECT_EQ(rig.project.voices[0].lfos[3].sync, 1);
  EXPECT_STREQ(LfoRateText(rig.project.voices[0].lfos[3]).c_str(), "1/4");
}

TEST(AudioEngine, ResetTakesAmpEnvelopeDefaultFromEngine) {
  Project project;
  Settings settings;
  AudioEngine engine(&project, &settings, testing::kTestFactories);
  testing::Last(2)->default_amp_envelope = true;
  project.Reset(engine.rack());
  EXPECT_EQ(project.voices[2].params[9], 1.0f);
  EXPECT_EQ(project.voices[1].params[9], 0.0f);
}

TEST(AudioEngine, PullHandsOutBlocksAcrossCalls) {
  TestRig rig;
  for (auto* e : rig.test_engines) e->output = TestEngine::kSilence;
  std::vector<float> out(2 * 150);
  rig.engine.Pull(out.data(), 150);
  EXPECT_EQ(rig.voice(0)->render_calls, 8);
  EXPECT_EQ(rig.engine.block_read, 150);
  out.resize(200);
  rig.engine.Pull(out.data(), 100);  // 42 from this block, 58 from the next
  EXPECT_EQ(rig.voice(0)->render_calls, 16);
  EXPECT_EQ(rig.engine.block_read, 58);
}

TEST(AudioEngine, PullOutputsSilenceWhileProjectIsLocked) {
  TestRig rig;
  std::vector<float> out(64, 1.0f);
  rig.engine.project_mutex.lock();
  rig.engine.Pull(out.data(), 32);
  rig.engine.project_mutex.unlock();
  for (float x : out) EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(rig.voice(0)->render_calls, 0);
  EXPECT_EQ(rig.engine.block_read, 192);
}

TEST(EventQueue, DropsPushesWhenFull) {
  EventQueue q;
  for (int i = 0; i < 1025; ++i)
    q.Push({EngineEventType::NoteOn, 0, static_cast<uint8_t>(i & 127), static_cast<uint8_t>(i >> 7), 0});
  EXPECT_EQ(q.write_count.load(), 1024u);
  EngineEvent e;
  ASSERT_TRUE(q.PopUpTo(q.Written(), &e));
  EXPECT_EQ(e.a, 0);  // slot 0 was not overwritten by the 1025th push
  q.Push({EngineEventType::NoteOn, 0, 99, 0, 0});
  EXPECT_EQ(q.write_count.load(), 1025u);
}

TEST(MidiOutQueue, DropsWhenFull) {
  MidiOutQueue q;
  for (int i = 0; i < 1030; ++i) q.Push(MakeMidiOut(1, 0xF8));
  EXPECT_EQ(q.write_count.load(), 1024u);
  EXPECT_EQ(MakeMidiOut(3, 0x91, 60, 100), 3u | 0x91u << 8 | 60u << 16 | 100u << 24);
}

TEST(AudioEngine, EventsOutOfRangeAreIgnored) {
  TestRig rig;
  rig.engine.events.Push({EngineEventType::NoteOn, 8, 60, 100, 0});
  rig.engine.events.Push({EngineEventType::NoteOn, 200, 60, 100, 0});
  rig.engine.events.Push({EngineEventType::SelectPattern, 0, 16, 0, 0});
  rig.engine.events.Push({static_cast<EngineEventType>(9), 0, 0, 0, 0});
  rig.Render();
  EXPECT_EQ(rig.engine.current_pattern.load(), 0);
  for (int v = 0; v < 8; ++v) EXPECT_EQ(rig.voice(v)->note_on_calls, 0);
}

TEST(AudioEngine, SelectPatternSwitchesAtBarLineOrAtOnce) {
  TestRig rig;
  rig.engine.HandleEvent({EngineEventType::SelectPattern, 0, 3, 0, 0});
  EXPECT_EQ(rig.engine.current_pattern.load(), 3);
  rig.engine.HandleEvent({EngineEventType::Play, 0, 0, 0, 0});
  rig.engine.HandleEvent({EngineEventType::SelectPattern, 0, 5, 0, 0});
  EXPECT_EQ(rig.engine.queued_pattern.load(), 5);
  // 120 BPM: 0.096 ticks per slice, 0.768 per block; 384 ticks = 500 blocks.
  int blocks = 0;
  while (rig.engine.current_pattern.load() == 3 && blocks < 1000) {
    rig.Render();
    ++blocks;
  }
  EXPECT_EQ(blocks, 500);
  EXPECT_GE(rig.engine.song_position, 384.0);
  EXPECT_LT(rig.engine.song_position - 0.096 * 8, 384.0);
  EXPECT_EQ(rig.engine.queued_pattern.load(), -1);
  rig.engine.HandleEvent({EngineEventType::SelectPattern, 0, 7, 0, 0});
  rig.engine.HandleEvent({EngineEventType::Stop, 0, 0, 0, 0});
  EXPECT_EQ(rig.engine.current_pattern.load(), 7);
}

TEST(AudioEngine, MidiClockOutput) {
  TestRig rig;
  rig.engine.HandleEvent({EngineEventType::Play, 0, 0, 0, 0});
  rig.project.bpm = 300.0f;  // 0.24 ticks per slice
  rig.Render(10);            // 80 slices, 19.2 ticks: clocks at 0, 4, 8, 12, 16
  auto out = DrainMidi(rig.engine);
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out[0], MakeMidiOut(1, 0xFA));
  for (size_t i = 1; i < out.size(); ++i) EXPECT_EQ(out[i], MakeMidiOut(1, 0xF8));
  rig.engine.HandleEvent({EngineEventType::Stop, 0, 0, 0, 0});
  out = DrainMidi(rig.engine);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], MakeMidiOut(1, 0xFC));

  // Following external clock, the transport sends nothing.
  rig.settings.midi_clock_in = 1;
  rig.engine.HandleMidiMessage(0xFA, 0, 0);
  for (int i = 0; i < 20; ++i) {
    rig.engine.HandleMidiMessage(0xF8, 0, 0);
    rig.Render();
  }
  rig.engine.HandleMidiMessage(0xFC, 0, 0);
  EXPECT_TRUE(DrainMidi(rig.engine).empty());
}

TEST(AudioEngine, MixerPanLawAndMuteOverSolo) {
  TestRig rig;
  for (auto* e : rig.test_engines) e->output = TestEngine::kSilence;
  Tone(rig.voice(0), 0.5f);
  auto& m = rig.project.mixer[0];
  m.send_c = 0.0f;
  struct {
    float level, pan;
    float left, right;
  } cases[] = {
      {0.75f, 0.5f, 0.5f * 0.9f, 0.5f * 0.9f},
      {1.0f, 0.0f, 0.5f * 1.6f * 1.4142135f, 0.0f},
      {1.0f, 1.0f, 0.0f, 0.5f * 1.6f * 1.4142135f},
  };
  for (auto c : cases) {
    m.level = c.level;
    m.pan = c.pan;
    rig.Render(2);
    EXPECT_NEAR(Peak(rig.engine.stems[0][0]), c.left, 1e-3f);
    EXPECT_NEAR(Peak(rig.engine.stems[1][0]), c.right, 1e-3f);
  }
  m.pan = 0.5f;
  m.solo = 1;
  m.mute = 1;
  rig.Render(2);
  EXPECT_EQ(Peak(rig.engine.stems[0][0]), 0.0f);
  EXPECT_EQ(Peak(rig.left), 0.0f);
  m.mute = 0;
  rig.project.mixer[1].solo = 1;  // another solo does not silence voice 0, which is soloed
  rig.Render(2);
  EXPECT_GT(Peak(rig.engine.stems[0][0]), 0.0f);
  m.solo = 0;
  rig.Render(2);
  EXPECT_EQ(Peak(rig.engine.stems[0][0]), 0.0f);
}

// A steady 440 Hz tone on voice 1 while its strip is muted, unmuted, moved
// in level, pan and sends, and silenced by another voice's solo: around
// each change the mix, the voice's stems and its sends step no more than
// 1.5 times the tone's own largest step in them. Blocks whose gains did not
// change render exactly as in a mix that never changed.
TEST(AudioEngine, StripChangesRampAcrossTheBlock) {
  struct Change {
    const char* what;
    void (*apply)(Project&);
  } const changes[] = {
      {"mute", [](Project& p) { p.mixer[0].mute = 1; }},
      {"unmute", [](Project& p) { p.mixer[0].mute = 0; }},
      {"level 0.2", [](Project& p) { p.mixer[0].level = 0.2f; }},
      {"level 0.75", [](Project& p) { p.mixer[0].level = 0.75f; }},
      {"pan 0", [](Project& p) { p.mixer[0].pan = 0.0f; }},
      {"pan 1", [](Project& p) { p.mixer[0].pan = 1.0f; }},
      {"pan 0.5", [](Project& p) { p.mixer[0].pan = 0.5f; }},
      {"another voice soloed", [](Project& p) { p.mixer[1].solo = 1; }},
      {"solo released", [](Project& p) { p.mixer[1].solo = 0; }},
      {"send levels", [](Project& p) { p.mixer[0].send_a = 0.9f; p.mixer[0].send_b = 0.1f; }},
      {"send levels back", [](Project& p) { p.mixer[0].send_a = 0.4f; p.mixer[0].send_b = 0.6f; }},
  };
  constexpr int kSteadyBlocks = 7;  // 1.76 cycles a block: every change meets another phase
  TestRig changed, steady;
  // What is heard of the voice: the mix, its stems and the buses of sends A and B.
  enum { kMixLeft, kMixRight, kStemLeft, kStemRight, kSendA, kSendB, kSignals };
  std::vector<float> heard[2][kSignals];
  for (TestRig* rig : {&changed, &steady}) {
    for (auto* e : rig->test_engines) e->output = TestEngine::kSilence;
    rig->voice(0)->output = TestEngine::kSine;
    rig->voice(0)->sine_hz = 440.0;
    rig->voice(0)->level = 0.5f;
    rig->project.mixer[0].send_a = 0.4f;
    rig->project.mixer[0].send_b = 0.6f;
    for (float& r : rig->project.fx.returns) r = 0.0f;
    rig->project.master = std::sqrt(1.0f / 1.2f);
  }
  auto render = [&](int blocks) {
    for (int b = 0; b < blocks; ++b) {
      for (int r = 0; r < 2; ++r) {
        TestRig& rig = r == 0 ? changed : steady;
        rig.Render();
        const float* from[kSignals] = {rig.left, rig.right, rig.engine.stems[0][0],
                                       rig.engine.stems[1][0], rig.engine.sends[0], rig.engine.sends[2]};
        for (int s = 0; s < kSignals; ++s)
          heard[r][s].insert(heard[r][s].end(), from[s], from[s] + kBlockFrames);
      }
    }
  };
  render(kSteadyBlocks);
  std::vector<size_t> at;
  for (const Change& c : changes) {
    at.push_back(heard[0][0].size());
    c.apply(changed.project);
    render(kSteadyBlocks);
  }
  at.push_back(heard[0][0].size());
  for (int s = 0; s < kSignals; ++s) {
    // The tone's own steps: wherever two blocks have passed since a change.
    float own = LargestStep(heard[0][s], 0, at[0]);
    for (size_t k = 0; k + 1 < at.size(); ++k)
      own = std::max(own, LargestStep(heard[0][s], at[k] + 2 * kBlockFrames, at[k + 1]));
    ASSERT_GT(own, 0.0f) << s;
    for (size_t k = 0; k + 1 < at.size(); ++k) {
      const float around = LargestStep(heard[0][s], at[k] - 1, at[k] + 2 * kBlockFrames);
      EXPECT_LE(around, 1.5f * own) << changes[k].what << ", signal " << s;
    }
  }
  // Back where it started: from the block after the last change on, the
  // same samples as a mix that never changed; likewise before the first.
  for (int s = 0; s < kSignals; ++s) {
    for (size_t i = 0; i < heard[0][s].size(); ++i) {
      if (i >= at.front() && i < at[at.size() - 2] + kBlockFrames) continue;
      ASSERT_EQ(heard[0][s][i], heard[1][s][i]) << "signal " << s << " sample " << i;
    }
  }
}

// The master and the three returns, each a level the project holds.
struct OutputLevel {
  const char* what;
  float& (*of)(Project&);
};
const OutputLevel kOutputLevels[] = {
    {"return A", [](Project& p) -> float& { return p.fx.returns[0]; }},
    {"return B", [](Project& p) -> float& { return p.fx.returns[1]; }},
    {"return C", [](Project& p) -> float& { return p.fx.returns[2]; }},
    {"master", [](Project& p) -> float& { return p.master; }},
};

// A steady tone on voice 1, heard dry and through all three sends (dense
// grains, echo, reverb), with every return and the master at `high`.
void ToneThroughTheSends(TestRig& rig, float high) {
  for (auto* e : rig.test_engines) e->output = TestEngine::kSilence;
  rig.voice(0)->output = TestEngine::kSine;
  rig.voice(0)->sine_hz = 440.0;
  rig.voice(0)->level = 0.3f;
  auto& m = rig.project.mixer[0];
  m.send_a = m.send_b = m.send_c = 0.6f;
  rig.project.fx.granular[3] = 0.9f;  // DENSITY
  for (const OutputLevel& level : kOutputLevels) level.of(rig.project) = high;
}

// Like the strips: the tone of above while the master and each return move
// from 0.9 to 0.1 and back, three times each at other phases of the tone
// and of the effects' output. Around each move the mix steps no more than
// 1.5 times the tone's own largest step in it. Blocks after the last move
// render exactly as in a mix that never moved. Each mix renders on a thread
// of its own, so that both draw the same random numbers for the grains.
TEST(AudioEngine, MasterAndReturnChangesRampAcrossTheBlock) {
  constexpr float kHigh = 0.9f, kLow = 0.1f;
  constexpr int kWarmBlocks = 500;   // the echo's repeats and the reverb built up
  constexpr int kSteadyBlocks = 7;   // 1.76 cycles a block: every move meets another phase
  std::vector<float> heard[2][2];    // per mix, left and right
  std::vector<size_t> at;            // where each move begins
  std::vector<const char*> what;
  TestRig rigs[2];  // built here: the test engines are handed out through one global
  auto play = [&](int k) {
    TestRig& rig = rigs[k];
    ToneThroughTheSends(rig, kHigh);
    rig.Render(kWarmBlocks);
    auto render = [&](int blocks) {
      for (int b = 0; b < blocks; ++b) {
        rig.Render();
        heard[k][0].insert(heard[k][0].end(), rig.left, rig.left + kBlockFrames);
        heard[k][1].insert(heard[k][1].end(), rig.right, rig.right + kBlockFrames);
      }
    };
    render(kSteadyBlocks);
    for (int round = 0; round < 3; ++round) {
      for (const OutputLevel& level : kOutputLevels) {
        for (float value : {kLow, kHigh}) {
          if (k == 0) {
            at.push_back(heard[k][0].size());
            what.push_back(level.what);
            level.of(rig.project) = value;
          }
          render(kSteadyBlocks + round);
        }
      }
    }
  };
  std::thread moved([&] { play(0); });
  std::thread steady([&] { play(1); });
  moved.join();
  steady.join();
  at.push_back(heard[0][0].size());
  for (int c = 0; c < 2; ++c) {
    const std::vector<float>& mix = heard[0][c];
    // The tone's own steps: wherever two blocks have passed since a move.
    float own = LargestStep(mix, 0, at[0]);
    for (size_t k = 0; k + 1 < at.size(); ++k)
      own = std::max(own, LargestStep(mix, at[k] + 2 * kBlockFrames, at[k + 1]));
    ASSERT_GT(own, 0.0f);
    for (size_t k = 0; k + 1 < at.size(); ++k) {
      const float around = LargestStep(mix, at[k] - 1, at[k] + 2 * kBlockFrames);
      EXPECT_LE(around, 1.5f * own) << what[k] << " move " << k << ", channel " << c;
      if (k % 2 == 1) continue;
      // Each move down is heard.
      float moved_by = 0.0f;
      for (size_t i = at[k]; i < at[k + 1]; ++i)
        moved_by = std::max(moved_by, std::fabs(mix[i] - heard[1][c][i]));
      EXPECT_GT(moved_by, own) << what[k] << " move " << k << ", channel " << c;
    }
    // Before the first move and from the block after the last, the same
    // samples as the mix that never moved.
    for (size_t i = 0; i < mix.size(); ++i) {
      if (i >= at.front() && i < at[at.size() - 2] + kBlockFrames) continue;
      ASSERT_EQ(mix[i], heard[1][c][i]) << "channel " << c << " sample " << i;
    }
  }
}

// A master or return level moved while everything sleeps (the voice, the
// sends and so the master's silent blocks) stands at its new value when
// sound returns: the mix plays exactly as one where it stood all along.
TEST(AudioEngine, LevelsMovedInSilenceStandWhenSoundReturns) {
  constexpr float kBefore = 0.9f, kAfter = 0.5f;
  std::vector<float> heard[2];
  bool slept[2] = {};
  TestRig rigs[2];  // built here: the test engines are handed out through one global
  auto play = [&](int k) {
    TestRig& rig = rigs[k];
    ToneThroughTheSends(rig, k == 0 ? kBefore : kAfter);
    rig.Render(250);
    rig.voice(0)->output = TestEngine::kSilence;
    rig.Render(3000);  // twelve seconds: the echo's repeats have died and its line emptied
    slept[k] = rig.engine.voices[0].sleep.slept_block && rig.engine.fx_rack.ReturnedNothing();
    for (const OutputLevel& level : kOutputLevels) level.of(rig.project) = kAfter;
    rig.Render();
    rig.voice(0)->output = TestEngine::kSine;
    rig.engine.HandleEvent({EngineEventType::NoteOn, 0, 60, 100, 0});
    for (int b = 0; b < 250; ++b) {
      rig.Render();
      heard[k].insert(heard[k].end(), rig.left, rig.left + kBlockFrames);
    }
  };
  std::thread moved([&] { play(0); });
  std::thread steady([&] { play(1); });
  moved.join();
  steady.join();
  EXPECT_TRUE(slept[0] && slept[1]);
  EXPECT_GT(testing::Peak(heard[1]), 0.05f);
  for (size_t i = 0; i < heard[0].size(); ++i)
    ASSERT_EQ(heard[0][i], heard[1][i]) << "sample " << i;
}

TEST(AudioEngine, MasterGainAndClip) {
  TestRig rig;
  for (auto* e : rig.test_engines) e->output = TestEngine::kSilence;
  rig.project.mixer[0].level = 1.0f;
  rig.project.mixer[0].pan = 0.0f;
  rig.project.master = 1.0f;
  for (float& r : rig.project.fx.returns) r = 0.0f;
  Tone(rig.voice(0), 0.1f);
  rig.Render(2);
  const float in = 0.1f * 1.6f * 1.4142135f * 1.2f;
  EXPECT_NEAR(Peak(rig.left), in * (27 + in * in) / (27 + 9 * in * in), 1e-4f);
  rig.voice(0)->level = 3.0f;  // 3 x 2.26 x 1.2 > 3: exactly 1
  rig.Render(2);
  EXPECT_EQ(Peak(rig.left), 1.0f);
  EXPECT_NEAR(rig.engine.master_meter[0], 1.0f, 1e-6f);
}

// Near +-3 the curve rounds past full scale unless held: every float from
// 2.9 to 3.1 and its negative, through the master at unity gain and through
// the curve alone (the recorder's stems), stays within +-1, and the top
// reaches 1.
TEST(AudioEngine, MasterNeverPassesFullScale) {
  int passed = 0;      // outputs beyond full scale
  float first = 0.0f;  // the first input that gave one
  float top = 0.0f;
  auto check = [&](float x, float y) {
    if (!(std::fabs(y) <= 1.0f) && passed++ == 0) first = x;
    top = std::max(top, std::fabs(y));
  };
  float in[kBlockFrames], out[kBlockFrames];
  int filled = 0;
  auto master = [&] {
    std::copy(in, in + kBlockFrames, out);
    MasterStage(out, 1.0f, 1.0f);
    for (int i = 0; i < filled; ++i) check(in[i], out[i]);
    filled = 0;
  };
  for (float x = 2.9f; x <= 3.1f; x = std::nextafter(x, 4.0f)) {
    for (float signed_x : {x, -x}) {
      check(signed_x, ClipInLanes(signed_x));
      in[filled++] = signed_x;
      if (filled == kBlockFrames) master();
    }
  }
  master();
  EXPECT_EQ(passed, 0) << "first at " << first;
  EXPECT_EQ(top, 1.0f);
}

// What the engine hands the recorder: the mix and voice 1's stem, left side.
struct RecordedBlocks final : BlockSink {
  void Push(const float* mix_left, const float*, const float* stems_left, const float*) override {
    mix.insert(mix.end(), mix_left, mix_left + kBlockFrames);
    stem.insert(stem.end(), stems_left, stems_left + kBlockFrames);
  }
  std::vector<float> mix, stem;
};

// A voice driven past full scale sounds in its stem as it does in the mix:
// played alone, dry, at unity master gain, the two recordings are the same
// soft-clipped signal, with no flat tops in the stem. The mixer and its
// meter still see the voice's real level.
TEST(AudioEngine, StemsAreRecordedThroughTheMixSoftClip) {
  TestRig rig;
  for (auto* e : rig.test_engines) e->output = TestEngine::kSilence;
  rig.voice(0)->output = TestEngine::kSine;
  rig.voice(0)->level = 2.5f;
  rig.project.mixer[0].send_c = 0.0f;
  rig.project.master = std::sqrt(1.0f / 1.2f);  // master gain 1
  RecordedBlocks recorded;
  rig.engine.recorder = &recorded;
  float raw_peak = 0.0f;
  for (int b = 0; b < 50; ++b) {
    rig.Render();
    raw_peak = std::max(raw_peak, Peak(rig.engine.stems[0][0]));
  }
  ASSERT_GT(raw_peak, 2.0f);
  EXPECT_GT(rig.engine.voices[0].meter, 2.0f);
  ASSERT_EQ(recorded.stem.size(), recorded.mix.size());
  for (size_t i = 0; i < recorded.stem.size(); ++i)
    ASSERT_NEAR(recorded.stem[i], recorded.mix[i], 1e-5f) << i;
  EXPECT_LT(testing::PeakDb(recorded.stem), -0.02);
  EXPECT_GT(testing::PeakDb(recorded.stem), -0.5);
}

TEST(AudioEngine, NonFiniteProjectValuesNeverReachTheOutput) {
  TestRig rig;
  rig.engine.HandleEvent({EngineEventType::Play, 0, 0, 0, 0});
  for (float bad : {NAN, INFINITY, -INFINITY, 1e30f}) {
    rig.project.bpm = bad;
    rig.project.swing = bad;
    rig.project.master = bad;
    for (auto& m : rig.project.mixer) {
      m.level = bad;
      m.pan = bad;
      m.send_a = m.send_b = m.send_c = bad;
    }
    rig.Render(3);
    EXPECT_TRUE(std::isfinite(rig.engine.tempo));
    EXPECT_GE(rig.engine.tempo, 20.0f);
    EXPECT_LE(rig.engine.tempo, 300.0f);
    for (int i = 0; i < 192; ++i) {
      ASSERT_TRUE(std::isfinite(rig.left[i]) && std::isfinite(rig.right[i])) << bad;
      for (auto& send : rig.engine.sends) ASSERT_TRUE(std::isfinite(send[i]));
    }
  }
}

TEST(AudioEngine, EventDrainIsBoundedByTheCountAtBlockStart) {
  TestRig rig;
  for (int i = 0; i < 10; ++i) rig.engine.events.Push({EngineEventType::AllNotesOff, 0, 0, 0, 0});
  rig.Render();
  EXPECT_EQ(rig.engine.events.read_count.load(), 10u);
  // A producer that never stops cannot keep a block draining: one block takes
  // at most what was written when it began.
  std::atomic<bool> stop{false};
  std::thread producer([&] {
    while (!stop) rig.engine.events.Push({EngineEventType::AllNotesOff, 0, 0, 0, 0});
  });
  for (int b = 0; b < 50; ++b) {
    const uint64_t before = rig.engine.events.read_count.load();
    rig.Render();
    ASSERT_LE(rig.engine.events.read_count.load() - before, 1024u);
  }
  stop = true;
  producer.join();
}

// The trace a full search of the ring gives: it starts at the newest rising
// crossing s (history[s - 1] <= 0 < history[s]) among the last `size` entries
// whose trace ends before the newest entry; without one, it ends just before
// the newest entry. Entries before the first push count as 0.
std::vector<float> ExpectedTrace(const std::vector<float>& history, int size, int count,
                                 int stride) {
  const int64_t w = static_cast<int64_t>(history.size());
  auto at = [&](int64_t i) { return i < 0 ? 0.0f : history[static_cast<size_t>(i)]; };
  int64_t start = w - count * stride;
  for (int64_t s = w - count * stride - 1; s >= w - size + 1; --s) {
    if (at(s - 1) <= 0.0f && at(s) > 0.0f) {
      start = s;
      break;
    }
  }
  std::vector<float> trace;
  for (int k = 0; k < count; ++k) trace.push_back(at(start + k * stride));
  return trace;
}

template <int kSize, int kCount, int kStride>
void ExpectSameTraceAsFullSearch(float (*signal)(int64_t), const char* name) {
  ScopeRing<kSize, kCount, kStride> ring;
  std::vector<float> history;
  float out[kCount];
  // Mostly a block's 48 entries per capture, now and then a few or more than
  // the ring holds.
  const int pushes[] = {48, 48, 48, 1, 48, 48, 0, 48, 5 * kSize / 4, 48, 7, 48, 48};
  for (int capture = 0; capture < 400; ++capture) {
    const int n = pushes[capture % std::size(pushes)];
    for (int i = 0; i < n; ++i) {
      const float x = signal(static_cast<int64_t>(history.size()));
      history.push_back(x);
      ring.Push(x);
    }
    ring.Capture(out);
    const std::vector<float> expected = ExpectedTrace(history, kSize, kCount, kStride);
    ASSERT_EQ(std::vector<float>(out, out + kCount), expected)
        << name << ", ring " << kSize << ", capture " << capture;
  }
}

TEST(ScopeRing, TraceMatchesAFullSearchOfTheRing) {
  struct Case {
    const char* name;
    float (*signal)(int64_t);
  };
  const Case kCases[] = {
      {"silence", [](int64_t) { return 0.0f; }},
      {"fast sine", [](int64_t i) { return std::sin(0.17f * static_cast<float>(i)); }},
      // Crossings further apart than the ring is long.
      {"slow sine", [](int64_t i) { return std::sin(0.0041f * static_cast<float>(i) + 1.0f); }},
      {"one pulse", [](int64_t i) { return i == 300 ? 1.0f : 0.0f; }},
      {"positive DC", [](int64_t) { return 0.25f; }},
      {"bursts",
       [](int64_t i) {
         return (i / 700) % 3 == 1 ? std::sin(0.3f * static_cast<float>(i)) : -1e-3f;
       }},
      {"noise",
       [](int64_t i) {
         const uint32_t h = static_cast<uint32_t>(i) * 2654435761u;
         return static_cast<float>(h >> 8) / 8388608.0f - 1.0f;
       }},
  };
  for (const Case& c : kCases) {
    ExpectSameTraceAsFullSearch<512, 128, 2>(c.signal, c.name);
    ExpectSameTraceAsFullSearch<1024, 256, 2>(c.signal, c.name);
  }
}

TEST(AudioEngine, ExternalClockJumpDoesNotFireSkippedSteps) {
  TestRig rig;
  rig.settings.midi_clock_in = 1;
  rig.settings.midi_clock_out = 0;
  auto& track = rig.project.patterns[0].tracks[0];
  for (int s = 0; s < 16; ++s) track.steps[s].on = 1;
  rig.engine.HandleMidiMessage(0xFA, 0, 0);
  rig.Render();
  const int before = rig.voice(0)->note_on_calls;
  // The first clock marks tick 0, the other 99 move 396 ticks ahead.
  for (int i = 0; i < 100; ++i) rig.engine.HandleMidiMessage(0xF8, 0, 0);
  rig.Render(2);
  EXPECT_LE(rig.voice(0)->note_on_calls - before, 2);
  EXPECT_GE(rig.engine.song_position, 396.0);
}

// With the master stopped there is no running position to rejoin: a local
// start begins the song, and the clock count, at 0.
TEST(AudioEngine, LocalStartAfterTheMasterStoppedBeginsAtZero) {
  TestRig rig;
  rig.settings.midi_clock_in = 1;
  rig.engine.HandleMidiMessage(0xFA, 0, 0);
  for (int i = 0; i < 50; ++i) rig.engine.HandleMidiMessage(0xF8, 0, 0);
  rig.engine.HandleMidiMessage(0xFC, 0, 0);
  rig.engine.HandleEvent({EngineEventType::Play, 0, 0, 0, 0});
  EXPECT_EQ(rig.engine.external_position, 0.0);
  EXPECT_EQ(rig.engine.song_position, 0.0);
}

// The bench's worst-case project must stay one the engines understand: a
// parameter name they no longer know would quietly keep its default, and the
// case would no longer be the worst. It plays every voice, and finite.
TEST(AudioEngine, BenchWorstCaseProjectLoadsAndPlays) {
  std::ifstream file(TALV_SOURCE_DIR "/bench/worst_case.tvn");
  std::stringstream buffer;
  buffer << file.rdbuf();
  const std::string text = buffer.str();
  auto project = std::make_unique<Project>();
  Settings settings;
  AudioEngine engine(project.get(), &settings);
  ASSERT_TRUE(ParseProject(text, *project, engine.rack()));
  std::istringstream lines(text);
  int params = 0;
  for (std::string line; std::getline(lines, line);) {
    int voice = -1, name_at = 0;
    if (std::sscanf(line.c_str(), "param %d %n", &voice, &name_at) != 1 || name_at == 0) continue;
    std::string_view name, value;
    ASSERT_TRUE(SplitNameValue(std::string_view(line).substr(name_at), name, value)) << line;
    EXPECT_GE(FindParamIndexByName(engine.rack(), voice, name), 0) << line;
    ++params;
  }
  EXPECT_GT(params, 0);

  engine.Start(0);
  engine.events.Push({EngineEventType::Play, 0, 0, 0, 0});
  float left[kBlockFrames], right[kBlockFrames];
  float peak = 0.0f;
  for (int b = 0; b < 500; ++b) {  // two seconds
    engine.RenderBlock(left, right);
    ASSERT_TRUE(testing::AllFinite(left, kBlockFrames) && testing::AllFinite(right, kBlockFrames))
        << "block " << b;
    peak = std::max({peak, Peak(left), Peak(right)});
  }
  EXPECT_GT(peak, 0.01f);
  for (int v = 0; v < kVoiceCount; ++v)
    EXPECT_GT(engine.voices[v].meter, 1e-4f) << "voice " << v + 1;
}

}  // namespace
}  // namespace talv
