#pragma once
#include "dsp/frames.h"

namespace dsp {

// A mono sample or a stereo frame, multiplied and accumulated alike.
inline void AddProduct(float& sum, float h, float x) { sum += h * x; }
inline void AddProduct(FloatFrame& sum, float h, const FloatFrame& x) {
  sum.l += h * x.l;
  sum.r += h * x.r;
}
inline float Scaled(float gain, float x) { return gain * x; }
inline FloatFrame Scaled(float gain, const FloatFrame& x) { return {gain * x.l, gain * x.r}; }

// One output of a FIR filter: the sum over k < count of h[kTapStride k]
// times x[kInputStride k], where x[0] is the newest input and
// x[kInputStride] the one before. Accumulated from zero, newest first: every
// resampler in the tree adds in this order, and any other would change the
// output's bits.
template <int kTapStride, int kInputStride, class Frame>
Frame FirSum(const float* h, const Frame* x, int count) {
  Frame sum{};
  for (int k = 0; k < count; ++k) AddProduct(sum, h[kTapStride * k], x[kInputStride * k]);
  return sum;
}

}  // namespace dsp
