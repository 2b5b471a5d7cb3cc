#pragma once

namespace dsp {

// Slope 1 at 0, reaches +-1 with zero slope at +-3; unbounded outside.
inline float RationalSaturate(float x) {
  const float x2 = x * x;
  return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}

inline float RationalClip(float x) {
  if (x > 3.0f) return 1.0f;
  if (x < -3.0f) return -1.0f;
  return RationalSaturate(x);
}

}  // namespace dsp
