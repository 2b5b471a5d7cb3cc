#pragma once

// tan(pi f) for filter coefficients, f in cycles per sample: odd polynomials
// of rising order, each close to tan up to a higher f (within 0.3% below
// 0.15, 0.23 and 0.25 in turn) and all falling short of it towards 0.5. The
// variants sum the same polynomial in another order, which rounds
// differently; each filter keeps the order it was voiced with.
namespace dsp {

inline float TanPi3(float f) { return f * (3.1415927f + 11.583945f * f * f); }

// TanPi3(scale f) with the scale folded into the cubic term's coefficient.
inline float TanPi3Scaled(float f, float scale) {
  return scale * f * (3.1415927f + 11.583945f * scale * scale * f * f);
}

inline float TanPi5(float f) {
  const float f2 = f * f;
  return f * (3.1415927f + f2 * (10.108047f + 55.787388f * f2));
}

// TanPi5 as a sum of its terms rather than nested.
inline float TanPi5Expanded(float f) {
  const float f2 = f * f;
  return f * (3.1415927f + 10.108047f * f2 + 55.787388f * f2 * f2);
}

// TanPi5 with its top term multiplied by f twice rather than by f^2.
inline float TanPi5Stepwise(float f) { return f * (3.1415927f + f * f * (10.108047f + 55.787388f * f * f)); }

inline float TanPi11(float f) {
  const float f2 = f * f;
  return f * (3.1415927f +
              f2 * (10.335366f + f2 * (40.820698f + f2 * (161.2053f + f2 * (86.462036f + f2 * 2799.8835f)))));
}

}  // namespace dsp
