#pragma once
#include <cstddef>

// A monotone cubic through given points (Fritsch-Carlson tangents): it never
// overshoots between them, so a curve described by a few values keeps the
// rise or fall the description gives. For building constant tables.
namespace dsp {

template <size_t N>
struct MonotoneCurve {
  double x[N];
  double y[N];

  constexpr double operator()(double at) const {
    if (at <= x[0]) return y[0];
    if (at >= x[N - 1]) return y[N - 1];
    size_t i = 0;
    while (at > x[i + 1]) ++i;
    const double h = x[i + 1] - x[i];
    const double u = (at - x[i]) / h;
    const double u2 = u * u, u3 = u2 * u;
    return (2 * u3 - 3 * u2 + 1) * y[i] + (u3 - 2 * u2 + u) * h * Tangent(i) +
           (-2 * u3 + 3 * u2) * y[i + 1] + (u3 - u2) * h * Tangent(i + 1);
  }

 private:
  constexpr double Secant(size_t i) const { return (y[i + 1] - y[i]) / (x[i + 1] - x[i]); }
  constexpr double Tangent(size_t i) const {
    if (i == 0) return Secant(0);
    if (i == N - 1) return Secant(N - 2);
    const double a = Secant(i - 1), b = Secant(i);
    if (a * b <= 0.0) return 0.0;
    // The weighted harmonic mean keeps each segment monotone.
    const double w1 = 2 * (x[i + 1] - x[i]) + (x[i] - x[i - 1]);
    const double w2 = (x[i + 1] - x[i]) + 2 * (x[i] - x[i - 1]);
    return (w1 + w2) / (w1 / a + w2 / b);
  }
};

}  // namespace dsp
