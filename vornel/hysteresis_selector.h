#pragma once
#include <cstdint>

#include "dsp/clamp.h"

namespace vornel {

// Turns a continuous control into a stable index: it moves up only when the
// control passes the midpoint between two indices by `hysteresis`, and down
// only when it falls the same distance below it.
struct HysteresisSelector {
  int32_t steps;
  float hysteresis;
  float scale;
  float offset;
  int32_t index = 0;

  int32_t Process(float value, int32_t base = 0) {
    const float x = value * scale + offset + static_cast<float>(base);
    const float h = x > static_cast<float>(index) ? -hysteresis : hysteresis;
    index = dsp::TruncClamp(x + 0.5f + h, 0, steps - 1);
    return index;
  }
};

}  // namespace vornel
