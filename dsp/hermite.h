#pragma once

namespace dsp {

// 4-point cubic Hermite interpolation between x1 and x2 at t (0..1), with x0
// and x3 the neighbours that set the slopes: x1 at t = 0, x2 at t = 1. A read
// at position p of a line takes the samples trunc(p) - 1 .. trunc(p) + 2; it
// adds no latency.
inline float Hermite(float x0, float x1, float x2, float x3, float t) {
  const float c = 0.5f * (x2 - x0);
  const float v = x1 - x2;
  const float w = c + v;
  const float a = w + v + 0.5f * (x3 - x1);
  return ((a * t - (w + a)) * t + c) * t + x1;
}

}  // namespace dsp
