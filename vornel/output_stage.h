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
  // `in` may be overwritten. A negative gain limits with its magnitude.
  void Process(bool bypass_gate, float* in, int16_t* out, size_t size, size_t stride, float gain,
               float gate_gain, float gate_frequency, float gate_hf);
  void ResetLimiter() { limiter_level_ = 0.5f; }

 private:
  float limiter_level_ = 0.5f;
  float ramped_gain_ = 0.0f;
  dsp::Svf<> gate_;
};

}  // namespace vornel
