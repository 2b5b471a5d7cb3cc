#pragma once
#include <cstdint>

#include "dsp/random.h"

// Small pieces the renderers share.
namespace tesmar {

// A fresh word of the shared generator.
inline uint32_t Rand() { return dsp::Random::NextWord(); }
// The top half of a random word as a signed value.
inline int32_t SignedHigh(uint32_t word) { return static_cast<int32_t>(word) >> 16; }

// Follows `value` only when it moves further than `margin` from `kept`.
inline int16_t Hysteresis(int16_t kept, int16_t value, int32_t margin) {
  const int32_t d = value - kept;
  return d > margin || d < -margin ? value : kept;
}

// Shapes that compute one value y per two samples write the midpoint with
// the previous value, then y.
template <class Next>
void RenderPairs(int16_t* out, int n, int32_t& previous_y, Next next) {
  for (int j = 0; j + 1 < n; j += 2) {
    const int32_t y = next(j);
    out[j] = static_cast<int16_t>((y + previous_y) >> 1);
    out[j + 1] = static_cast<int16_t>(y);
    previous_y = y;
  }
  if (n & 1) out[n - 1] = static_cast<int16_t>(previous_y);
}

// A value ramped across a block from where the last block left it.
inline int32_t RampAt(int32_t from, int32_t to, int j, int n) {
  return from + ((to - from) * ((j + 1) * (32767 / n)) >> 15);
}

// How long ago, as a 16-bit fraction of the sample, a phase advancing by
// `increment` per sample passed a point it is now `past` beyond.
inline uint32_t FractionSince(uint32_t past, uint32_t increment) {
  const uint32_t per_fraction = increment >> 16;
  const uint32_t t = per_fraction ? past / per_fraction : past;
  return t < 65535 ? t : 65535;
}

// The per-sample step of an increment gliding from `from` to `to` over n
// samples, as the classic oscillators ramp theirs.
inline uint32_t IncrementStep(uint32_t from, uint32_t to, int n) {
  const uint32_t count = static_cast<uint32_t>(n);
  return to > from ? (to - from) / count : ~((from - to) / count);
}

}  // namespace tesmar
