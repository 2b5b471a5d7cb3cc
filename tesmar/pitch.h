#pragma once
#include <cstdint>

#include "tesmar/tables.h"

namespace tesmar {

// Phase increment per 96 kHz sample (one cycle = 2^32) of a pitch in 1/128
// semitone.
inline uint32_t IncrementFromPitch(int32_t pitch) {
  const int32_t p = pitch < -32768 ? -32768 : (pitch > 16383 ? 16383 : pitch);
  const int32_t octaves_below = (16383 - p) / kOctave;
  const int32_t r = p + kOctave * octaves_below - kPitchTableBase;
  const int32_t i = r / kPitchTableStep;
  const uint32_t a = kIncrementTable[i];
  const uint32_t b = kIncrementTable[i + 1];
  const uint32_t x = a + ((b - a) * static_cast<uint32_t>(p & 15) >> 4);
  return static_cast<uint32_t>(uint64_t{x} >> (octaves_below + 1));
}

// Period of a pitch in 96 kHz samples, 16.16 fixed point. Pitches so low that
// the period passes 65536 samples saturate at the longest period.
inline uint32_t PeriodFromPitch(int32_t pitch) {
  if (pitch < -32768) pitch = -32768;
  if (pitch >= 16384) return kPeriodTable[0] >> 12;
  const int32_t octaves_below =
      pitch >= kPitchTableBase ? 0 : (kPitchTableBase - pitch + kOctave - 1) / kOctave;
  const int32_t r = pitch + kOctave * octaves_below - kPitchTableBase;
  const int32_t i = r / kPitchTableStep;
  const int64_t a = kPeriodTable[i];
  const int64_t b = kPeriodTable[i + 1];
  const int64_t x = a + ((b - a) * (r & 15) >> 4);
  const int shift = 11 - octaves_below;
  if (shift >= 0) return static_cast<uint32_t>(x >> shift);
  if (-shift >= 32) return UINT32_MAX;
  const int64_t longer = x << -shift;
  return longer > INT64_C(0xFFFFFFFF) ? UINT32_MAX : static_cast<uint32_t>(longer);
}

}  // namespace tesmar
