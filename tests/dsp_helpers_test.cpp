#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <vector>

#include "dsp/clamp.h"
#include "dsp/fixed_point.h"
#include "dsp/float_to_short.h"
#include "dsp/hermite.h"
#include "dsp/random.h"
#include "dsp/semitones.h"
#include "dsp/svf.h"
#include "dsp/table_math.h"
#include "dsp/tan_pi.h"
#include "dsp/xorshift.h"
#include "support/signal.h"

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
  // Samples stay symmetric, so negating one never overflows.
  EXPECT_EQ(dsp::ClampSample(int64_t{-1} << 40), -32767);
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
      {"5", dsp::TanPi5, 0.23f, 1e-3},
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

constexpr double kRate = 48000.0;

// One second of a sine through `step`, and the gain in dB over the settled
// second half.
double SineGainDb(const std::function<float(float)>& step, double hz) {
  std::vector<float> y(static_cast<size_t>(kRate));
  for (size_t i = 0; i < y.size(); ++i)
    y[i] = step(static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / kRate)));
  return talv::testing::Db(talv::testing::AmplitudeAt(y, kRate, y.size() / 2, y.size() / 2, hz));
}

TEST(Svf, EveryFormPassesAndStopsWhereItShould) {
  constexpr double kCutoff = 1000.0;
  constexpr float kButterworth = 1.4142135f;  // r = 1/Q
  constexpr float kQ4 = 0.25f;
  using Step = float (*)(dsp::Svf<>&, float);
  const Step lp = [](dsp::Svf<>& f, float x) { return f.Process(x).lp; };
  const Step bp = [](dsp::Svf<>& f, float x) { return f.Process(x).bp; };
  const Step hp = [](dsp::Svf<>& f, float x) { return f.Process(x).hp; };
  struct Case {
    const char* name;
    Step step;
    float r;
    double hz;
    double db;  // expected gain
  };
  // Two poles: 12 dB an octave beyond the cutoff, -3 dB at it when r = sqrt 2;
  // the band-pass peaks at 1/r and falls 6 dB an octave on either side.
  const Case cases[] = {
      {"lp below", lp, kButterworth, kCutoff / 8.0, 0.0},
      {"lp at", lp, kButterworth, kCutoff, -3.0},
      {"lp above", lp, kButterworth, kCutoff * 4.0, -24.5},
      {"hp below", hp, kButterworth, kCutoff / 4.0, -24.0},
      {"hp at", hp, kButterworth, kCutoff, -3.0},
      {"hp above", hp, kButterworth, kCutoff * 8.0, 0.0},
      {"bp at", bp, kQ4, kCutoff, 12.0},
      {"bp two octaves off", bp, kQ4, kCutoff * 4.0, -11.6},
  };
  for (const Case& c : cases) {
    dsp::Svf<> filter(dsp::TanPi11(static_cast<float>(kCutoff / kRate)), c.r);
    const double db = SineGainDb([&](float x) { return c.step(filter, x); }, c.hz);
    EXPECT_NEAR(db, c.db, 0.3) << c.name;
  }
}

TEST(Svf, ChannelsShareTheTuningButNotTheirState) {
  const float g = dsp::TanPi5(0.05f);
  dsp::Svf<2> pair(g, 0.1f);
  dsp::Svf<> mono(g, 0.1f);
  const std::vector<float> noise = talv::testing::WhiteNoise(4800, 0.5f);
  // Channel 0 filters as a filter of its own; channel 1, fed silence, stays
  // silent meanwhile.
  for (float x : noise) {
    EXPECT_EQ(pair.Process(x, 0).bp, mono.Process(x).bp);
    EXPECT_EQ(pair.Process(0.0f, 1).bp, 0.0f);
  }
  for (float x : noise) pair.Process(x, 1);
  EXPECT_NE(pair.Process(0.0f, 1).bp, 0.0f);
  pair.Reset();
  for (int channel = 0; channel < 2; ++channel) EXPECT_EQ(pair.Process(0.0f, channel).bp, 0.0f);
}

TEST(Svf, StableAtTheTopOfTheBandAndUnderFastSweeps) {
  const std::vector<float> noise = talv::testing::WhiteNoise(48000, 1.0f);
  struct Case {
    const char* name;
    float low, high;  // cutoff swept between, cycles per sample
    float r;
  };
  const Case cases[] = {
      {"held near half the rate, Q 500", 0.499f, 0.499f, 0.002f},
      {"swept every sample, Q 100", 0.0005f, 0.49f, 0.01f},
  };
  for (const Case& c : cases) {
    dsp::Svf<> filter;
    std::vector<float> y(noise.size());
    for (size_t i = 0; i < noise.size(); ++i) {
      const float t = static_cast<float>(i % 480) / 480.0f;
      filter.Set(dsp::TanPi11(c.low + (c.high - c.low) * t), c.r);
      y[i] = filter.Process(noise[i]).lp;
    }
    EXPECT_TRUE(talv::testing::AllFinite(y)) << c.name;
    EXPECT_LT(talv::testing::PeakDb(y), 80.0) << c.name;
  }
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
