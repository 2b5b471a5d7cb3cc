#pragma once
#include <cstddef>

#include "dsp/svf.h"

namespace kalvo {

// A burst of noise through a short comb and a low-pass: the pluck that
// excites the strings.
class Plucker {
 public:
  void Clear();
  // L is the burst length in samples; the comb takes L halved until it fits.
  void Pluck(float length, float feedback, float cutoff);
  // Overwrites n samples of out.
  void Process(float* out, size_t n);

 private:
  static constexpr int kCombSize = 256;

  float comb_[kCombSize] = {};
  int write_ = 0;
  int burst_ = 0;
  float delay_ = 0.0f;
  float feedback_ = 0.0f;
  dsp::Svf<> low_pass_;
};

}  // namespace kalvo
