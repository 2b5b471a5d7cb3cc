#pragma once
#include <cstddef>
#include <cstdint>

namespace vornel {

// Each pitch period built from three sine formant oscillators that restart
// at every pulse, addressed by a phoneme table; a restart plays one of the
// transient phonemes before the vowel scan returns.
class PhonemeFormantSynth {
 public:
  void Render(bool restart, float* excitation, float* out, size_t n, float f0, float vowel, float voice);

 private:
  float phase_ = 0.0f;
  float frequency_ = 0.0f;
  float pending_ = 0.0f;
  float lp_ = 0.0f;
  uint32_t formant_phase_[3] = {};
  int transient_ = 0;
  float transient_phoneme_ = 0.0f;
};

}  // namespace vornel
