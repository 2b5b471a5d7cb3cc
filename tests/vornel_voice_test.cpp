// Voice 1 as a whole: model choice, trigger, gate, envelopes, output mix.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "vornel/macro_voice.h"
#include "vornel_rig.h"

namespace talv::testing {
namespace {

// The macro voice alone, for what the adapter does not show.
struct Voice {
  Voice() {
    // The allocator can go out of scope after Init because the memory it hands out is the member
    // array. That array is declared before the voice, so it is zeroed before Init runs and
    // destroyed after the voice.
    vornel::ScratchAllocator allocator(scratch, sizeof scratch);
    voice.Init(&allocator);
  }
  // Settings and inputs persist between calls, so a test changes one field and renders again. The
  // audio is discarded; callers look only at the voice's state.
  void Render(int blocks) {
    int16_t frames[2 * 24];
    for (int b = 0; b < blocks; ++b) voice.Render(settings, inputs, frames, 24);
  }
  alignas(16) uint8_t scratch[vornel::kScratchSize] = {};
  vornel::MacroVoice voice;
  vornel::VoiceSettings settings = {60.0f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 8, 0.5f, 0.5f};
  vornel::VoiceInputs inputs = {};
};

TEST(VornelVoice, ModelSelectionWithHysteresis) {
  Voice v;
  v.Render(1);
  EXPECT_EQ(v.voice.model(), 8);
  v.settings.model = 23;
  v.Render(1);
  EXPECT_EQ(v.voice.model(), 23);
  // A model offset moves by whole models only past the midpoint and back.
  v.settings.model = 3;
  v.Render(1);
  EXPECT_EQ(v.voice.model(), 3);
  // The offset is in units of the 23-model span: 0.54 / 23 asks for 3.54, which stays on 3, while
  // 3.56 moves to 4. Coming back, 3.46 is already below the midpoint but must still hold 4.
  v.inputs.model_offset = 0.54f / 23.0f;
  v.Render(1);
  EXPECT_EQ(v.voice.model(), 3);
  v.inputs.model_offset = 0.56f / 23.0f;
  v.Render(1);
  EXPECT_EQ(v.voice.model(), 4);
  v.inputs.model_offset = 0.46f / 23.0f;
  v.Render(1);
  EXPECT_EQ(v.voice.model(), 4);
  // Far below the range (3 - 115), so the choice must clamp to the first model.
  v.inputs.model_offset = -5.0f;
  v.Render(1);
  EXPECT_EQ(v.voice.model(), 0);
}

TEST(VornelVoice, NoteOnOpensTheGateFourSlicesLate) {
  VornelRig rig(kVirtualAnalog);
  rig.Main(2400, 60.0f);
  rig.NoteOn();
  const std::vector<float> x = rig.Main(24 * 12, 60.0f);
  EXPECT_LT(PeakDb(x, 0, 4 * 24), -80.0) << "the trigger is seen four slices late";
  EXPECT_GT(PeakDb(x, 4 * 24, 12 * 24), -40.0);
}

TEST(VornelVoice, VelocityScalesTheGatedOutputOnly) {
  // Each call builds a new rig, so no envelope or gate state carries over between the levels
  // compared.
  auto level = [](bool drone, float velocity) {
    VornelRig rig(kVirtualAnalog, drone);
    rig.NoteOn(velocity);
    return PeakDb(rig.Main(4800, 60.0f));
  };
  // Velocity 0 still leaves 0.35 of the full-velocity peak, so the gated voice gets quieter but
  // not silent.
  EXPECT_NEAR(level(false, 1.0f) - level(false, 0.0f), Db(1.0 / 0.35), 0.3);
  EXPECT_NEAR(level(true, 1.0f), level(true, 0.0f), 0.01);
}

TEST(VornelVoice, DroneHoldsItsLevelAndOffsetsThePitch) {
  VornelRig rig(kVirtualAnalog, true);
  rig.Set("PITCH ENV", 1.0f);  // amount 1: a constant 0.9975 semitone up
  // This render is thrown away so that the onset does not enter the level and pitch measurements.
  rig.Main(4800, 60.0f);
  const std::vector<float> x = rig.Main(96000, 60.0f);
  EXPECT_NEAR(RmsDb(x, 0, 48000), RmsDb(x, 48000, 96000), 0.1);
  const double hz = VornelHz(60.9975);
  EXPECT_NEAR(Cents(PitchNear(x, kRate, hz), hz), 0.0, 2.0);
}

TEST(VornelVoice, PitchEnvelopeFallsFromAboveAfterATrigger) {
  VornelRig rig(kVirtualAnalog);
  rig.Set("PITCH ENV", 1.0f).Set("TIMBRE", 0.0f).Set("MORPH", 0.0f);
  rig.NoteOn();
  rig.Main(240, 48.0f);
  const std::vector<float> early = rig.Main(2048, 48.0f);
  rig.Main(48000, 48.0f);
  const std::vector<float> late = rig.Main(8192, 48.0f);
  // More than twice the note's frequency means the sweep is still over an octave up in this early
  // window.
  EXPECT_GT(PitchByZeroCrossings(early, kRate), 2.0 * VornelHz(48.0));
  EXPECT_NEAR(Cents(PitchNear(late, kRate, VornelHz(48.0)), VornelHz(48.0)), 0.0, 5.0);
}

TEST(VornelVoice, TimbreEnvelopeBrightensTheAttack) {
  // The seventh harmonic against the first, early in the note and late.
  auto brightness = [](float amount, size_t from) {
    VornelRig rig(kClassicVcf);
    rig.Set("TIMBRE ENV", amount).Set("TIMBRE", 0.3f);
    rig.NoteOn();
    const std::vector<float> x = rig.Main(from + 4096, 48.0f);
    const double f = VornelHz(48.0);
    // Dividing by the fundamental cancels overall level, leaving only the change in tone.
    return AmplitudeAt(x, kRate, from, 4096, 7 * f) / AmplitudeAt(x, kRate, from, 4096, f);
  };
  EXPECT_GT(brightness(1.0f, 480), 4.0 * brightness(0.5f, 480));
  EXPECT_LT(brightness(1.0f, 48000), 1.5 * brightness(0.5f, 48000)) << "and fades back";
}

TEST(VornelVoice, OutAuxMixesTheTwoOutputs) {
  // Drone mode keeps the level steady across the long analysis window.
  auto render = [](float mix) {
    VornelRig rig(kTwoOpFm, true);
    rig.Set("TIMBRE", 0.0f).Set("OUT/AUX", mix);
    rig.Main(4800, 60.0f);
    return rig.Main(32768, 60.0f);
  };
  const double f = VornelHz(60.0);
  const std::vector<float> out = render(0.0f), aux = render(1.0f), half = render(0.5f);
  EXPECT_GT(AmplitudeAt(out, kRate, 0, out.size(), f), 0.5);
  EXPECT_LT(AmplitudeAt(out, kRate, 0, out.size(), f / 2), 0.005);
  EXPECT_GT(AmplitudeAt(aux, kRate, 0, aux.size(), f / 2), 0.5);
  EXPECT_LT(AmplitudeAt(aux, kRate, 0, aux.size(), f), 0.005);
  // The mix is linear: halfway, each output contributes half its amplitude, not the 0.707 of an
  // equal-power crossfade. The outputs sit an octave apart, so each can be measured separately
  // within the blend.
  EXPECT_NEAR(AmplitudeAt(half, kRate, 0, half.size(), f), 0.5 * AmplitudeAt(out, kRate, 0, out.size(), f), 0.01);
  EXPECT_NEAR(AmplitudeAt(half, kRate, 0, half.size(), f / 2), 0.5 * AmplitudeAt(aux, kRate, 0, aux.size(), f / 2), 0.01);
}

}  // namespace
}  // namespace talv::testing
