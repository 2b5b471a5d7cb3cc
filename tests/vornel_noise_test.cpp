// FILT NOISE, PARTICLES and SWARM: level, spectrum centre, grains.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "vornel/particle_engine.h"
#include "vornel_rig.h"

namespace talv::testing {
namespace {

// The search from 400 to 480 Hz in the second-band test is built around this note, so both must
// change together.
constexpr float kNote = 69.0f;

// All the noise drones share one note and the same run lengths, so that levels and centroids from
// different settings can be compared directly.
std::vector<float> NoiseDrone(int model, const std::vector<Setting>& settings, bool aux = false) {
  return Drone(model, settings, aux, kNote, 9600, 1 << 16);
}

TEST(VornelFiltNoise, HarmonicsMorphsLowBandHighPass) {
  const std::vector<float> low = NoiseDrone(kFiltNoise, {{"TIMBRE", 1.0f}, {"HARMONICS", 0.0f}});
  const std::vector<float> band = NoiseDrone(kFiltNoise, {{"TIMBRE", 1.0f}, {"HARMONICS", 0.5f}});
  const std::vector<float> high = NoiseDrone(kFiltNoise, {{"TIMBRE", 1.0f}, {"HARMONICS", 1.0f}});
  const double hz = VornelHz(kNote);
  EXPECT_LT(SpectralCentroid(low, kRate), hz);
  EXPECT_GT(SpectralCentroid(high, kRate), 2.0 * hz);
  EXPECT_GT(SpectralCentroid(high, kRate), 1.5 * SpectralCentroid(band, kRate));
  // A resonant band-pass centres the spectrum on the note.
  const std::vector<float> narrow = NoiseDrone(kFiltNoise, {{"TIMBRE", 1.0f}, {"HARMONICS", 0.5f}, {"MORPH", 0.8f}});
  // 25 cents is a ratio of about 1.015, or roughly 6 Hz at this note.
  EXPECT_NEAR(Cents(PeakHz(narrow, kRate, 20.0, 20000.0), hz), 0.0, 25.0);
  for (const auto* x : {&low, &band, &high, &narrow}) {
    // The level check keeps a nearly silent output from passing on the shape of its spectrum
    // alone.
    EXPECT_GT(RmsDb(*x), -30.0);
    EXPECT_TRUE(AllFinite(*x));
  }
}

TEST(VornelFiltNoise, AuxSecondBandSpansFourOctaves) {
  for (float harmonics : {0.0f, 1.0f}) {
    const std::vector<float> x = NoiseDrone(kFiltNoise, {{"TIMBRE", 1.0f}, {"HARMONICS", harmonics}, {"MORPH", 0.85f}}, true);
    // HARMONICS 0 puts the second band two octaves under the note and 1 puts it two octaves above,
    // a quarter and four times its frequency.
    const double second = VornelHz(kNote - 24.0 + 48.0 * harmonics);
    // The window reaches a factor of 1.5 to either side, too narrow to include the first band at
    // the note, so the peak found belongs to the second band.
    const double peak = PeakHz(x, kRate, second / 1.5, second * 1.5);
    EXPECT_NEAR(Cents(peak, second), 0.0, 25.0) << harmonics;
    // Both bands are there at similar strength.
    EXPECT_GT(AmplitudeAt(x, kRate, 0, x.size(), peak), 0.2 * AmplitudeAt(x, kRate, 0, x.size(), PeakHz(x, kRate, 400.0, 480.0)));
  }
}

TEST(VornelFiltNoise, ClockSetsTheGrain) {
  // A slow clock: band-limited steps, their energy far below a fast white
  // clock's centre.
  const std::vector<float> slow = NoiseDrone(kFiltNoise, {{"TIMBRE", 0.3f}, {"HARMONICS", 1.0f}});
  const std::vector<float> fast = NoiseDrone(kFiltNoise, {{"TIMBRE", 1.0f}, {"HARMONICS", 1.0f}});
  EXPECT_LT(SpectralCentroid(slow, kRate), 0.5 * SpectralCentroid(fast, kRate));
}

TEST(VornelParticles, TimbreRaisesTheDensityAndTheNoteTheResonance) {
  // A floor far below any real level lets the first density pass the same comparison as the
  // others; from then on each step has to add more than 3 dB.
  double previous = -200.0;
  for (float timbre : {0.3f, 0.6f, 0.9f}) {
    const double rms = RmsDb(NoiseDrone(kParticles, {{"TIMBRE", timbre}, {"MORPH", 0.5f}}, true));
    EXPECT_GT(rms, previous + 3.0) << timbre;
    previous = rms;
  }
  // No spread and a high resonance: the particles ring at the note.
  const std::vector<float> x = NoiseDrone(kParticles, {{"TIMBRE", 0.8f}, {"MORPH", 0.8f}, {"HARMONICS", 0.0f}});
  EXPECT_NEAR(Cents(PeakHz(x, kRate, 20.0, 20000.0), VornelHz(kNote)), 0.0, 25.0);
  EXPECT_GT(RmsDb(x), -30.0);
}

TEST(VornelParticles, ReverbDiffusesAndSaturates) {
  // The reverb is handed a raw pointer to this buffer, so the buffer has to outlive each reverb.
  // The runs share it one after another, which is why every run calls Init and Reset before its
  // first block.
  std::vector<int16_t> memory(vornel::DiffusionReverb::kSize);
  auto tail = [&](float amount, float time, float level) {
    vornel::DiffusionReverb reverb;
    reverb.Init(memory.data());
    reverb.Reset();
    std::vector<float> out;
    // 2000 blocks of 24 samples make 48000, one second in all. Only the very first sample carries
    // the impulse, and Process overwrites the block with its output.
    for (int b = 0; b < 2000; ++b) {
      float block[24] = {};
      if (b == 0) block[0] = level;
      reverb.Process(block, 24, amount, time);
      out.insert(out.end(), block, block + 24);
    }
    return out;
  };
  // Measuring from sample 1 skips the impulse itself and leaves only what the reverb adds.
  EXPECT_LT(PeakDb(tail(0.0f, 0.75f, 1.0f), 1), -200.0) << "dry passes the impulse alone";
  const std::vector<float> wet = tail(0.8f, 0.75f, 1.0f);
  EXPECT_GT(RmsDb(wet, 4800, 9600), -60.0) << "a tail 0.1 s on";
  // Far beyond the memory's range, the stored values saturate and the tail
  // stays bounded.
  const std::vector<float> loud = tail(0.8f, 0.75f, 1000.0f);
  EXPECT_TRUE(AllFinite(loud));
  // The impulse of 1000 is 60 dB above full scale, while the tail must stay under 30 dB, an
  // amplitude of about 32. A tail that merely scaled with its input would be 60 dB louder than
  // that of a unit impulse.
  EXPECT_LT(PeakDb(loud, 1), 30.0);
}

TEST(VornelSwarm, MorphTurnsGrainsIntoADrone) {
  // 960 samples are 20 ms at 48 kHz, short enough for separate grains to show as level changes
  // while a drone stays within 1.5 dB.
  EXPECT_LT(LevelSpreadDb(NoiseDrone(kSwarm, {{"MORPH", 1.0f}, {"HARMONICS", 0.0f}}), 960), 1.5);
  EXPECT_GT(LevelSpreadDb(NoiseDrone(kSwarm, {{"MORPH", 0.0f}, {"HARMONICS", 0.0f}}), 960), 6.0);
}

TEST(VornelSwarm, HarmonicsSpreadsTheMembers) {
  // At 0 all eight sit on the note; at 1 they spread over octaves.
  const std::vector<float> unison = NoiseDrone(kSwarm, {{"MORPH", 1.0f}, {"HARMONICS", 0.0f}});
  const std::vector<float> spread = NoiseDrone(kSwarm, {{"MORPH", 1.0f}, {"HARMONICS", 1.0f}});
  const double hz = VornelHz(kNote);
  // Dividing by the linear RMS cancels overall loudness, leaving the share of the signal that sits
  // on the note. A pure sine has a peak 1.41 times its RMS, and energy moved to other frequencies
  // lowers the share.
  const double unison_share = AmplitudeAt(unison, kRate, 0, unison.size(), hz) / std::pow(10.0, RmsDb(unison) / 20.0);
  const double spread_share = AmplitudeAt(spread, kRate, 0, spread.size(), hz) / std::pow(10.0, RmsDb(spread) / 20.0);
  EXPECT_GT(unison_share, 1.0);
  EXPECT_LT(spread_share, 0.5 * unison_share);
}

}  // namespace
}  // namespace talv::testing
