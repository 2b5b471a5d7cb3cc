#pragma once
#include <cstdint>

#include "dsp/fixed_point.h"
#include "tesmar/tables.h"

// The module's table reads. Every wave and shaper holds 257 entries, so the
// neighbour of the top index is always inside the table.
namespace tesmar {

// A 257-entry wave at a 32-bit phase: index from the top 8 bits, 16-bit
// fraction below them.
inline int16_t WaveAt(const Wave& w, uint32_t phase) { return dsp::InterpolatePhase(w.data(), w.size(), phase, 8); }

inline int16_t SineAt(uint32_t phase) { return WaveAt(kSineWave, phase); }

// A 257-entry unsigned curve at a 32-bit phase.
inline uint16_t CurveAt(const Curve& c, uint32_t phase) {
  const uint32_t i = phase >> 24;
  const int32_t a = c[i];
  const int32_t b = c[i + 1];
  return static_cast<uint16_t>(a + ((b - a) * static_cast<int32_t>((phase >> 8) & 0xFFFF) >> 16));
}

// A shaper at a 16-bit index: 8 bits of entry, 8 bits of fraction.
inline int16_t ShaperAt(const Wave& s, uint32_t index) {
  const uint32_t i = (index >> 8) & 0xFF;
  const int32_t a = s[i];
  const int32_t b = s[i + 1];
  return static_cast<int16_t>(a + ((b - a) * static_cast<int32_t>(index & 0xFF) >> 8));
}

// A shaper applied to a signed sample.
inline int16_t Shape(const Wave& s, int32_t sample) {
  return ShaperAt(s, static_cast<uint32_t>(dsp::Saturate16(sample) + 32768));
}

// (a (65535 - x) + b x) >> 16 for a 16-bit x.
inline int16_t Mix(int32_t a, int32_t b, uint32_t x) {
  x &= 0xFFFF;
  return static_cast<int16_t>((static_cast<int64_t>(a) * (65535 - x) + static_cast<int64_t>(b) * x) >> 16);
}

// a + (b - a) x / 65536 for a 16-bit x.
inline int32_t Crossfade(int32_t a, int32_t b, uint32_t x) {
  return a + static_cast<int32_t>((int64_t{b} - a) * (x & 0xFFFF) >> 16);
}

// Entry i of a table with a 7-bit fraction toward the next one (pitch or
// resonance in 1/128 steps); the index is kept inside the table.
template <class Table>
inline int32_t SemitoneAt(const Table& t, int32_t value) {
  const int32_t last = static_cast<int32_t>(t.size()) - 1;
  if (value < 0) value = 0;
  const int32_t i = value >> 7;
  if (i >= last) return t[last];
  const int32_t a = t[i];
  const int32_t b = t[i + 1];
  return a + ((b - a) * (value & 127) >> 7);
}

}  // namespace tesmar
