// 2-OP FM and FORMANT GRAIN.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vornel_rig.h"

namespace talv::testing {
namespace {

constexpr float kNote = kDroneNote;

double Overtones(const std::vector<float>& x, float note = kNote) {
  double sum = 0.0;
  for (int k = 2; k <= 8; ++k) sum += Harmonic(x, k, note);
  return sum;
}

TEST(VornelTwoOpFm, TimbreZeroIsASineAndAnOctaveBelow) {
  const std::vector<float> out = Drone(kTwoOpFm, {{"TIMBRE", 0.0f}});
  EXPECT_NEAR(Harmonic(out, 1), 0.6, 0.02);
  EXPECT_LT(Overtones(out), 0.002);
  const std::vector<float> aux = Drone(kTwoOpFm, {{"TIMBRE", 0.0f}}, true);
  EXPECT_NEAR(Harmonic(aux, 0.5), 0.6, 0.02);
  EXPECT_LT(Harmonic(aux, 1) + Harmonic(aux, 1.5), 0.002);
}

TEST(VornelTwoOpFm, TimbreAndFeedbackBrighten) {
  const double plain = Overtones(Drone(kTwoOpFm, {{"TIMBRE", 0.3f}, {"HARMONICS", 0.23f}}));
  EXPECT_GT(Overtones(Drone(kTwoOpFm, {{"TIMBRE", 0.6f}, {"HARMONICS", 0.23f}})), 2.0 * plain);
  // Phase feedback turns the modulator into a brighter wave.
  const double centroid = SpectralCentroid(Drone(kTwoOpFm, {{"TIMBRE", 0.6f}, {"MORPH", 0.5f}}), kRate);
  EXPECT_GT(SpectralCentroid(Drone(kTwoOpFm, {{"TIMBRE", 0.6f}, {"MORPH", 1.0f}}), kRate), 1.2 * centroid);
}

// The low cut takes out what falls on 0 Hz (the carrier twice the
// modulator, feedback) and leaves the lowest tone whole.
TEST(VornelTwoOpFm, NothingBelowTheLowestTone) {
  for (const float morph : {0.0f, 0.5f, 1.0f}) {
    const std::vector<float> x = Drone(kTwoOpFm, {{"HARMONICS", 0.0f}, {"TIMBRE", 0.7f}, {"MORPH", morph}}, false, 36.0f);
    double sum = 0.0;
    for (float v : x) sum += v;
    EXPECT_LT(std::fabs(sum / static_cast<double>(x.size())), 0.002) << morph;
  }
  // The sub-octave of the lowest note, an octave below the modulator's
  // lowest setting.
  EXPECT_NEAR(Harmonic(Drone(kTwoOpFm, {{"TIMBRE", 0.0f}, {"HARMONICS", 0.0f}}, true, 24.0f), 0.5, 24.0f), 0.6, 0.01);
}

TEST(VornelTwoOpFm, HighModulatorsAreGuardedOff) {
  // Modulator note 112 and above: no modulation even at full timbre.
  const std::vector<float> x = Drone(kTwoOpFm, {{"TIMBRE", 1.0f}, {"HARMONICS", 1.0f}}, false, 100.0f);
  EXPECT_LT(Overtones(x, 100.0f), 0.01 * Harmonic(x, 1, 100.0f));
}

TEST(VornelFormantGrain, HighNotesIgnoreTheGrainShape) {
  // Above 1/24 cycle per sample the shape is fixed: morph changes nothing.
  const std::vector<float> a = Drone(kFormantGrain, {{"MORPH", 0.0f}}, false, 100.0f);
  const std::vector<float> b = Drone(kFormantGrain, {{"MORPH", 1.0f}}, false, 100.0f);
  double difference = 0.0;
  for (size_t i = 0; i < a.size(); ++i) difference = std::fmax(difference, std::fabs(a[i] - b[i]));
  EXPECT_LT(difference, 1e-3);
  // Lower down it does.
  const std::vector<float> c = Drone(kFormantGrain, {{"MORPH", 0.0f}});
  const std::vector<float> d = Drone(kFormantGrain, {{"MORPH", 1.0f}});
  EXPECT_GT(std::fabs(RmsDb(c) - RmsDb(d)), 1.0);
}

TEST(VornelFormantGrain, TimbreMovesTheFormant) {
  // With both streams on one formant over a low note, the strongest
  // component follows timbre.
  for (float timbre : {0.3f, 0.5f, 0.7f}) {
    const std::vector<float> x = Drone(kFormantGrain, {{"TIMBRE", timbre}, {"HARMONICS", 0.5f}}, false, 36.0f);
    const double formant = 13.75 * std::exp2((84.0 * timbre + 15.0) / 12.0) * kVornelRateFactor;
    EXPECT_NEAR(Cents(PeakHz(x, kRate, 50.0, 20000.0), formant), 0.0, 200.0) << timbre;
  }
}

}  // namespace
}  // namespace talv::testing
