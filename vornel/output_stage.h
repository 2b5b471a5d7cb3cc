#pragma once
#include <cstddef>
#include <cstdint>

#include "dsp/svf.h"

namespace vornel {

// One output channel of the voice: an optional peak limiter, the low-pass
// gate, and conversion to 16 bits. The values it writes are the negated
// signal offset by one; the host scales them by a negative factor.
class OutputStage {
 public:
  static constexpr float kFullScale = 32767.0f;

  // `in` may be overwritten. A negative gain limits with its magnitude.
  void Process(bool bypass_gate, float* in, int16_t* out, size_t size, size_t stride, float gain,
               float gate_gain, float gate_frequency, float gate_hf);
  void ResetLimiter() { limiter_level_ = 0.5f; }
  // Where an input level sits in the values the last Process wrote, at its
  // end: through the gate's gain, its filter having settled. A limited
  // channel (gain below 0) bends levels and passes none.
  float Passed(bool bypass_gate, float gain, float level) const {
    return gain > 0.0f ? -kFullScale * gain * (bypass_gate ? 1.0f : ramped_gain_) * level : 0.0f;
  }

 private:
  float limiter_level_ = 0.5f;
  float ramped_gain_ = 0.0f;
  dsp::Svf<> gate_;
};

}  // namespace vornel
