#pragma once
#include <cstddef>

#include "fendra/tables.h"

namespace fendra {

// Two all-pass chains whose outputs stay 90 degrees apart over the audio
// band: chain A lags chain B.
class HilbertTransformer {
 public:
  void Init();
  void Process(float x, float* a, float* b);

 private:
  struct Section {
    float previous_input, previous_output, coefficient;
  };
  Section sections_[kHilbertSections];
};

// An oscillator with in-phase and quadrature outputs, morphing from a sine
// pair to richer wave pairs.
class QuadratureOscillator {
 public:
  void Init(float sample_rate);
  // Frequency in Hz (negative runs backwards); n <= kMaxBlock.
  void Render(float morph, float frequency, float* in_phase, float* quadrature, size_t n);

 private:
  float sample_period_;
  float phase_;
  float increment_;
  float morph_;
};

}  // namespace fendra
