#pragma once
#include <array>
#include <cstdint>

#include "dsp/sine_table.h"

// Constant tables of the texture processor, computed at compile time from
// their defining formulas (tables.cpp).
namespace mesvik {

inline constexpr int kSineTableCycle = 1024;
inline constexpr int kSineTableSize = dsp::SineAndCosineSize(kSineTableCycle);
inline constexpr int kGrainSizeTableSize = 257;     // floor(1024 * 2^(i / 64))
inline constexpr int kGrainWindowSize = 4097;       // raised cosine, 0 .. 1
inline constexpr int kArcSineTableSize = 513;       // asin(k / 512) in 16-bit turns
inline constexpr int kSpectralWindowSize = 4096;
inline constexpr int kCrossfadeTableSize = 17;
inline constexpr int kHalfRateTaps = 45;

extern const std::array<float, kSineTableSize> kSineTable;
extern const std::array<float, kGrainSizeTableSize> kGrainSizeTable;
extern const std::array<float, kGrainWindowSize> kGrainWindow;
extern const std::array<uint16_t, kArcSineTableSize> kArcSineTable;
extern const std::array<float, kSpectralWindowSize> kSpectralWindow;
extern const std::array<uint8_t, 256> kBitReverseTable;
extern const std::array<int16_t, 256> kMuLawDecode;
extern const std::array<float, kCrossfadeTableSize> kFadeIn;
extern const std::array<float, kCrossfadeTableSize> kFadeOut;
// Half-band low-pass of the 16 kHz converters; symmetric, sums to 1.
extern const std::array<float, kHalfRateTaps> kHalfRateFilter;
// Warp curves (cubic, square, linear, constant); the last row repeats the
// one before so that interpolating at exactly 1 stays inside.
extern const std::array<std::array<float, 4>, 6> kWarpPolynomials;

// G.711 mu-law code of a 16-bit sample.
uint8_t MuLawEncode(int16_t sample);

}  // namespace mesvik
