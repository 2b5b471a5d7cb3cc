#pragma once
#include <bit>
#include <cstdint>

namespace vornel {

// Pulls a rotating (x, y) pair back onto the unit circle once rounding has
// let it drift far (radius squared at most 0.5 or at least 2): 1/sqrt from
// the float's bits and one Newton step is close enough.
inline void Renormalise(float& x, float& y) {
  const float r2 = x * x + y * y;
  if (r2 > 0.5f && r2 < 2.0f) return;
  const float estimate = std::bit_cast<float>(0x5F3759DFu - (std::bit_cast<uint32_t>(r2) >> 1));
  const float scale = estimate * (1.5f - 0.5f * r2 * estimate * estimate);
  x *= scale;
  y *= scale;
}

// The step k of the rotation x += k y; y -= k x that turns the pair f
// cycles per sample (0 <= f <= 0.25).
inline float RotationStep(float f) {
  const float pi_f = 3.1415927f * f;
  return pi_f * (2.0f - 1.0053097f * pi_f * f);
}

}  // namespace vornel
