#pragma once
#include <cstdint>

#include "dsp/clamp.h"

namespace dsp {

// Where a NaN converts to: the lower bound (as in every clamp of
// dsp/clamp.h), the upper one, or silence.
enum class NanTo { kLowest, kHighest, kZero };

// trunc(x * scale) + offset as an int16 sample, saturated to kLowest..32767
// instead of wrapping; defined for every float, infinities and NaN included.
// kLowest is -32768, or -32767 for a range symmetric about zero. The offset
// moves every value by that many steps, the range staying put.
template <int32_t kLowest = -32768, NanTo kNan = NanTo::kLowest>
constexpr int16_t FloatToShort(float x, float scale, int32_t offset = 0) {
  static_assert(kLowest == -32768 || kLowest == -32767);
  const float v = x * scale;
  if constexpr (kNan != NanTo::kLowest) {
    if (!(v == v)) return kNan == NanTo::kZero ? 0 : 32767;
  }
  return static_cast<int16_t>(TruncClamp(v, kLowest - offset, 32767 - offset) + offset);
}

}  // namespace dsp
