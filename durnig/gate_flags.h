#pragma once
#include <cstdint>

namespace durnig {

// Gate flags of the exciters and envelopes, one byte per block.
inline constexpr uint8_t kGateRising = 1;
inline constexpr uint8_t kGateFalling = 2;
inline constexpr uint8_t kGateHigh = 4;

inline uint8_t BlockGateFlags(bool gate, bool previous_gate) {
  if (gate) return previous_gate ? kGateHigh : kGateHigh | kGateRising;
  return previous_gate ? kGateFalling : 0;
}

}  // namespace durnig
