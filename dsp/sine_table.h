#pragma once
#include <array>

#include "dsp/table_math.h"

namespace dsp {

// One cycle, its closing entry and a quarter cycle more: an interpolated read
// may take the next entry, and a cosine is the entry a quarter cycle on.
constexpr int SineAndCosineSize(int cycle) { return cycle + cycle / 4 + 1; }

// Entry i is convert(sin(2 pi i / kCycle)) for i = 0..kSize - 1: by default
// one cycle and its closing entry, or as many entries past them as the
// reader needs. Built at compile time.
template <int kCycle, int kSize = kCycle + 1, class Convert>
constexpr auto SineTable(Convert convert) {
  std::array<decltype(convert(0.0)), kSize> t{};
  for (int i = 0; i < kSize; ++i) t[i] = convert(table_math::Sin(2.0 * table_math::kPi * i / kCycle));
  return t;
}

template <int kCycle, int kSize = kCycle + 1>
constexpr std::array<float, kSize> SineTable() {
  return SineTable<kCycle, kSize>([](double s) { return static_cast<float>(s); });
}

}  // namespace dsp
