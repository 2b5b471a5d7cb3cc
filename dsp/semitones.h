#pragma once
#include <array>

#include "dsp/table_math.h"

namespace dsp {

inline constexpr int kSemitoneTableSize = 257;

// coarse[i] = 2^((i - 128)/12), fine[j] = 2^(j/3072); entry 256 is never read.
inline constexpr std::array<float, kSemitoneTableSize> kSemitoneRatioCoarse = [] {
  std::array<float, kSemitoneTableSize> t{};
  for (int i = 0; i < kSemitoneTableSize - 1; ++i)
    t[i] = static_cast<float>(table_math::Exp2((i - 128) / 12.0));
  return t;
}();

inline constexpr std::array<float, kSemitoneTableSize> kSemitoneRatioFine = [] {
  std::array<float, kSemitoneTableSize> t{};
  for (int j = 0; j < kSemitoneTableSize - 1; ++j)
    t[j] = static_cast<float>(table_math::Exp2(j / 3072.0));
  return t;
}();

// Frequency ratio of s semitones, for -128 <= s < 128 (callers clamp).
inline float SemitonesToRatio(float s) {
  const float x = s + 128.0f;
  const int i = static_cast<int>(x);
  const int j = static_cast<int>((x - static_cast<float>(i)) * 256.0f);
  return kSemitoneRatioCoarse[i] * kSemitoneRatioFine[j];
}

}  // namespace dsp
