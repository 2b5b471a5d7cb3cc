#pragma once
#include <array>
#include <cstdint>

#include "orlun/slope_generator.h"

namespace orlun {

inline constexpr int kShapeRows = 12;
inline constexpr int kShapeSize = 1025;
inline constexpr int kFoldSize = 1028;
inline constexpr int kRatioSets = 21;

// Rows 0-3 rise from 0 to full scale; rows 4-11 rise to the top at the
// middle and fall back (row 4 peaks later). Values are /32768.
extern const std::array<std::array<int16_t, kShapeSize>, kShapeRows> kShapeBank;
extern const std::array<float, kFoldSize> kFoldUnipolar;
extern const std::array<float, kFoldSize> kFoldBipolar;
extern const Ratio kRatiosControl[kRatioSets][4];
extern const Ratio kRatiosAudio[kRatioSets][4];

}  // namespace orlun
