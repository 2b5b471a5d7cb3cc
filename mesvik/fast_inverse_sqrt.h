#pragma once
#include <bit>
#include <cstdint>

#include "mesvik/float4.h"

namespace mesvik {

// 1 / sqrt(x) by the bit-level estimate and one Newton step.
inline float FastInverseSqrt(float x) {
  const float y = std::bit_cast<float>(0x5F3759DFu - (std::bit_cast<uint32_t>(x) >> 1));
  return y * (1.5f - 0.5f * x * y * y);
}

// The same lane by lane.
inline Float4 FastInverseSqrt(Float4 x) {
  using UInt4 = uint32_t __attribute__((vector_size(16)));
  const Float4 y = std::bit_cast<Float4>(0x5F3759DFu - (std::bit_cast<UInt4>(x) >> 1));
  return y * (1.5f - 0.5f * x * y * y);
}

}  // namespace mesvik
