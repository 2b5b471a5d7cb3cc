#pragma once
#include <cstddef>

#include "dsp/svf.h"

namespace vornel {

// A band-limited pulse train through five resonant formants, addressed by
// vowel and voice type; a restart drops it an octave for a short transient.
class PulseFormantSynth {
 public:
  void Render(bool restart, float* excitation, float* out, size_t n, float f0, float vowel, float voice);

 private:
  float phase_ = 0.5f;
  float next_sample_ = 0.0f;
  float lp_ = 1.0f;
  float previous_sample_ = 0.0f;
  float frequency_ = 0.001f;
  int transient_ = 0;
  dsp::Svf<> formants_[5];
  dsp::Svf<> excitation_filter_{0.0524135f, 2.0f, 0.902874f};  // fixed
};

}  // namespace vornel
