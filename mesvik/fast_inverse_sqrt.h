#pragma once
#include <bit>
#include <cstdint>

namespace mesvik {

// 1 / sqrt(x) by the bit-level estimate and one Newton step.
inline float FastInverseSqrt(float x) {
  const float y = std::bit_cast<float>(0x5F3759DFu - (std::bit_cast<uint32_t>(x) >> 1));
  return y * (1.5f - 0.5f * x * y * y);
}

}  // namespace mesvik
