// The table and spectral models: WAVE TERRAIN, WAVETABLE, ADDITIVE.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "vornel/wave_terrain_engine.h"
#include "vornel_rig.h"

namespace talv::testing {
namespace {

constexpr float kNote = kDroneNote;

// The tables need a second to settle.
std::vector<float> SettledDrone(int model, const std::vector<Setting>& settings, bool aux = false, float note = kNote) {
  return Drone(model, settings, aux, note, 48000);
}

TEST(VornelWaveTerrain, TerrainsStayBoundedBeyondTheirEdges) {
  // The orbit may leave the unit square; every terrain still reads inside
  // its data and stays in range.
  for (int k = 0; k < 8; ++k)
    for (float x : {-1.6f, -1.0f, -0.3f, 0.0f, 0.7f, 1.0f, 1.6f})
      for (float y : {-1.6f, -1.0f, 0.2f, 1.0f, 1.6f}) {
        const float h = vornel::WaveTerrainEngine::Terrain(k, x, y);
        EXPECT_TRUE(std::isfinite(h) && std::fabs(h) <= 1.01f) << k << " " << x << " " << y;
      }
}

TEST(VornelWaveTerrain, TimbreWidensTheOrbit) {
  // A wider orbit crosses more of the terrain: a brighter sound.
  double previous = 0.0;
  for (float timbre : {0.0f, 0.5f, 1.0f}) {
    const double centroid = SpectralCentroid(SettledDrone(kWaveTerrain, {{"TIMBRE", timbre}, {"HARMONICS", 0.3f}}), kRate);
    EXPECT_GT(centroid, previous * 1.5) << timbre;
    previous = centroid;
  }
}

TEST(VornelWavetable, AuxIsOutInStepsOfAThirtySecond) {
  std::set<float> levels;
  for (float v : SettledDrone(kWavetable, {{"TIMBRE", 0.3f}}, true)) levels.insert(v);
  EXPECT_GE(levels.size(), 20u);
  EXPECT_LE(levels.size(), 65u);
}

TEST(VornelWavetable, CornersOfTheCubeStayInTheTable) {
  // All three coordinates at the top settle on 7.0 once quantised; the read
  // stays in the last cell.
  for (float v : {0.0f, 1.0f}) {
    const std::vector<float> x = SettledDrone(kWavetable, {{"TIMBRE", v}, {"MORPH", v}, {"HARMONICS", 1.0f}});
    EXPECT_TRUE(AllFinite(x));
    EXPECT_GT(RmsDb(x), -30.0) << v;
    EXPECT_NEAR(Cents(PitchNear(x, kRate, VornelHz(kNote)), VornelHz(kNote)), 0.0, 3.0);
  }
}

TEST(VornelAdditive, MorphWidensTheSpectralBump) {
  // Narrowest bump at the lowest partial: a sine.
  const std::vector<float> sine = SettledDrone(kAdditive, {{"MORPH", 1.0f}, {"HARMONICS", 0.0f}, {"TIMBRE", 0.0f}});
  for (int k = 2; k <= 5; ++k) EXPECT_LT(Harmonic(sine, k), 0.01 * Harmonic(sine, 1)) << k;
  // Widest: a broad slope over the partials, each weaker than the last.
  const std::vector<float> wide = SettledDrone(kAdditive, {{"MORPH", 0.0f}, {"HARMONICS", 0.0f}, {"TIMBRE", 0.0f}}, false, 45.0f);
  double previous = Harmonic(wide, 1, 45.0f);
  for (int k = 2; k <= 16; ++k) {
    const double a = Harmonic(wide, k, 45.0f);
    EXPECT_LT(a, previous) << k;
    EXPECT_GT(a, 0.03 * Harmonic(wide, 1, 45.0f)) << k;
    previous = a;
  }
}

TEST(VornelAdditive, OrganDrawbarsOnAux) {
  const std::vector<float> x = SettledDrone(kAdditive, {{"MORPH", 0.0f}, {"HARMONICS", 0.0f}, {"TIMBRE", 0.0f}}, true, 45.0f);
  const double first = Harmonic(x, 1, 45.0f);
  for (int k : {2, 3, 4, 6, 8, 10, 12}) EXPECT_GT(Harmonic(x, k, 45.0f), 0.2 * first) << k;
  for (int k : {5, 7, 9, 11, 13}) EXPECT_LT(Harmonic(x, k, 45.0f), 0.01 * first) << k;
}

TEST(VornelAdditive, PartialsAtOrAboveHalfTheRateAreSilent) {
  // f = 0.0525 cycles per sample: harmonic 10 reaches half the rate.
  const float note = 69.0f + 12.0f * std::log2(0.0525f * 47872.34f / 440.0f);
  const std::vector<float> x = SettledDrone(kAdditive, {{"MORPH", 0.0f}, {"HARMONICS", 0.0f}, {"TIMBRE", 0.0f}}, false, note);
  const std::vector<double> spectrum = Spectrum(x);
  double total = 0.0, folded = 0.0;
  const double bin_hz = kRate / (2.0 * spectrum.size());
  for (size_t i = 1; i < spectrum.size(); ++i) {
    const double hz = i * bin_hz;
    const double harmonic = hz / VornelHz(note);
    total += spectrum[i] * spectrum[i];
    if (std::fabs(harmonic - std::round(harmonic)) > 0.1) folded += spectrum[i] * spectrum[i];
  }
  EXPECT_LT(folded / total, 1e-4);
}

}  // namespace
}  // namespace talv::testing
