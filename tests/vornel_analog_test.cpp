// The analog-style models: oscillator family, CLASSIC VCF, PHASE DIST,
// VIRTUAL ANLG, WAVESHAPER.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vornel/analog_oscillators.h"
#include "vornel_rig.h"

namespace talv::testing {
namespace {

constexpr float kNote = kDroneNote;

TEST(VornelClassicVcf, MorphSetsWaveAndSubOscillator) {
  // Middle: a square (no even harmonics) and no sub.
  const std::vector<float> square = Drone(kClassicVcf, {{"MORPH", 0.5f}, {"TIMBRE", 1.0f}, {"HARMONICS", 0.0f}});
  EXPECT_LT(Harmonic(square, 2), 0.01 * Harmonic(square, 1));
  EXPECT_GT(Harmonic(square, 3), 0.2 * Harmonic(square, 1));
  EXPECT_LT(Harmonic(square, 0.501), 0.001);
  // Either end: the sub an octave (and a little) down at full level.
  for (float morph : {0.0f, 1.0f}) {
    const std::vector<float> x = Drone(kClassicVcf, {{"MORPH", morph}, {"TIMBRE", 1.0f}, {"HARMONICS", 0.0f}});
    EXPECT_GT(Harmonic(x, 0.501), 0.3 * Harmonic(x, 1)) << morph;
  }
  // Saw at morph 0.2: even harmonics present.
  const std::vector<float> saw = Drone(kClassicVcf, {{"MORPH", 0.2f}, {"TIMBRE", 1.0f}, {"HARMONICS", 0.0f}});
  EXPECT_GT(Harmonic(saw, 2), 0.3 * Harmonic(saw, 1));
}

TEST(VornelClassicVcf, TimbreOpensTheFilterAndHarmonicsResonates) {
  double previous = 0.0;
  for (float timbre : {0.2f, 0.4f, 0.6f}) {
    const std::vector<float> x = Drone(kClassicVcf, {{"TIMBRE", timbre}});
    const double brightness = Harmonic(x, 7) / Harmonic(x, 1);
    EXPECT_GT(brightness, previous * 2.0) << timbre;
    previous = brightness;
  }
  // Full resonance rings at the cut-off: a peak far above the note's
  // harmonics near it.
  const std::vector<float> ringing = Drone(kClassicVcf, {{"TIMBRE", 0.45f}, {"HARMONICS", 1.0f}, {"MORPH", 0.5f}});
  const double cutoff = VornelHz(kNote) * std::exp2((120.0 * 0.45 - 24.0) / 12.0);
  const double peak = PeakHz(ringing, kRate, cutoff / 1.5, cutoff * 1.5);
  EXPECT_GT(AmplitudeAt(ringing, kRate, 0, ringing.size(), peak), 0.1);
}

TEST(VornelPhaseDist, TimbreZeroIsAPlainCosine) {
  for (bool aux : {false, true}) {
    const std::vector<float> x = Drone(kPhaseDist, {{"TIMBRE", 0.0f}, {"MORPH", 0.0f}}, aux);
    const double fundamental = Harmonic(x, 1);
    EXPECT_NEAR(fundamental, 0.7, 0.02) << aux;
    for (int k = 2; k <= 5; ++k) EXPECT_LT(Harmonic(x, k), 0.003 * fundamental) << aux << " harmonic " << k;
  }
  // Timbre adds harmonics; the synced output stays on the note's series.
  const std::vector<float> bright = Drone(kPhaseDist, {{"TIMBRE", 0.7f}});
  EXPECT_GT(Harmonic(bright, 2) + Harmonic(bright, 3), 0.2 * Harmonic(bright, 1));
}

TEST(VornelVirtualAnalog, DetunedPairOnAux) {
  // No detune: the pair cancels.
  EXPECT_LT(PeakDb(Drone(kVirtualAnalog, {{"HARMONICS", 0.5f}}, true)), -80.0);
  // Full detune: two octaves (and a hundredth of a semitone) up.
  const std::vector<float> up = Drone(kVirtualAnalog, {{"HARMONICS", 1.0f}, {"TIMBRE", 0.0f}}, true);
  const double target = VornelHz(kNote + 24.01);
  EXPECT_NEAR(Cents(PitchNear(up, kRate, target), target), 0.0, 3.0);
  EXPECT_GT(AmplitudeAt(up, kRate, 0, up.size(), target), 0.1);
}

TEST(VornelVirtualAnalog, TimbreZeroPlaysTheRampVoiceAlone) {
  // Morph 0: the ramp voice is a triangle peaking at 0.55 of its period, at
  // half gain (times the model's 0.8); its first harmonic tells the level.
  const std::vector<float> x = Drone(kVirtualAnalog, {{"TIMBRE", 0.0f}, {"MORPH", 0.0f}});
  const double p = 0.55;
  const double triangle = std::sin(M_PI * p) / (M_PI * M_PI * p * (1.0 - p));
  EXPECT_NEAR(Harmonic(x, 1), 0.8 * 0.5 * (5.0 / 3.0) * triangle, 0.005);
}

TEST(VornelWaveshaper, TimbreFoldsInBrightness) {
  double previous = 0.0;
  for (float timbre : {0.0f, 0.5f, 1.0f}) {
    const double centroid = SpectralCentroid(Drone(kWaveshaper, {{"TIMBRE", timbre}}), kRate);
    EXPECT_GT(centroid, previous * 1.2) << timbre;
    previous = centroid;
  }
  // At timbre 0 and the identity curve the output stays close to the
  // triangle: its third harmonic a ninth of the first.
  const std::vector<float> x = Drone(kWaveshaper, {{"TIMBRE", 0.0f}, {"MORPH", 0.0f}, {"HARMONICS", 0.5f}});
  EXPECT_NEAR(Harmonic(x, 3) / Harmonic(x, 1), 1.0 / 9.0, 0.03);
}

TEST(VornelOscillators, FrequencyStopsAtAQuarterOfTheRate) {
  vornel::MorphOscillator<false> morph;
  vornel::SlopedTriangleOscillator triangle;
  std::vector<float> a, b;
  float block[24];
  for (int i = 0; i < 2000; ++i) {
    morph.Render(block, 24, 0.0f, 0.4f, 0.9f, 1.0f);
    if (i >= 100) a.insert(a.end(), block, block + 24);
    triangle.Render(block, 24, 0.7f, 0.9f);
    if (i >= 100) b.insert(b.end(), block, block + 24);
  }
  EXPECT_NEAR(PeakHz(a, kRate, 100.0, 23900.0), 12000.0, 5.0);
  EXPECT_NEAR(PeakHz(b, kRate, 100.0, 23900.0), 12000.0, 5.0);
  EXPECT_TRUE(AllFinite(a) && AllFinite(b));
}

}  // namespace
}  // namespace talv::testing
