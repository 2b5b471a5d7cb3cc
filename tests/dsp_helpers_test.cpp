#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "dsp/clamp.h"
#include "dsp/fixed_point.h"
#include "dsp/float_to_short.h"
#include "dsp/random.h"
#include "dsp/semitones.h"
#include "dsp/table_math.h"
#include "dsp/xorshift.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(SemitonesToRatio, OctavesAndTableEnds) {
  EXPECT_EQ(dsp::SemitonesToRatio(0.0f), 1.0f);
  EXPECT_FLOAT_EQ(dsp::SemitonesToRatio(12.0f), 2.0f);
  EXPECT_FLOAT_EQ(dsp::SemitonesToRatio(-24.0f), 0.25f);
  EXPECT_FLOAT_EQ(dsp::SemitonesToRatio(-128.0f), std::exp2(-128.0f / 12.0f));
  // The top of the range reads coarse[255] and fine[255].
  EXPECT_NEAR(dsp::SemitonesToRatio(127.999f) / std::exp2(127.999f / 12.0f), 1.0, 2.5e-4);
  for (float s = -100.0f; s < 100.0f; s += 0.37f)
    EXPECT_NEAR(1200.0 * std::log2(dsp::SemitonesToRatio(s)) - 100.0 * s, 0.0, 0.4) << s;
}

TEST(TableMath, MatchesTheLibrary) {
  for (double x = -20.0; x <= 20.0; x += 0.173) {
    EXPECT_NEAR(dsp::table_math::Sin(x), std::sin(x), 1e-12) << x;
    EXPECT_NEAR(dsp::table_math::Exp2(x) / std::exp2(x), 1.0, 1e-13) << x;
    EXPECT_NEAR(dsp::table_math::Tanh(x), std::tanh(x), 1e-12) << x;
  }
  for (double x = 0.001; x < 1000.0; x *= 1.7) {
    EXPECT_NEAR(dsp::table_math::Log(x), std::log(x), 1e-12) << x;
    EXPECT_NEAR(dsp::table_math::Sqrt(x), std::sqrt(x), 1e-12 * std::sqrt(x)) << x;
  }
}

TEST(Clamp, NaNAndInfinitiesLandOnABound) {
  EXPECT_EQ(dsp::Clamp(kNaN, -1.0f, 2.0f), -1.0f);
  EXPECT_EQ(dsp::Clamp01(kInf), 1.0f);
  EXPECT_EQ(dsp::ClampOr(kNaN, 0.0f, 1.0f, 0.5f), 0.5f);
  EXPECT_EQ(dsp::ClampOr(-kInf, 0.0f, 1.0f, 0.5f), 0.0f);
  EXPECT_EQ(dsp::TruncClamp(kNaN, -5, 5), -5);
  EXPECT_EQ(dsp::TruncClamp(kInf, -5, 5), 5);
  EXPECT_EQ(dsp::TruncClamp(1e30f, INT32_MIN, INT32_MAX), INT32_MAX);
  EXPECT_EQ(dsp::TruncClamp(-2.7f, -5, 5), -2);
}

TEST(FixedPoint, SaturatesInsteadOfWrapping) {
  EXPECT_EQ(dsp::Saturate16(int32_t{40000}), 32767);
  EXPECT_EQ(dsp::Saturate16(int64_t{-1} << 40), -32768);
  EXPECT_EQ(dsp::MulShift(INT32_MAX, INT32_MAX, 31), INT32_MAX - 1);
  EXPECT_EQ(dsp::MulHigh(-65536, 65536), -1);
  // End points a whole range apart with the largest fraction.
  EXPECT_EQ(dsp::Mix16(-32768, 32767, 65535), 32766);
  EXPECT_EQ(dsp::Mix16(32767, -32768, 65535), -32768);
}

// Truncation toward zero, saturation at the range's own ends (the offset
// moves values, not the range), and each NaN policy.
TEST(FloatToShort, TruncatesAndSaturatesInEachRange) {
  using dsp::NanTo;
  struct Case {
    float x, scale;
    int32_t offset;
    int16_t full, symmetric;
  };
  const Case cases[] = {
      {0.5f, 32767.0f, 0, 16383, 16383},
      {-0.5f, 32768.0f, 0, -16384, -16384},
      {-0.99f, 1.0f, 0, 0, 0},
      {1.0f, 32768.0f, 0, 32767, 32767},
      {-1.0f, 32768.0f, 0, -32768, -32767},
      {-2.0f, 32767.0f, 0, -32768, -32767},
      {1e30f, 4096.0f, 0, 32767, 32767},
      {-kInf, 1.0f, 0, -32768, -32767},
      // trunc(-0.5) is 0, then one step up.
      {-0.5f, 1.0f, 1, 1, 1},
      {32766.5f, 1.0f, 1, 32767, 32767},
      {40000.0f, 1.0f, 1, 32767, 32767},
      {-32768.0f, 1.0f, 1, -32767, -32767},
      {-40000.0f, 1.0f, 1, -32768, -32767},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dsp::FloatToShort(c.x, c.scale, c.offset), c.full) << c.x << " * " << c.scale << " + " << c.offset;
    EXPECT_EQ((dsp::FloatToShort<-32767, NanTo::kZero>(c.x, c.scale, c.offset)), c.symmetric)
        << c.x << " * " << c.scale << " + " << c.offset;
  }
  for (int32_t offset : {0, 1}) {
    EXPECT_EQ(dsp::FloatToShort(kNaN, 32768.0f, offset), -32768);
    EXPECT_EQ((dsp::FloatToShort<-32767>(kNaN, 32768.0f, offset)), -32767);
    EXPECT_EQ((dsp::FloatToShort<-32768, NanTo::kHighest>(kNaN, 32768.0f, offset)), 32767);
    EXPECT_EQ((dsp::FloatToShort<-32767, NanTo::kZero>(kNaN, 32768.0f, offset)), 0);
  }
}

TEST(FixedPoint, InterpolatedReadsStayInsideTheTable) {
  const int16_t table[4] = {0, 1000, 2000, 3000};
  // Two index bits address all four entries; the last blends with itself.
  EXPECT_EQ(dsp::InterpolatePhase(table, 4, 0x40000000u, 2), 1000);
  EXPECT_EQ(dsp::InterpolatePhase(table, 4, 0x60000000u, 2), 1500);
  EXPECT_EQ(dsp::InterpolatePhase(table, 4, 0xFFFFFFFFu, 2), 3000);
  const float values[3] = {0.0f, 1.0f, 4.0f};
  EXPECT_EQ(dsp::InterpolateClamped(values, 3, 1.5f), 2.5f);
  EXPECT_EQ(dsp::InterpolateClamped(values, 3, 2.0f), 4.0f);
  EXPECT_EQ(dsp::InterpolateClamped(values, 3, 9.0f), 4.0f);
  EXPECT_EQ(dsp::InterpolateClamped(values, 3, kNaN), 0.0f);
}

TEST(Random, FirstWordOfEveryThread) {
  EXPECT_EQ(dsp::LcgStep(33), 33u * 1664525u + 1013904223u);
}

TEST(Random, XorshiftStepsThroughAllThreeShifts) {
  EXPECT_EQ(dsp::XorshiftStep(1u), 270369u);  // 1 ^ 1 << 13, then ^ itself << 5
  // The top bit leaves through the left shifts and comes back through >> 17.
  EXPECT_EQ(dsp::XorshiftStep(0x80000000u), 0x80084000u);
  EXPECT_EQ(dsp::XorshiftStep(0u), 0u);
}

// Up to 24 bits are exact and stay below 1; a whole word rounds and may reach it.
TEST(Random, WordsToFloats) {
  EXPECT_EQ(dsp::WordToUnit<24>(0xFFFFFFFFu), 1.0f - 0x1p-24f);
  EXPECT_EQ(dsp::WordToUnit<24>(0x000000FFu), 0.0f);
  EXPECT_EQ(dsp::WordToUnit<24>(0x80000000u), 0.5f);
  EXPECT_EQ(dsp::WordToUnit<32>(0xFFFFFFFFu), 1.0f);
  EXPECT_EQ(dsp::WordToUnit<32>(1u), 0x1p-32f);
  EXPECT_EQ(dsp::WordToBipolar<24>(0u), -1.0f);
  EXPECT_EQ(dsp::WordToBipolar<24>(0xFFFFFFFFu), 1.0f - 0x1p-23f);
  EXPECT_EQ(dsp::WordToBipolar<32>(0x80000000u), 0.0f);
}

}  // namespace
