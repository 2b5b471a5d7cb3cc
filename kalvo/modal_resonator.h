#pragma once
#include <cstddef>

namespace kalvo {

// A bank of up to 64 band-pass modes on stretched harmonics of one
// frequency: even modes feed the main output, odd modes the auxiliary one.
class ModalResonator {
 public:
  static constexpr int kMaxModes = 64;

  void Init();
  // Overwrites n samples of out and aux.
  void Process(const float* in, float* out, float* aux, size_t n);

  // Written by the owner before each call.
  int resolution = kMaxModes;  // modes to keep
  float frequency = 0.0f;      // cycles per sample
  float structure = 0.0f;      // stiffness and quality fall-off
  float brightness = 0.0f;     // quality of the upper modes
  float position = 0.0f;       // amplitude pattern
  float damping = 0.0f;        // overall quality

 private:
  int ComputeFilters();

  float previous_position_ = 0.0f;
  struct Mode {
    float g, r, h, s1, s2;
  };
  Mode modes_[kMaxModes] = {};
};

}  // namespace kalvo
