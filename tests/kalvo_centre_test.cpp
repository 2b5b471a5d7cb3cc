#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/engine.h"
#include "support/engine_probe.h"
#include "support/signal.h"

// Voice 3 below the audio band: its voices not struck yet sound the played
// note, its FM VOICE leaves nothing on or near 0 Hz and keeps every operator.
namespace talv::testing {
namespace {

enum Param { kResonator, kPolyphony, kStructure, kBrightness, kDamping, kPosition, kTune, kOddEven };
constexpr int kFmVoice = 3;  // RESONATOR choice
constexpr double kRate = kSampleRate;

EngineProbe FmVoice(int polyphony_index) {
  EngineProbe p(CreateKalvoEngine());
  p.SetChoice(kResonator, kFmVoice);
  p.SetChoice(kPolyphony, polyphony_index);
  return p;
}

// The operators at a half ratio put a sideband on 0 Hz, the feedback at its
// top sets the carrier off centre, each for as long as the note's envelope
// holds it. Taken out, a phrase swings the engine's outputs below 10 Hz by
// under 0.02, two thirds of what the whole voice may (up to 0.26 with
// them).
TEST(KalvoCentre, FmNotesSwingNothingBelowTheAudioBand) {
  struct Knob {
    const char* name;
    int param;
    float value;
  };
  for (const Knob& knob : {Knob{"STRUCTURE 0", kStructure, 0.0f}, Knob{"POSITION 1", kPosition, 1.0f}}) {
    for (int polyphony : {0, 2}) {  // POLYPHONY choices: 1 or 4 voices
      EngineProbe p = FmVoice(polyphony);
      p.params[knob.param] = knob.value;
      std::vector<float> left, right;
      for (int note : {48, 60, 72, 55}) {
        p.NoteOn(note);
        p.Render(Samples(0.5), static_cast<float>(note), &left, &right);
      }
      p.Render(Samples(1.0), 55.0f, &left, &right);
      EXPECT_LT(SubsonicSwing(left, kRate), 0.02) << knob.name << ", " << (1 << polyphony) << " voices";
      EXPECT_LT(SubsonicSwing(right, kRate), 0.02) << knob.name << ", " << (1 << polyphony) << " voices";
    }
  }
}

// With no index the main output plays the carrier and half the modulator:
// their levels stay 6.02 dB apart with the modulator an octave below the
// carrier at 16 Hz (STRUCTURE 0, TUNE 0, note 48), as at 65 Hz.
TEST(KalvoCentre, FmKeepsItsLowestOperator) {
  for (float tune : {0.0f, 0.5f}) {
    EngineProbe p = FmVoice(0);
    p.params[kStructure] = 0.0f;
    p.params[kBrightness] = 0.0f;
    p.params[kDamping] = 0.8f;
    p.params[kPosition] = 0.5f;  // no feedback
    p.params[kTune] = tune;
    p.params[kOddEven] = 1.0f;  // the main output alone on the left
    p.NoteOn(48);
    std::vector<float> main;
    p.Render(Samples(2.5), 48.0f, &main);
    const double carrier = NoteHz(tune == 0.0f ? 24 : 48);
    const size_t from = Samples(0.5), length = Samples(2.0);
    const double ratio = AmplitudeAt(main, kRate, from, length, carrier) /
                         AmplitudeAt(main, kRate, from, length, carrier / 2.0);
    EXPECT_NEAR(Db(ratio), Db(2.0), 0.1) << "TUNE " << tune;
  }
}

// At the top of DAMPING every voice sounds, struck or not: FM VOICE's from
// 0.9, the chord synth's from 0.98. Those not struck yet sound the played
// note (at the note 0 of a cleared state they droned at 16 Hz, their chords
// down to 8 Hz): nothing swings below 10 Hz before the first note, nor when
// it strikes one of them.
TEST(KalvoCentre, VoicesNotYetStruckPlayThePlayedNote) {
  constexpr int kDpChorus = 7, kDpEnsemble = 10;
  // RESONATOR and POLYPHONY choices: 2 or 4 voices.
  const int cases[][2] = {{kFmVoice, 1}, {kFmVoice, 2}, {kDpChorus, 1}, {kDpEnsemble, 2}};
  for (const auto& [model, polyphony] : cases) {
    EngineProbe p(CreateKalvoEngine());
    p.SetChoice(kResonator, model);
    p.SetChoice(kPolyphony, polyphony);
    p.params[kDamping] = 1.0f;
    std::vector<float> left, right;
    p.Render(Samples(1.0), 60.0f, &left, &right);
    ASSERT_GT(PeakDb(left), -20.0) << model;
    p.NoteOn(60);
    p.Render(Samples(1.0), 60.0f, &left, &right);
    EXPECT_LT(SubsonicSwing(left, kRate), 0.01) << "model " << model << ", " << (1 << polyphony) << " voices";
    EXPECT_LT(SubsonicSwing(right, kRate), 0.01) << "model " << model << ", " << (1 << polyphony) << " voices";
  }
}

}  // namespace
}  // namespace talv::testing
