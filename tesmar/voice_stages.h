#pragma once
#include <cstddef>
#include <cstdint>

#include "tesmar/macro_oscillator.h"

// The stages of the voice around its oscillator: a slow pitch drift before
// it, the SIGNATURE waveshaper and the bit depth and sample rate reduction
// after it.
namespace tesmar {

// A slow wander of the pitch, from a generator of its own that moves on only
// when the shared random word has its low 16 bits clear (once in 65536
// blocks on average), so the pitch drifts over tens of seconds.
class PitchDrift {
 public:
  void Init();
  // Once per block, with a fresh word of the shared generator.
  void Step(uint32_t random_word);
  // The pitch offset in 1/128 semitone at depth 0..16; depth 16 moves the
  // pitch by up to about two semitones.
  int32_t Offset(int32_t depth) const { return (value_ * depth) >> 19; }

 private:
  uint32_t random_ = 0;
  uint32_t sum_ = 0;
  int32_t target_ = 0;
  int32_t value_ = 0;
};

// Blends `amount` (0..4095, of 65536) of the SIGNATURE-shaped signal into
// the samples, in place.
void ApplySignature(int32_t amount, int16_t* samples, size_t n);

// Bit depth and sample rate reduction into float samples of full scale 1.
class Crusher {
 public:
  void Init();
  // bits 0..14: 14 passes the samples unquantised, 0 leaves steps of 0.5.
  // hold_step 1/64..1: the fraction of samples taken, the rest holding the
  // last one taken.
  void Process(const int16_t* in, float* out, size_t n, float bits, float hold_step);

 private:
  float held_ = 0.0f;
  float phase_ = 0.0f;
};

}  // namespace tesmar
