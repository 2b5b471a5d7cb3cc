#pragma once
#include <cstdint>

namespace talv {

// One of a voice's four LFOs, as the project stores it.
struct LfoSettings {
  uint8_t shape = 0;
  uint8_t sync = 0;
  uint8_t retrigger = 0;
  int16_t target = -1;
  float rate = 0.35f;
  float depth = 0.0f;
  float phase = 0.0f;
};

}  // namespace talv
