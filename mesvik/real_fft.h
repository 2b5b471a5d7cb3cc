#pragma once

namespace mesvik {

// Real FFT of N = 2^L points (8 <= N <= 4096), radix 2 in time on real data.
// Spectrum layout: s[k] = sum x[n] cos(2 pi k n / N) for k = 0 .. N/2, and
// s[N/2 + k] = sum x[n] sin(2 pi k n / N) for k = 1 .. N/2 - 1. Unscaled:
// Inverse(Forward(x)) = N x. Both use their input as working memory.
// Twiddles come from rotating a phasor by nine seeds, not from a table.
class RealFft {
 public:
  void Forward(float* x, float* y, int log2_size);
  void Inverse(float* s, float* y, int log2_size);
};

}  // namespace mesvik
