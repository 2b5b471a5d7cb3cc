#pragma once
#include <cstddef>
#include <cstdint>

#include "dsp/clamp.h"

// Helpers for the 16-bit fixed-point modules. Products are formed in 64 bits
// and right shifts of negative values are arithmetic (defined since C++20),
// so none of these can overflow or shift out of range.
namespace dsp {

// A wide intermediate limited to lo..hi.
constexpr int64_t Limit(int64_t x, int64_t lo, int64_t hi) { return x < lo ? lo : (x > hi ? hi : x); }

constexpr int16_t Saturate16(int64_t x) { return static_cast<int16_t>(Limit(x, INT16_MIN, INT16_MAX)); }
constexpr int32_t Saturate32(int64_t x) { return static_cast<int32_t>(Limit(x, INT32_MIN, INT32_MAX)); }

// The symmetric sample range of the 16-bit modules, -32767..32767: a sample
// negates without overflow.
inline constexpr int32_t kSampleMax = 32767;
constexpr int32_t ClampSample(int64_t x) { return static_cast<int32_t>(Limit(x, -kSampleMax, kSampleMax)); }

// (a * b) >> shift, with the product in 64 bits; shift is 0..62.
constexpr int32_t MulShift(int32_t a, int32_t b, int shift) {
  return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> shift);
}
// The high word of the 64-bit product.
constexpr int32_t MulHigh(int32_t a, int32_t b) { return MulShift(a, b, 32); }

// a + (b - a) * fraction / 65536 for int16 end points and a 16-bit fraction.
constexpr int16_t Mix16(int16_t a, int16_t b, uint16_t fraction) {
  return static_cast<int16_t>(a + ((static_cast<int64_t>(b) - a) * fraction >> 16));
}

// Entry i of a table of `size` entries, i clamped into the table.
template <class T>
constexpr T TableAt(const T* table, size_t size, int64_t i) {
  return table[i < 0 ? 0 : (i >= static_cast<int64_t>(size) ? size - 1 : static_cast<size_t>(i))];
}

// Linear interpolation in a table of `size` int16 entries at a 32-bit phase
// whose top `index_bits` bits give the entry; the next entry of the last one
// is the last one itself, so the read never passes the table.
constexpr int16_t InterpolatePhase(const int16_t* table, size_t size, uint32_t phase,
                                   int index_bits) {
  const int shift = 32 - index_bits;
  const uint32_t i = phase >> shift;
  const uint32_t fraction = static_cast<uint32_t>((static_cast<uint64_t>(phase) << index_bits) >> 16) & 0xFFFF;
  const int16_t a = TableAt(table, size, i);
  const int16_t b = TableAt(table, size, static_cast<int64_t>(i) + 1);
  return Mix16(a, b, static_cast<uint16_t>(fraction));
}

// Float table read at position x (in entries), linear, guarded at both ends.
inline float InterpolateClamped(const float* table, size_t size, float x) {
  const float top = static_cast<float>(size - 1);
  x = Clamp(x, 0.0f, top);
  const size_t i = static_cast<size_t>(x);
  const size_t j = i + 1 < size ? i + 1 : i;
  const float f = x - static_cast<float>(i);
  return table[i] + (table[j] - table[i]) * f;
}

}  // namespace dsp
