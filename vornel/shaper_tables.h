#pragma once
#include <array>
#include <cstdint>

#include "dsp/table_math.h"

namespace vornel {

inline constexpr int kShaperCurveCount = 5;
inline constexpr int kShaperCurveSize = 257;  // x = (i - 128) / 128
inline constexpr int kFoldTableSize = 516;    // u = (i - 256) / 256

namespace shaper_detail {

using dsp::table_math::kPi;

// Full scale of the curves: entry = round(32767 y).
constexpr double kScale = 32767.0;

// The curve's value at 1/8 as a fraction of full scale.
constexpr double EighthValue(int entry) { return entry / kScale; }

// Flat around 1/2, steep at 0 and 1, through (1/8, y8): a staircase step
// whose steepness sets how hard small inputs are pushed up.
constexpr double Staircase(double x, double y8) {
  const double exponent = dsp::table_math::Log(1.0 - 2.0 * y8) / dsp::table_math::Log(0.75);
  const double u = 2.0 * x - 1.0;
  const double m = u < 0 ? -u : u;
  const double power = m > 0 ? dsp::table_math::Exp(exponent * dsp::table_math::Log(m)) : 0.0;
  return 0.5 + 0.5 * (u < 0 ? -power : power);
}

// A monotone cubic through the points (x ascending), flat at extrema.
template <int N>
constexpr double MonotoneCubic(const double (&xs)[N], const double (&ys)[N], double x) {
  double d[N - 1] = {};
  for (int k = 0; k + 1 < N; ++k) d[k] = (ys[k + 1] - ys[k]) / (xs[k + 1] - xs[k]);
  double m[N] = {};
  m[0] = d[0];
  m[N - 1] = d[N - 2];
  for (int k = 1; k + 1 < N; ++k)
    m[k] = d[k - 1] * d[k] <= 0 ? 0.0 : 2.0 / (1.0 / d[k - 1] + 1.0 / d[k]);
  int k = 0;
  while (k + 2 < N && x > xs[k + 1]) ++k;
  const double h = xs[k + 1] - xs[k];
  const double t = (x - xs[k]) / h;
  const double t2 = t * t, t3 = t2 * t;
  return (2 * t3 - 3 * t2 + 1) * ys[k] + (t3 - 2 * t2 + t) * h * m[k] + (-2 * t3 + 3 * t2) * ys[k + 1] +
         (t3 - t2) * h * m[k + 1];
}

// Rises slowly, peaks at 5/8 and returns to 0 at 1.
constexpr double RiseAndReturn(double x) {
  const double xs[] = {-1.0, -0.875, -0.625, -0.5, -0.125, 0.0, 0.125, 0.5, 0.625, 0.875, 1.0};
  const double a = 2454 / kScale, b = 24861 / kScale, peak = 28846 / kScale, c = 11327 / kScale;
  const double ys[] = {0.0, -c, -peak, -b, -a, 0.0, a, b, peak, c, 0.0};
  return MonotoneCubic(xs, ys, x);
}

// Curve value for 0 <= x <= 1; the curves are odd.
constexpr double Curve(int curve, double x) {
  switch (curve) {
    case 0: return Staircase(x, EighthValue(13892));
    case 1: return Staircase(x, EighthValue(7538));
    case 2: return x;
    case 3: return RiseAndReturn(x);
    default: return dsp::table_math::Sin(1.5 * kPi * x);  // one and a half swings
  }
}

constexpr int16_t Round(double v) { return static_cast<int16_t>(v < 0 ? -static_cast<int>(-v + 0.5) : static_cast<int>(v + 0.5)); }

}  // namespace shaper_detail

// Waveshaper transfer curves, odd around entry 128: steep centre, softer,
// identity, rise-and-return, one and a half swings.
inline constexpr std::array<std::array<int16_t, kShaperCurveSize>, kShaperCurveCount> kShaperCurves = [] {
  std::array<std::array<int16_t, kShaperCurveSize>, kShaperCurveCount> t{};
  for (int c = 0; c < kShaperCurveCount; ++c) {
    for (int i = 128; i < kShaperCurveSize; ++i) {
      const int16_t v = shaper_detail::Round(shaper_detail::kScale * shaper_detail::Curve(c, (i - 128) / 128.0));
      t[c][i] = v;
      t[c][256 - i] = static_cast<int16_t>(-v);
    }
  }
  return t;
}();

namespace shaper_detail {

// A sine folder: `quarter_turns` quarter periods between the middle and the
// end, so an odd count ends at +1 or -1.
constexpr std::array<float, kFoldTableSize> Folder(int quarter_turns) {
  std::array<float, kFoldTableSize> t{};
  for (int i = 0; i < kFoldTableSize; ++i)
    t[i] = static_cast<float>(dsp::table_math::Sin(0.5 * kPi * quarter_turns * (i - 256) / 256.0));
  return t;
}

}  // namespace shaper_detail

// Wavefolder curves, odd around entry 256: the first from -1 through four
// folds to +1, the second from +1 through three to -1.
inline constexpr std::array<float, kFoldTableSize> kFoldTable = shaper_detail::Folder(9);
inline constexpr std::array<float, kFoldTableSize> kFoldTableAux = shaper_detail::Folder(7);

}  // namespace vornel
