#pragma once
#include <array>

#include "dsp/semitones.h"

namespace fendra {

inline constexpr int kXfadeSize = 257;
inline constexpr int kFoldSize = 4097;
inline constexpr int kFoldCentre = 2048;
inline constexpr int kSineSize = 1281;
inline constexpr int kWaveSize = 1025;
inline constexpr int kHilbertSections = 17;
inline constexpr int kBandCount = 20;

// Equal-power crossfade curves, read at 256 p for p in 0..1.
extern const std::array<float, kXfadeSize> kXfadeRising;
extern const std::array<float, kXfadeSize> kXfadeFalling;
// Wave-folder transfer curve; entry 2048 is input 0.
extern const std::array<float, kFoldSize> kFoldCurve;
extern const std::array<float, 256> kPitchCoarse;
// 2^(j / 3072); entry 256 is never read.
inline constexpr const auto& kPitchFine = dsp::kSemitoneRatioFine;
extern const std::array<float, kSineSize> kSine;
// Three (in-phase, quadrature) wave pairs for the shifter's oscillator.
extern const std::array<std::array<std::array<float, kWaveSize>, 2>, 3> kQuadratureWaves;
extern const float kHilbertCoefficients[kHilbertSections];
// The 1:6 and 6:1 low-pass prototype (48 taps).
extern const std::array<float, 48> kOversamplingFilter;
// The filter bank's rate-change prototypes: A 36 taps, B 48 taps.
extern const std::array<float, 36> kPrototypeA;
extern const std::array<float, 48> kPrototypeB;

struct BandRecord {
  float decimation, latency, gain, k1, l1, k2, l2;
};
extern const BandRecord kFilterBankBands[kBandCount];

// Linear read at 256 p; p = 1 gives the last entry.
inline float XfadeAt(const std::array<float, kXfadeSize>& table, float p) {
  const float position = p * 256.0f;
  const int i = position > 0.0f ? (position < 255.0f ? static_cast<int>(position) : 255) : 0;
  const float f = position > 0.0f ? position - static_cast<float>(i) : 0.0f;
  return table[i] + f * (table[i + 1] - table[i]);
}

// Cycles per sample at 48 kHz of a note: 440 * 2^((note - 81) / 12) Hz.
float NoteToFrequency(float note);

}  // namespace fendra
