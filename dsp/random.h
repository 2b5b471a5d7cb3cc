#pragma once
#include <cstdint>

namespace dsp {

// The linear congruential step every generator of the system shares; the
// ones with their own state word call it directly.
constexpr uint32_t LcgStep(uint32_t state) { return state * 1664525u + 1013904223u; }

// One generator word per rendering thread: voices render concurrently and
// their draws must never touch a shared word.
class Random {
 public:
  static uint32_t NextWord() {
    state_ = LcgStep(state_);
    return state_;
  }
  static float NextFloat() { return static_cast<float>(NextWord()) * 2.3283064e-10f; }
  static float NextBipolar() { return static_cast<float>(NextWord()) * 4.656613e-10f - 1.0f; }

 private:
  static inline thread_local uint32_t state_ = 33;
};

}  // namespace dsp
