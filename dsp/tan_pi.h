#pragma once

// tan(pi f) for filter coefficients, f in cycles per sample: odd polynomials
// of rising order, each close to tan up to a higher f (within 0.3% below
// 0.15, 0.23 and 0.25 in turn) and all falling short of it towards 0.5.
namespace dsp {

inline float TanPi3(float f) { return f * (3.1415927f + 11.583945f * f * f); }

inline float TanPi5(float f) {
  const float f2 = f * f;
  return f * (3.1415927f + f2 * (10.108047f + 55.787388f * f2));
}

inline float TanPi11(float f) {
  const float f2 = f * f;
  return f * (3.1415927f +
              f2 * (10.335366f + f2 * (40.820698f + f2 * (161.2053f + f2 * (86.462036f + f2 * 2799.8835f)))));
}

}  // namespace dsp
