#pragma once
#include <array>

#include "dsp/clamp.h"
#include "dsp/table_math.h"

namespace vornel {

inline constexpr int kIntervalTableSize = 130;

// Semitone intervals read at harmonics * 128: musical ratios held over three
// entries each (the last over five), joined by straight lines.
inline constexpr std::array<float, kIntervalTableSize> kIntervalTable = [] {
  using dsp::table_math::kPi;
  using dsp::table_math::Log;
  using dsp::table_math::Sqrt;
  struct Plateau {
    int start;
    double ratio;
    double raise;  // semitones
  };
  const Plateau plateaus[] = {
      {0, 0.5, 0.0},         {3, 0.5, 0.16},        {13, Sqrt(2.0) / 2, 0.0}, {19, kPi / 4, 0.0},
      {29, 1.0, 0.0},        {32, 1.0, 0.16},       {42, Sqrt(2.0), 0.0},     {48, kPi / 2, 0.0},
      {54, 1.75, 0.0},       {60, 2.0, 0.0},        {63, 2.0, 0.16},          {69, 2.25, 0.0},
      {75, 2.75, 0.0},       {78, 2 * Sqrt(2.0), 0.0}, {82, 3.0, 0.0},        {85, kPi, 0.0},
      {89, 2 * Sqrt(3.0), 0.0}, {95, 4.0, 0.0},     {99, 3 * Sqrt(2.0), 0.0}, {105, 3 * kPi / 2, 0.0},
      {109, 5.0, 0.0},       {115, 4 * Sqrt(2.0), 0.0}, {125, 8.0, 0.0},
  };
  constexpr int kCount = sizeof(plateaus) / sizeof(plateaus[0]);
  double value[kCount] = {};
  for (int k = 0; k < kCount; ++k) value[k] = 12.0 * Log(plateaus[k].ratio) / Log(2.0) + plateaus[k].raise;
  std::array<float, kIntervalTableSize> t{};
  for (int k = 0; k < kCount; ++k) {
    const int start = plateaus[k].start;
    const int end = k + 1 < kCount ? start + 2 : kIntervalTableSize - 1;
    for (int i = start; i <= end; ++i) t[i] = static_cast<float>(value[k]);
    if (k + 1 < kCount) {
      const int next = plateaus[k + 1].start;
      for (int i = end + 1; i < next; ++i)
        t[i] = static_cast<float>(value[k] + (value[k + 1] - value[k]) * (i - end) / (next - end));
    }
  }
  return t;
}();

// Detune of the virtual-analog pair: unison, fifth, octave, octave and
// fifth, two octaves, each a hundredth of a semitone wide.
inline constexpr float kDetuneTable[5] = {0.0f, 7.01f, 12.01f, 19.01f, 24.01f};

// The interval at harmonics 0..1.
inline float IntervalAt(float harmonics) {
  const float x = dsp::Clamp(harmonics, 0.0f, 1.0f) * 128.0f;
  const int i = static_cast<int>(x);
  return kIntervalTable[i] + (x - static_cast<float>(i)) * (kIntervalTable[i + 1] - kIntervalTable[i]);
}

}  // namespace vornel
