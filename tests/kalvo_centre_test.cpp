#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/engine.h"
#include "support/engine_probe.h"
#include "support/signal.h"

// Voice 3 below the audio band: its voices not struck yet sound the played
// note.
namespace talv::testing {
namespace {

enum Param { kResonator, kPolyphony, kStructure, kBrightness, kDamping, kPosition, kTune, kOddEven };
constexpr int kFmVoice = 3;  // RESONATOR choice
constexpr double kRate = kSampleRate;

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
