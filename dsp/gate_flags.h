#pragma once
#include <cstdint>

namespace dsp {

// One byte per sample beside an audio block: the sum of the flags below.
using GateFlags = uint8_t;

constexpr GateFlags kGateLow = 0;
constexpr GateFlags kGateHigh = 1;
constexpr GateFlags kGateRising = 2;
constexpr GateFlags kGateFalling = 4;

// The byte for a sample whose gate is `high`, after a sample whose byte was
// `previous`. Writers carry `previous` over from the last block, so a run
// split across blocks gets the same bytes as one that is not.
inline GateFlags NextGateFlags(GateFlags previous, bool high) {
  const bool was_high = (previous & kGateHigh) != 0;
  if (high) return was_high ? kGateHigh : static_cast<GateFlags>(kGateHigh | kGateRising);
  return was_high ? kGateFalling : kGateLow;
}

}  // namespace dsp
