#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "vornel/output_stage.h"

namespace vornel {
namespace {

constexpr size_t kBlock = 24;

// Peak of the negated 16-bit output of a steady sine through `blocks` blocks,
// measured over the last one hundred.
int SinePeak(OutputStage& stage, float amplitude, float gain, int blocks) {
  int peak = 0;
  float in[kBlock];
  int16_t out[kBlock];
  for (int b = 0; b < blocks; ++b) {
    for (size_t i = 0; i < kBlock; ++i) in[i] = amplitude * std::sin(0.05f * static_cast<float>(b * kBlock + i));
    stage.Process(true, in, out, kBlock, 1, gain, 1.0f, 0.5f, 0.0f);
    if (b >= blocks - 100)
      for (int16_t v : out) peak = std::max(peak, std::abs(static_cast<int>(v)));
  }
  return peak;
}

TEST(VornelOutputStage, LimiterSettlesLoudSignalsAndPassesQuietOnes) {
  OutputStage loud;
  EXPECT_NEAR(SinePeak(loud, 3.0f, -1.0f, 20000), 0.8 * 32767, 0.02 * 32767);
  OutputStage quiet;
  EXPECT_NEAR(SinePeak(quiet, 0.5f, -1.0f, 2000), 0.8 * 0.5 * 32767, 0.01 * 32767);
  // A positive gain is a plain scale.
  OutputStage plain;
  EXPECT_NEAR(SinePeak(plain, 0.5f, 0.8f, 200), 0.4 * 32767, 0.01 * 32767);
}

TEST(VornelOutputStage, OutputIsNegatedOffsetByOneAndSaturates) {
  OutputStage stage;
  float in[4] = {0.0f, 0.5f, 10.0f, -10.0f};
  int16_t out[8] = {};
  stage.Process(true, in, out, 4, 2, 1.0f, 1.0f, 0.5f, 0.0f);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[2], -16382);
  EXPECT_EQ(out[4], -32768);
  EXPECT_EQ(out[6], 32767);
  EXPECT_EQ(out[1], 0) << "the stride leaves the other channel alone";
  // Non-finite input never reaches an undefined conversion.
  float odd[3] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                  std::numeric_limits<float>::quiet_NaN()};
  stage.Process(true, odd, out, 3, 1, 1.0f, 1.0f, 0.5f, 0.0f);
  EXPECT_EQ(out[0], -32768);
  EXPECT_EQ(out[1], 32767);
}

TEST(VornelOutputStage, GateRampsItsGainAndLowPasses) {
  // Gate gain 1 from a closed start: the block ramps up instead of jumping.
  OutputStage stage;
  float in[kBlock];
  int16_t out[kBlock];
  std::fill(in, in + kBlock, 0.5f);
  stage.Process(false, in, out, kBlock, 1, 1.0f, 1.0f, 0.3f, 1.0f);
  EXPECT_GT(out[0], -2000);
  EXPECT_NEAR(out[kBlock - 1], -16382, 2);
  // Closed to a low frequency with no high shelf, a Nyquist tone is damped.
  OutputStage dark;
  for (int b = 0; b < 40; ++b) {
    for (size_t i = 0; i < kBlock; ++i) in[i] = (i & 1) ? 0.5f : -0.5f;
    dark.Process(false, in, out, kBlock, 1, 1.0f, 1.0f, 0.003f, 0.0f);
  }
  for (int16_t v : out) EXPECT_LT(std::abs(static_cast<int>(v)), 200);
}

TEST(VornelOutputStage, AGainChangeIsNotRampedFromTheOldGain) {
  // A model change from an engine with gain 1 to one with 0.5, gate open:
  // the new engine's first block plays at its own gain, not at the old one.
  OutputStage stage;
  float in[kBlock];
  int16_t out[kBlock];
  for (int b = 0; b < 20; ++b) {
    std::fill(in, in + kBlock, 0.9f);
    stage.Process(false, in, out, kBlock, 1, 1.0f, 1.0f, 0.3f, 1.0f);
  }
  std::fill(in, in + kBlock, 0.9f);
  stage.Process(false, in, out, kBlock, 1, 0.5f, 1.0f, 0.3f, 1.0f);
  for (int16_t v : out) EXPECT_GE(v, -0.5f * 0.9f * 32767 - 2);
}

}  // namespace
}  // namespace vornel
