#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/signal.h"
#include "support/test_engine.h"

namespace talv {
namespace {

using testing::TestEngine;
using testing::TestRig;

constexpr int kP = 9;  // test engine parameter count: common parameters start here

struct VoiceFixture : ::testing::Test {
  // A tone the voice's coupling passes whole, with a crest every other
  // sample: the voice's gain shows as the peak of a slice.
  void Tone(float level) {
    engine->output = TestEngine::kSine;
    engine->sine_hz = kSampleRate / 4.0;
    engine->level = level;
  }
  // Peak of the last slice the voice rendered.
  float Peak() const {
    float peak = 0.0f;
    for (int i = kBlockFrames - kSliceFrames; i < kBlockFrames; ++i)
      peak = std::max(peak, std::fabs(voice.out_left[i]));
    return peak;
  }

  TestRig rig;
  VoiceState& voice = rig.engine.voices[0];
  TestEngine* engine = rig.voice(0);
  float* params = rig.project.voices[0].params;
};

TEST_F(VoiceFixture, LegatoGlideAndHeldNoteStack) {
  params[kP + kGlide] = 0.5f;
  rig.engine.NoteOn(0, 60, false, 1.0f);
  rig.engine.NoteOn(0, 64, false, 1.0f);
  EXPECT_EQ(engine->note_on_calls, 1);  // the second note glides, no retrigger
  EXPECT_EQ(voice.target_note, 64.0f);
  EXPECT_EQ(voice.current_note, 60.0f);
  rig.Render();
  EXPECT_GT(voice.current_note, 60.0f);
  EXPECT_LT(voice.current_note, 64.0f);
  rig.engine.NoteOff(0, 64, false);
  EXPECT_EQ(voice.target_note, 60.0f);
  EXPECT_EQ(engine->note_off_calls, 0);
  rig.engine.NoteOff(0, 60, false);
  EXPECT_EQ(engine->note_off_calls, 1);
  EXPECT_FALSE(voice.gate);
}

TEST_F(VoiceFixture, WithoutGlideSecondNoteRetriggersAndReleaseJumpsBack) {
  rig.engine.NoteOn(0, 60, false, 1.0f);
  rig.engine.NoteOn(0, 67, false, 1.0f);
  EXPECT_EQ(engine->note_on_calls, 2);
  EXPECT_EQ(voice.current_note, 67.0f);
  rig.engine.NoteOff(0, 67, false);
  EXPECT_EQ(engine->note_on_calls, 2);
  rig.Render();
  EXPECT_EQ(engine->last_pitch, 60.0f);
}

TEST_F(VoiceFixture, NinthHeldNoteIsPlayedButNotStored) {
  for (int n = 0; n < 9; ++n) rig.engine.NoteOn(0, 60 + n, false, 1.0f);
  EXPECT_EQ(voice.held_count, 8);
  EXPECT_EQ(voice.held_notes[7], 67);
  EXPECT_EQ(engine->last_note, 68);
}

TEST_F(VoiceFixture, DrumKitMapsNotesToLanes) {
  engine->drum_kit = true;
  rig.engine.NoteOn(0, 38, false, 1.0f);
  EXPECT_EQ(engine->last_note, 2);
  EXPECT_EQ(voice.held_count, 0);
  EXPECT_EQ(voice.target_note, 60.0f);
  rig.engine.NoteOn(0, 0x1D, true, 1.0f);  // from the sequencer: mask & 15
  EXPECT_EQ(engine->last_note, 0xD);
}

TEST_F(VoiceFixture, EngineOutputOutsideRangeBecomesZero) {
  for (float bad : {NAN, 8.0f, -8.0f, INFINITY}) {
    engine->level = bad;
    rig.Render();
    for (float x : voice.out_left) ASSERT_EQ(x, 0.0f) << bad;
  }
  // Nothing of them stays behind in the voice.
  Tone(0.5f);
  rig.Render(2);
  EXPECT_NEAR(Peak(), 0.5f, 1e-3f);
}

// What the coupling in front of the envelope does to an engine's output:
// takes away a standing offset, keeps a kick's or a bass's fundamental.
TEST_F(VoiceFixture, CouplingRemovesOffsetsAndKeepsTheLowEnd) {
  engine->level = 0.5f;
  rig.Render(125);  // half a second
  EXPECT_LT(std::fabs(voice.out_left[191]), 1e-3f);
  for (double hz : {40.0, 1000.0}) {
    engine->output = TestEngine::kSine;
    engine->sine_hz = hz;
    std::vector<float> out;
    for (int b = 0; b < 250; ++b) {
      rig.Render();
      out.insert(out.end(), voice.out_left, voice.out_left + kBlockFrames);
    }
    const size_t half = out.size() / 2;
    EXPECT_NEAR(testing::Db(testing::AmplitudeAt(out, kSampleRate, half, half, hz) / 0.5), 0.0, 0.5) << hz;
  }
}

TEST_F(VoiceFixture, DriveShapesOnlyAboveThreshold) {
  Tone(0.5f);
  params[kP + kDrive] = 0.01f;
  rig.Render(2);
  EXPECT_NEAR(Peak(), 0.5f, 1e-3f);
  params[kP + kDrive] = 1.0f;
  rig.Render(2);
  const float x = 4.5f;  // 0.5 x 9 clips to 1, divided by 2.5
  EXPECT_FLOAT_EQ(Peak(), (x > 3 ? 1.0f : x) / 2.5f);
}

TEST_F(VoiceFixture, EnvelopeAttackDecayReleaseAndVelocity) {
  params[kP + kAmpEnvelope] = 1.0f;
  params[kP + kAttack] = 0.5f;   // 100 ms
  params[kP + kDecay] = 0.0f;    // fast decay to sustain
  params[kP + kSustain] = 0.5f;
  params[kP + kRelease] = 0.5f;  // 100 ms: time constant 30 ms
  Tone(1.0f);
  rig.engine.NoteOn(0, 60, false, 1.0f);
  rig.Render(12);  // 48 ms: half way up the attack
  EXPECT_NEAR(voice.env_level, 0.48f, 0.01f);
  rig.Render(40);
  EXPECT_EQ(voice.env_stage, kEnvDecay);
  EXPECT_NEAR(voice.env_level, 0.5f, 1e-3f);
  EXPECT_NEAR(Peak(), 0.5f, 1e-3f);       // velocity 1: gain = level
  rig.engine.NoteOn(0, 60, false, 0.0f);  // velocity 0 keeps 30 %
  rig.Render(60);
  EXPECT_NEAR(Peak(), 0.5f * 0.3f, 2e-3f);
  rig.engine.NoteOff(0, 60, false);
  rig.Render(30);  // 120 ms = 4 time constants
  EXPECT_NEAR(voice.env_level, 0.5f * std::exp(-4.0f), 2e-3f);
  rig.Render(100);
  EXPECT_EQ(voice.env_stage, kEnvIdle);
  EXPECT_EQ(Peak(), 0.0f);
}

TEST_F(VoiceFixture, EnvelopeOffIgnoresVelocity) {
  Tone(0.4f);
  rig.engine.NoteOn(0, 60, false, 0.1f);
  rig.Render(2);
  EXPECT_NEAR(Peak(), 0.4f, 1e-3f);
}

TEST_F(VoiceFixture, LfoAmplitudeTargetWithNegativeDepth) {
  auto& lfo = rig.project.voices[0].lfos[0];
  lfo.target = kLfoTargetAmp;
  lfo.depth = -1.0f;
  lfo.shape = 4;  // square: +1 in the first half
  lfo.rate = 0.0f;
  Tone(1.0f);
  rig.Render(2);
  EXPECT_NEAR(Peak(), 0.0f, 1e-6f);  // y = +1: factor 0
  lfo.phase = 0.75f;                 // y = -1: factor 1
  rig.Render(2);
  EXPECT_NEAR(Peak(), 1.0f, 1e-3f);
}

TEST_F(VoiceFixture, LfoRoutesToParametersOnlyWithinTheVoice) {
  auto& lfo = rig.project.voices[0].lfos[0];
  lfo.shape = 4;
  lfo.rate = 0.0f;
  lfo.depth = 1.0f;
  lfo.target = 2;
  rig.Render();
  EXPECT_FLOAT_EQ(engine->last_params[2], std::fmin(0.3f + 0.5f, 1.0f));
  lfo.target = kP + 7;  // beyond the voice's 16 parameters: no effect
  rig.Render();
  for (int p = 0; p < kP + 7; ++p) EXPECT_FLOAT_EQ(engine->last_params[p], params[p]);
  lfo.target = kLfoTargetPitch;
  rig.Render();
  EXPECT_FLOAT_EQ(engine->last_pitch, 60.0f + 12.0f);
}

TEST_F(VoiceFixture, LocksReplaceParametersWhileTheyLast) {
  rig.engine.pending_locks[0][0][3] = 65534;
  rig.engine.voice_events[0][0] = {0, 1, 60, 1.0f};
  rig.engine.voice_event_count[0] = 1;
  rig.engine.RenderVoice(0);
  EXPECT_EQ(engine->last_params[3], 1.0f);
  EXPECT_EQ(voice.live_params[3], 1.0f);
}

TEST_F(VoiceFixture, CrossVoiceInputComesFromThePreviousBlock) {
  engine->mod_source = 2;
  rig.voice(2)->level = 0.25f;  // voice 3 renders before voice 1 in every block
  rig.Render();
  EXPECT_EQ(engine->external_calls, 1);
  EXPECT_EQ(engine->external_first, 0.0f);  // one block late
  const float first = rig.engine.voices[2].out_left[0];
  EXPECT_GT(first, 0.0f);
  rig.Render();
  EXPECT_EQ(engine->external_first, first);
  EXPECT_NE(rig.engine.voices[2].out_left[0], first);
  for (int bad : {8, -1}) {
    engine->mod_source = bad;
    rig.Render();
  }
  EXPECT_EQ(engine->external_calls, 2);
}

}  // namespace
}  // namespace talv
