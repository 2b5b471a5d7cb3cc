#pragma once
#include <cstdint>

namespace dsp {

// Interleaved stereo frames, the block formats that modules and their hosts
// exchange.
struct ShortFrame {
  int16_t l;
  int16_t r;
};

struct FloatFrame {
  float l;
  float r;
};

static_assert(sizeof(ShortFrame) == 4 && sizeof(FloatFrame) == 8);

}  // namespace dsp
