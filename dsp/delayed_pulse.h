#pragma once
#include <cstdint>

#include "dsp/fixed_point.h"

namespace dsp {

// A delayed impulse into an exponential decay: a fixed-point drum's exciter,
// envelope or timer, stepped once per sample or sample pair.
struct DelayedPulse {
  int32_t delay = 0;      // steps from the trigger to the impulse
  int32_t decay = 4093;   // per-step factor in 1/4096
  int32_t counter = 0;    // steps still to wait; 0 when idle
  int32_t level = 0;      // never negative
  int32_t amplitude = 0;  // what the impulse adds to the level; its sign is the pulse's polarity

  // The level is kept: a retrigger adds to what is left.
  void Trigger(int32_t a) {
    counter = delay + 1;
    amplitude = a;
  }
  // Read before a step: the impulse has not fired yet, or is more than this
  // step away.
  bool Pending() const { return counter != 0; }
  bool Waiting() const { return counter >= 2; }

  int32_t Step() {
    // 64-bit product: fast retriggers stack the level past 2^20, where a
    // 32-bit product would wrap into a click.
    level = Saturate32(int64_t{level} * decay >> 12);
    if (counter > 0 && --counter == 0) {
      level = Saturate32(int64_t{level} + (amplitude < 0 ? -int64_t{amplitude} : amplitude));
    }
    return amplitude < 0 ? -level : level;
  }
};

}  // namespace dsp
