#pragma once
#include <array>
#include <cstdint>

// The module's curves, each read with linear interpolation.
namespace holmet {

extern const std::array<uint16_t, 257> kCutoffTable;
extern const std::array<uint16_t, 257> kDampingTable;
extern const std::array<uint32_t, 257> kDecayIncrementTable;
extern const std::array<uint32_t, 97> kOctaveIncrementTable;
extern const std::array<uint16_t, 257> kExpoEnvelopeTable;
extern const std::array<int16_t, 1025> kSineTable;
extern const std::array<int16_t, 1025> kOverdriveTable;

// A 257-entry table at a 16-bit word: top 8 bits pick the entry, the low 7
// interpolate (bit 15 is the caller's to keep clear).
inline int32_t TableWord(const std::array<uint16_t, 257>& t, uint16_t x) {
  const int i = (x >> 7) & 255;
  const int32_t a = t[i];
  return a + (((t[i + 1] - a) * (x & 127)) >> 7);
}

// The rising exponential at a 32-bit envelope phase (0..65535).
inline int32_t ExpoEnvelope(uint32_t phase) {
  const uint32_t i = phase >> 24;
  const int32_t a = kExpoEnvelopeTable[i];
  return a + static_cast<int32_t>((static_cast<int64_t>(kExpoEnvelopeTable[i + 1] - a) *
                                   ((phase >> 8) & 65535)) >> 16);
}

// Phase increment of a decay word: 24 samples at 0 to 8 s at 65535.
inline uint32_t DecayToIncrement(uint16_t w) {
  const int i = w >> 8;
  const uint64_t a = kDecayIncrementTable[i];
  return static_cast<uint32_t>(a - (((a - kDecayIncrementTable[i + 1]) * (w & 255)) >> 8));
}

// Phase increment of a pitch in 1/128 semitone (0..16383).
inline uint32_t PitchToIncrement(int16_t pitch) {
  int32_t r = (pitch < 16383 ? pitch : 16383) - 14848;
  int shifts = 0;
  while (r < 0) {
    r += 1536;
    ++shifts;
  }
  const int k = r >> 4;
  const int64_t a = kOctaveIncrementTable[k];
  const int64_t inc = a + (((static_cast<int64_t>(kOctaveIncrementTable[k + 1]) - a) * (r & 15)) >> 4);
  return static_cast<uint32_t>(inc) >> shifts;
}

// Sine at a 32-bit phase: top 10 bits the entry, the next 16 interpolate.
inline int16_t SineAt(uint32_t phase) {
  const uint32_t i = phase >> 22;
  const int32_t a = kSineTable[i];
  return static_cast<int16_t>(a + (((kSineTable[i + 1] - a) * static_cast<int32_t>((phase >> 6) & 65535)) >> 16));
}

}  // namespace holmet
