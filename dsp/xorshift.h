#pragma once
#include <cstdint>

namespace dsp {

// The 13, 17, 5 xorshift step, for generators that keep a word of their own
// so that their sequence does not depend on what else draws. A word of 0
// stays 0.
constexpr uint32_t XorshiftStep(uint32_t x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

}  // namespace dsp
