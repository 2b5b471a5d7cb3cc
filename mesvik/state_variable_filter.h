#pragma once

#include "dsp/tan_pi.h"

namespace mesvik {

// Two-integrator state-variable filter; coefficients from a normalised
// frequency (cycles per sample) through a polynomial instead of tan().
class StateVariableFilter {
 public:
  void Reset() {
    g_ = 0.031427508f;
    r_ = 0.01f;
    h_ = 0.99869967f;
    s1_ = s2_ = 0.0f;
  }
  void Set(float f, float r) {
    g_ = dsp::TanPi5Stepwise(f);
    r_ = r;
    h_ = 1.0f / (1.0f + g_ * (g_ + r_));
  }
  void CopyCoefficients(const StateVariableFilter& other) {
    g_ = other.g_;
    r_ = other.r_;
    h_ = other.h_;
  }
  // Runs `count` samples spaced `stride` floats apart in place.
  template <bool kLowPass>
  void Process(float* x, int count, int stride) {
    for (int n = 0; n < count; ++n, x += stride) {
      const float hp = (*x - (g_ + r_) * s1_ - s2_) * h_;
      const float bp = g_ * hp + s1_;
      s1_ = g_ * hp + bp;
      const float lp = g_ * bp + s2_;
      s2_ = g_ * bp + lp;
      *x = kLowPass ? lp : hp;
    }
  }

 private:
  float g_ = 0.031427508f;
  float r_ = 0.01f;
  float h_ = 0.99869967f;
  float s1_ = 0.0f;
  float s2_ = 0.0f;
};

}  // namespace mesvik
