#pragma once
#include <cstddef>
#include <cstdint>

#include "dsp/monotone_curve.h"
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

// A point a table's curve must pass through.
struct Knot {
  double x, y;
};

// A smooth monotone curve through positive knots, interpolated in the log of
// y, so it neither overshoots nor bends back between the knots.
template <size_t N>
constexpr double MonotoneLogCurve(const Knot (&knots)[N], double x) {
  dsp::MonotoneCurve<N> log_curve{};
  for (size_t i = 0; i < N; ++i) {
    log_curve.x[i] = knots[i].x;
    log_curve.y[i] = tm::Log(knots[i].y);
  }
  return tm::Exp(log_curve(x));
}

}  // namespace tesmar::build
