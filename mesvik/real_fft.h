#pragma once

namespace mesvik {

// Real FFT of N = 2^L points (8 <= N <= 4096), radix 2 in time on real data.
// Spectrum layout: s[k] = sum x[n] cos(2 pi k n / N) for k = 0 .. N/2, and
// s[N/2 + k] = sum x[n] sin(2 pi k n / N) for k = 1 .. N/2 - 1. Unscaled:
// Inverse(Forward(x)) = N x. Both use their input as working memory.
// Twiddles come from rotating a phasor by nine seeds (at compile time).
//
// Each transform is also a sequence of L passes that can run a range of
// their items at a time, so that one transform spreads over several calls:
// run the passes in order, each pass's items in order and each once. It
// keeps no state: any number of transforms may be in progress.
class RealFft {
 public:
  static void Forward(float* x, float* y, int log2_size);
  static void Inverse(float* s, float* y, int log2_size);

  static int Passes(int log2_size) { return log2_size; }
  static int ForwardPassItems(int pass, int log2_size);
  static int InversePassItems(int pass, int log2_size);
  // Rough time of one item of a pass, in the units of the spectral
  // transform's stage costs.
  static int ForwardPassCost(int pass, int log2_size);
  static int InversePassCost(int pass, int log2_size);
  static void ForwardPass(int pass, float* x, float* y, int log2_size, int begin, int end);
  static void InversePass(int pass, float* s, float* y, int log2_size, int begin, int end);
};

}  // namespace mesvik
