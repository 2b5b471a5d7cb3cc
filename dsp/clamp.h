#pragma once
#include <cstdint>

namespace dsp {

// NaN policy of every clamp here: a NaN lands on the lower bound, so it can
// never run through a phase, a filter state or an undefined float-to-int cast.
constexpr float Clamp(float x, float lo, float hi) { return x > lo ? (x < hi ? x : hi) : lo; }
constexpr float Clamp01(float x) { return Clamp(x, 0.0f, 1.0f); }
constexpr int32_t Clamp(int32_t x, int32_t lo, int32_t hi) { return x < lo ? lo : (x > hi ? hi : x); }

// For values that may come from files or the interface: a NaN takes the
// fallback instead of a bound.
constexpr float ClampOr(float x, float lo, float hi, float fallback) {
  return x == x ? (x < lo ? lo : (x > hi ? hi : x)) : fallback;
}

// trunc(x) clamped to lo..hi, the bounds applied in float first so that any
// input, NaN and infinities included, converts without undefined behaviour.
constexpr int32_t TruncClamp(float x, int32_t lo, int32_t hi) {
  if (!(x > static_cast<float>(lo))) return lo;
  if (!(x < static_cast<float>(hi))) return hi;
  return static_cast<int32_t>(x);
}

}  // namespace dsp
