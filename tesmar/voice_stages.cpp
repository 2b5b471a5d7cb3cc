/*
 * Supplies a slow random pitch drift, a waveshaping blend and a sample-rate and bit-depth reducer.
 * The drift and the reducer keep state between calls, so each needs Init first; the blend is
 * stateless and works in place.
 */
#include "tesmar/voice_stages.h"

#include <cmath>

#include "dsp/random.h"
#include "tesmar/tables.h"

namespace tesmar {

void PitchDrift::Init() {
  random_ = sum_ = 0;
  target_ = value_ = 0;
}

void PitchDrift::Step(uint32_t random_word) {
  // With evenly spread words this is true about once in 65536 steps; between hits value_ creeps
  // towards the old target.
  if ((random_word & 0xFFFF) == 0) {
    random_ = dsp::LcgStep(random_);
    const uint32_t high = random_ >> 16;
    sum_ += high * high;
    target_ = kSineWave[sum_ >> 24] * 256;
  }
  value_ += (target_ - value_) >> 16;
}

void ApplySignature(int32_t amount, int16_t* samples, size_t n) {
  // An amount of 0 leaves the samples bit-exact, which the blend's rounding would not.
  if (amount == 0) return;
  for (size_t i = 0; i < n; ++i) {
    const int32_t x = samples[i];
    const int32_t a = kSignatureShaper[(x + 32768) >> 8];
    const int32_t b = kSignatureShaper[((x + 32768) >> 8) + 1];
    const auto shaped = static_cast<int16_t>(a + (((b - a) * (x & 255)) >> 8));
    samples[i] = static_cast<int16_t>((int64_t{x} * (65535 - amount) + int64_t{shaped} * amount) >> 16);
  }
}

void Crusher::Init() { held_ = phase_ = 0.0f; }

void Crusher::Process(const int16_t* in, float* out, size_t n, float bits, float hold_step) {
  const float steps = std::exp2(bits + 1.0f);
  const bool quantise = bits + 2.0f < 15.9f;
  for (size_t i = 0; i < n; ++i) {
    phase_ += hold_step;
    // Only one whole unit is taken off, so hold_step should not exceed 1; 0.25 holds each sample
    // for four outputs.
    if (phase_ >= 1.0f) {
      phase_ -= 1.0f;
      const float x = static_cast<float>(in[i]) / 32768.0f;
      held_ = quantise ? std::floor(x * steps + 0.5f) / steps : x;
    }
    out[i] = held_;
  }
}

}  // namespace tesmar
