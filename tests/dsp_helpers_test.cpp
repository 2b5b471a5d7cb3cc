#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "dsp/clamp.h"
#include "dsp/fixed_point.h"
#include "dsp/hermite.h"
#include "dsp/random.h"
#include "dsp/semitones.h"
#include "dsp/table_math.h"
#include "dsp/tan_pi.h"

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
  EXPECT_EQ(dsp::FloatToShort(kNaN), 0);
  EXPECT_EQ(dsp::FloatToShort(2.0f), 32767);
  EXPECT_EQ(dsp::FloatToShort(-2.0f), -32767);
  EXPECT_EQ(dsp::FloatToShort(0.5f), 16383);
  // End points a whole range apart with the largest fraction.
  EXPECT_EQ(dsp::Mix16(-32768, 32767, 65535), 32766);
  EXPECT_EQ(dsp::Mix16(32767, -32768, 65535), -32768);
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

TEST(Hermite, PassesThroughItsMiddlePointsAndFollowsCurves) {
  EXPECT_FLOAT_EQ(dsp::Hermite(5.0f, 1.0f, 2.0f, 9.0f, 0.0f), 1.0f);
  EXPECT_FLOAT_EQ(dsp::Hermite(5.0f, 1.0f, 2.0f, 9.0f, 1.0f), 2.0f);
  // Samples of a parabola give exact slopes, so the read is the parabola.
  for (float t = 0.0f; t <= 1.0f; t += 0.125f)
    EXPECT_FLOAT_EQ(dsp::Hermite(4.0f, 1.0f, 0.0f, 1.0f, t), (1.0f - t) * (1.0f - t)) << t;
  // A sine of 16 samples a cycle read between its samples: a linear read
  // would be off by up to 0.019.
  const auto sine = [](double n) { return std::sin(2.0 * std::numbers::pi * n / 16.0); };
  double worst = 0.0;
  for (double p = 10.0; p < 42.0; p += 0.0625 + 1e-3) {
    const int i = static_cast<int>(p);
    const auto at = [&](int k) { return static_cast<float>(sine(k)); };
    const float y = dsp::Hermite(at(i - 1), at(i), at(i + 1), at(i + 2), static_cast<float>(p - i));
    worst = std::fmax(worst, std::fabs(y - sine(p)));
  }
  EXPECT_LT(worst, 0.0015);
}

TEST(TanPi, CloseToTanBelowItsRangeAndRisingToTheTop) {
  struct Case {
    const char* name;
    float (*tan_pi)(float);
    float close_below;  // cycles per sample
    double tolerance;   // relative
  };
  const Case cases[] = {
      {"3", dsp::TanPi3, 0.16f, 3e-3},
      {"3 scaled", [](float f) { return dsp::TanPi3Scaled(f / 0.3f, 0.3f); }, 0.16f, 3e-3},
      {"5", dsp::TanPi5, 0.23f, 1e-3},
      {"5 expanded", dsp::TanPi5Expanded, 0.23f, 1e-3},
      {"5 stepwise", dsp::TanPi5Stepwise, 0.23f, 1e-3},
      {"11", dsp::TanPi11, 0.25f, 2.5e-3},
  };
  for (const Case& c : cases) {
    float previous = 0.0f;
    for (float f = 0.001f; f < 0.5f; f += 0.001f) {
      const float g = c.tan_pi(f);
      if (f < c.close_below) {
        EXPECT_NEAR(g / std::tan(std::numbers::pi * f), 1.0, c.tolerance) << c.name << " " << f;
      }
      // A cutoff swept upwards never turns the filter back down.
      EXPECT_GT(g, previous) << c.name << " " << f;
      previous = g;
    }
  }
}

TEST(Random, FirstWordOfEveryThread) {
  EXPECT_EQ(dsp::LcgStep(33), 33u * 1664525u + 1013904223u);
}

}  // namespace
