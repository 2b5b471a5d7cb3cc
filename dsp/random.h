#pragma once
#include <cstdint>

namespace dsp {

// The linear congruential step every generator of the system shares; the
// ones with their own state word call it directly.
constexpr uint32_t LcgStep(uint32_t state) { return state * 1664525u + 1013904223u; }

// The top kBits bits of a word as a float in 0..1. Up to 24 bits convert
// exactly and never reach 1; more round to the float grid and may.
template <int kBits>
constexpr float WordToUnit(uint32_t word) {
  static_assert(kBits >= 1 && kBits <= 32);
  constexpr float kScale = 1.0f / static_cast<float>(uint64_t{1} << kBits);
  return static_cast<float>(word >> (32 - kBits)) * kScale;
}

// The same in -1..1.
template <int kBits>
constexpr float WordToBipolar(uint32_t word) {
  return 2.0f * WordToUnit<kBits>(word) - 1.0f;
}

// One generator word per rendering thread: voices render concurrently and
// their draws must never touch a shared word.
class Random {
 public:
  static uint32_t NextWord() {
    state_ = LcgStep(state_);
    return state_;
  }
  static float NextFloat() { return WordToUnit<32>(NextWord()); }
  static float NextBipolar() { return WordToBipolar<32>(NextWord()); }

 private:
  static inline thread_local uint32_t state_ = 33;
};

}  // namespace dsp
