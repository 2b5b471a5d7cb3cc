#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/xorshift.h"
#include "support/test_engine.h"

namespace talv {
namespace {

using testing::TestRig;

// The slice whose tick span holds `tick` at 120 BPM, accumulated as the
// engine does.
int SliceOf(double tick) {
  double from = 0.0;
  int k = 0;
  for (;; ++k) {
    const double to = from + 120.0f * 0.0008;
    if (from <= tick && tick < to) return k;
    from = to;
  }
}

struct SeqFixture : ::testing::Test {
  TestRig rig;
  Track& track = rig.project.patterns[0].tracks[0];
  void Play() { rig.engine.HandleEvent({EngineEventType::Play, 0, 0, 0, 0}); }
  // Renders until the song reaches `tick`.
  void RunTo(double tick) {
    while (rig.engine.song_position < tick) rig.Render();
  }
  std::vector<int> Hits() {
    auto* e = rig.voice(0);
    return std::vector<int>(e->note_on_slices, e->note_on_slices + e->note_on_calls);
  }
};

TEST_F(SeqFixture, StepTimingWithSwingAndSpeed) {
  struct Case {
    int speed;
    float swing;
    double hits[3];  // ticks of steps 0, 1, 2
  } cases[] = {
      {2, 0.5f, {0, 24, 48}},  {2, 0.75f, {0, 36, 48}}, {2, 0.9f, {0, 36, 48}},
      {2, 0.2f, {0, 24, 48}},  {0, 0.5f, {0, 96, 192}}, {4, 0.5f, {0, 6, 12}},
      {0, 0.625f, {0, 120, 192}},
  };
  for (const auto& c : cases) {
    TestRig r;
    Track& t = r.project.patterns[0].tracks[0];
    t.speed = static_cast<uint8_t>(c.speed);
    for (int s = 0; s < 3; ++s) t.steps[s].on = 1;
    t.length = 3;
    r.project.swing = c.swing;
    r.engine.HandleEvent({EngineEventType::Play, 0, 0, 0, 0});
    while (r.engine.song_position < c.hits[2] + 1) r.Render();
    auto* e = r.voice(0);
    ASSERT_GE(e->note_on_calls, 3) << c.speed << " " << c.swing;
    for (int s = 0; s < 3; ++s)
      EXPECT_EQ(e->note_on_slices[s], SliceOf(c.hits[s])) << c.speed << " " << c.swing << " " << s;
  }
}

TEST_F(SeqFixture, MicroTimingBeforeZeroPlaysFromTheSecondPassOn) {
  track.length = 4;
  track.steps[0].on = 1;
  track.steps[0].micro = -11;
  Play();
  RunTo(96 + 24);
  auto hits = Hits();
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0], SliceOf(96 - 11.0));
}

TEST_F(SeqFixture, RatchetsAndTheirGates) {
  track.steps[0].on = 1;
  track.steps[0].ratchet = 4;
  track.steps[0].length = 64;
  Play();
  RunTo(30);
  auto hits = Hits();
  ASSERT_EQ(hits.size(), 4u);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(hits[k], SliceOf(6.0 * k));
  EXPECT_EQ(rig.voice(0)->note_off_calls, 4);  // each gate ends after at most 3.6 ticks
}

TEST_F(SeqFixture, ProbabilityFollowsTheGenerator) {
  track.length = 64;
  for (auto& s : track.steps) {
    s.on = 1;
    s.probability = 50;
  }
  track.steps[5].probability = 0;
  Play();
  RunTo(64 * 24);
  uint32_t x = 0x01234567u;
  std::vector<int> expected;
  for (int j = 0; j < 64; ++j) {
    x = dsp::XorshiftStep(x);
    const bool pass = static_cast<int>(static_cast<float>(x >> 8) * 5.9604645e-6f) <
                      (j == 5 ? 0 : 50);
    if (pass) expected.push_back(SliceOf(24.0 * j));
  }
  EXPECT_EQ(Hits(), expected);
  EXPECT_GT(expected.size(), 16u);
  EXPECT_LT(expected.size(), 48u);
}

TEST_F(SeqFixture, LocksAndGateLengthReachTheVoice) {
  track.steps[0].on = 1;
  track.steps[0].length = 2;  // half a step
  track.steps[0].locks[1] = 65534;
  Play();
  RunTo(5);
  EXPECT_EQ(rig.voice(0)->last_params[1], 1.0f);
  EXPECT_EQ(rig.voice(0)->note_off_calls, 0);
  RunTo(13);
  EXPECT_EQ(rig.voice(0)->note_off_calls, 1);
  EXPECT_EQ(rig.voice(0)->last_params[1], 1.0f);  // locks stay until the next note
  rig.engine.HandleEvent({EngineEventType::Stop, 0, 0, 0, 0});
  rig.Render();
  EXPECT_FLOAT_EQ(rig.voice(0)->last_params[1], rig.project.voices[0].params[1]);
}

// Two hits of one voice within one block each play with their own step's
// locks.
TEST_F(SeqFixture, HitsInOneBlockKeepTheirOwnLocks) {
  track.speed = 4;  // 6 ticks a step
  track.steps[2].on = 1;
  track.steps[2].micro = 11;  // 14.75 ticks
  track.steps[2].locks[0] = MakeLock(0.2f);
  track.steps[3].on = 1;
  track.steps[3].micro = -11;  // 15.25 ticks
  track.steps[3].locks[0] = MakeLock(0.8f);
  Play();
  RunTo(20);
  auto* e = rig.voice(0);
  ASSERT_EQ(e->note_on_calls, 2);
  ASSERT_EQ(e->note_on_slices[0] / kSlicesPerBlock, e->note_on_slices[1] / kSlicesPerBlock);
  ASSERT_LT(e->note_on_slices[0], e->note_on_slices[1]);
  EXPECT_NEAR(e->hit_values[0], 0.2f, 1e-4f);
  EXPECT_NEAR(e->hit_values[1], 0.8f, 1e-4f);
}

// Tracks that are not a whole bar long (12 steps; 16 steps at 1/4X) start
// the new pattern at its first step when it takes over at the bar line.
TEST_F(SeqFixture, PatternSwitchStartsEveryTrackAtItsFirstStep) {
  for (int p = 0; p < 2; ++p) {
    for (int t = 0; t < 2; ++t) {
      Track& tr = rig.project.patterns[p].tracks[t];
      tr.length = t == 0 ? 12 : 16;
      tr.speed = t == 0 ? 2 : 0;
      for (int s = 0; s < 16; ++s) {
        tr.steps[s].on = 1;
        tr.steps[s].note = static_cast<uint8_t>(20 * (p + 1) + s);
      }
    }
  }
  Play();
  RunTo(200);
  rig.engine.HandleEvent({EngineEventType::SelectPattern, 0, 1, 0, 0});
  RunTo(384 + 100);
  for (int t = 0; t < 2; ++t) {
    auto* e = rig.voice(t);
    int k = 0;
    while (k < e->note_on_calls && e->note_on_slices[k] < SliceOf(384)) ++k;
    ASSERT_LT(k, e->note_on_calls) << t;
    EXPECT_EQ(e->note_on_slices[k], SliceOf(384)) << t;
    EXPECT_EQ(e->note_on_notes[k], 40) << t;  // pattern 2, step 1
  }
  EXPECT_EQ(rig.voice(0)->note_on_notes[rig.voice(0)->note_on_calls - 1], 44);  // tick 480
  EXPECT_EQ(rig.engine.track_step[1].load(), 1);  // 1/4X: 96 ticks a step
  // Started again, the song and the pattern begin together at tick 0.
  rig.engine.HandleEvent({EngineEventType::Stop, 0, 0, 0, 0});
  const int before = rig.voice(0)->note_on_calls;
  Play();
  RunTo(1);
  ASSERT_EQ(rig.voice(0)->note_on_calls, before + 1);
  EXPECT_EQ(rig.voice(0)->note_on_notes[before], 40);
}

TEST_F(SeqFixture, MidiNotesOut) {
  rig.settings.midi_notes_out = 1;
  rig.settings.midi_clock_out = 0;
  rig.project.patterns[0].tracks[2].steps[0] = track.steps[0];
  auto& step = rig.project.patterns[0].tracks[2].steps[0];
  step.on = 1;
  step.note = 64;
  step.velocity = 90;
  Play();
  RunTo(30);  // gate of one step: 24 ticks
  std::vector<MidiOutMessage> out;
  MidiOutMessage m;
  while (rig.engine.midi_out.Pop(&m)) out.push_back(m);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], MakeMidiOut(3, 0x92, 64, 90));
  EXPECT_EQ(out[1], MakeMidiOut(3, 0x82, 64, 0));
}

TEST_F(SeqFixture, LiveNoteBehindThePlayHeadWaitsForTheNextPass) {
  track.length = 16;
  rig.engine.live_record = true;
  Play();
  RunTo(30);
  rig.engine.HandleEvent({EngineEventType::NoteOn, 0, 62, 127, 0});
  EXPECT_EQ(track.steps[1].on, 1);
  EXPECT_EQ(track.steps[1].note, 62);
  EXPECT_EQ(track.steps[1].velocity, 127);
  RunTo(16 * 24 + 30);
  EXPECT_EQ(rig.voice(0)->note_on_calls, 2);  // the live note, then step 1 on the next pass
}

TEST_F(SeqFixture, LiveNoteAheadIsNotPlayedTwice) {
  struct {
    float swing;
    double at;
    int step;
  } cases[] = {{0.5f, 40.0, 2}, {0.75f, 30.0, 1}};  // the swung step 1 sounds at 36
  for (auto c : cases) {
    TestRig r;
    r.project.swing = c.swing;
    r.engine.live_record = true;
    r.engine.HandleEvent({EngineEventType::Play, 0, 0, 0, 0});
    while (r.engine.song_position < c.at) r.Render();
    r.engine.HandleEvent({EngineEventType::NoteOn, 0, 62, 100, 0});
    while (r.engine.song_position < 100) r.Render();
    EXPECT_EQ(r.project.patterns[0].tracks[0].steps[c.step].on, 1);
    EXPECT_EQ(r.voice(0)->note_on_calls, 1) << c.swing;
  }
}

// A note played on a step's real hit time (swung, micro-timed) goes into that
// step and replays there on the next pass.
TEST_F(SeqFixture, LiveNoteLandsOnTheStepThatSoundsNearest) {
  struct {
    float swing;
    int micro1;   // micro timing of step 1
    int step;     // where the note played at tick 36 belongs
    double hit;   // that step's hit time
  } cases[] = {
      {0.75f, 0, 1, 36.0},  // the swung second step
      {0.5f, 11, 1, 35.0},  // step 1 pushed late by micro timing
      {0.5f, 0, 2, 48.0},   // straight: nearer to step 2 than to step 1
  };
  for (auto c : cases) {
    SCOPED_TRACE(::testing::Message() << "swing " << c.swing << ", micro " << c.micro1);
    TestRig r;
    r.project.swing = c.swing;
    Track& t = r.project.patterns[0].tracks[0];
    t.steps[1].micro = static_cast<int8_t>(c.micro1);
    r.engine.live_record = true;
    r.engine.HandleEvent({EngineEventType::Play, 0, 0, 0, 0});
    while (r.engine.song_position < 36.0) r.Render();
    r.engine.HandleEvent({EngineEventType::NoteOn, 0, 62, 100, 0});
    EXPECT_EQ(t.steps[c.step].on, 1);
    EXPECT_EQ(t.steps[c.step].note, 62);
    while (r.engine.song_position < 384 + 60) r.Render();
    auto* e = r.voice(0);
    ASSERT_EQ(e->note_on_calls, 2);  // the live note, then its replay
    EXPECT_EQ(e->note_on_slices[1], SliceOf(384 + c.hit));
  }
}

TEST_F(SeqFixture, LiveRecordingMergesDrumLanes) {
  rig.voice(0)->drum_kit = true;
  rig.engine.live_record = true;
  Play();
  rig.Render();
  rig.engine.HandleEvent({EngineEventType::NoteOn, 0, 36, 100, 0});
  rig.engine.HandleEvent({EngineEventType::NoteOn, 0, 42, 100, 0});
  EXPECT_EQ(track.steps[0].note, 1 | 4);
}

}  // namespace
}  // namespace talv
