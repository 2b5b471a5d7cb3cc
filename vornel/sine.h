#pragma once
#include <array>
#include <cmath>
#include <cstdint>

#include "dsp/clamp.h"
#include "dsp/sine_table.h"

namespace vornel {

inline constexpr int kSineTableCycle = 512;
inline constexpr int kSineTableSize = dsp::SineAndCosineSize(kSineTableCycle);
inline constexpr std::array<float, kSineTableSize> kSineTable = dsp::SineTable<kSineTableCycle, kSineTableSize>();

// sin(2 pi phase) for 0 <= phase < 1.
inline float Sine(float phase) {
  const float x = phase * static_cast<float>(kSineTableCycle);
  const int i = static_cast<int>(x);
  return kSineTable[i] + (x - static_cast<float>(i)) * (kSineTable[i + 1] - kSineTable[i]);
}

// sin(2 pi v) for any finite v.
inline float SineOf(float v) { return Sine(v - std::floor(v)); }

// sin of a 32-bit phase (2^32 is one cycle).
inline float SinePm(uint32_t phase) {
  const uint32_t i = phase >> 23;
  const float f = static_cast<float>(phase << 9) * 2.3283064e-10f;
  return kSineTable[i] + f * (kSineTable[i + 1] - kSineTable[i]);
}

// m cycles as a 32-bit phase offset, exact modulo one cycle for |m| < 32
// (clamped there, so the conversion is always defined).
inline uint32_t PhaseOffset(float m) {
  m = dsp::Clamp(m, -31.99f, 31.99f);
  return static_cast<uint32_t>(m * 67108864.0f + 2147483648.0f) << 6;
}

}  // namespace vornel
