#pragma once
#include <cstddef>
#include <cstdint>

#include "dsp/table_math.h"

// Compile-time helpers for building the module's tables.
namespace tesmar::build {

namespace tm = dsp::table_math;

constexpr double NoteHz(double note) { return 440.0 * tm::Exp2((note - 69.0) / 12.0); }

constexpr int64_t Floor(double x) {
  const auto t = static_cast<int64_t>(x);
  return static_cast<double>(t) > x ? t - 1 : t;
}
constexpr int64_t Round(double x) { return Floor(x + 0.5); }

// Arctangent of x >= 0: the argument is halved twice before the series.
constexpr double Atan(double x) {
  if (x > 1.0) return 0.5 * tm::kPi - Atan(1.0 / x);
  for (int i = 0; i < 2; ++i) x /= 1.0 + tm::Sqrt(1.0 + x * x);
  double sum = 0.0, power = x;
  for (int k = 0; k < 40; ++k, power *= -x * x) sum += power / (2 * k + 1);
  return 4.0 * sum;
}

// A point a table's curve must pass through.
struct Knot {
  double x, y;
};

// A smooth monotone curve through positive knots, interpolated in the log of
// y with shape-preserving Hermite slopes, so it neither overshoots nor bends
// back between the knots.
template <size_t N>
constexpr double MonotoneLogCurve(const Knot (&knots)[N], double x) {
  static_assert(N >= 2);
  double h[N - 1] = {};
  double d[N - 1] = {};
  for (size_t i = 0; i + 1 < N; ++i) {
    h[i] = knots[i + 1].x - knots[i].x;
    d[i] = (tm::Log(knots[i + 1].y) - tm::Log(knots[i].y)) / h[i];
  }
  double m[N] = {};
  m[0] = d[0];
  m[N - 1] = d[N - 2];
  for (size_t i = 1; i + 1 < N; ++i) {
    if (d[i - 1] * d[i] <= 0.0) continue;
    const double w1 = 2.0 * h[i] + h[i - 1];
    const double w2 = h[i] + 2.0 * h[i - 1];
    m[i] = (w1 + w2) / (w1 / d[i - 1] + w2 / d[i]);
  }
  size_t i = 0;
  while (i + 2 < N && x > knots[i + 1].x) ++i;
  const double t = (x - knots[i].x) / h[i];
  const double t2 = t * t;
  const double t3 = t2 * t;
  const double y0 = tm::Log(knots[i].y);
  const double y1 = tm::Log(knots[i + 1].y);
  const double log_y = (2 * t3 - 3 * t2 + 1) * y0 + (t3 - 2 * t2 + t) * h[i] * m[i] +
                       (-2 * t3 + 3 * t2) * y1 + (t3 - t2) * h[i] * m[i + 1];
  return tm::Exp(log_y);
}

}  // namespace tesmar::build
