/*
 * Turns effect settings and time into picture coordinates, keeping no state, so equal inputs give
 * the same picture.
 */
#include "ui/fx_pictures.h"

#include <algorithm>
#include <cmath>

#include "core/fx_params.h"

namespace talv {

// From 6 lines at density 0 to 46 at 1.
int GrainCount(float density) { return static_cast<int>(density * 40.0f) + 6; }

uint32_t GrainSeed(float density, float time) {
  // The hash moves (10 x DENSITY + 2) times a second; the count wraps like
  // the 32-bit arithmetic it feeds.
  const double ticks = std::floor((10.0 * density + 2.0) * std::max(0.0f, time));
  // Density 0.5 at 3 seconds gives 21 ticks. fmod comes first because casting a double beyond 32
  // bits is undefined.
  const uint32_t count = static_cast<uint32_t>(std::fmod(ticks, 4294967296.0));
  return count * 0x9E3779B1u;
}

GrainLine GrainAt(int k, uint32_t seed, float position, float size) {
  uint32_t h = static_cast<uint32_t>(k) * 40503u ^ seed;
  h ^= h >> 13;
  h *= 0x5BD1E995u;
  h ^= h >> 15;
  // For positions 0..1 the start lies in 22..284, wrapping round at the right.
  const float x = std::fmod(position * 120.0f + static_cast<float>(h % 270u), 262.0f) + 22.0f;
  const float y = static_cast<float>((h >> 9) % 62u) + 84.0f;
  return {x, x + size * 26.0f + 4.0f, y};
}

int EchoTaps(float time, float feedback, EchoTap* out, int max) {
  const float spacing = std::clamp(EchoDivisionBeats(time) * 28.0f, 6.0f, 60.0f);
  // Feedback 0.5 gives 0.6, so the taps stand at 1, 0.6, 0.36 and so on until 0.04.
  const float fall = feedback * 0.7f + 0.25f;
  int n = 0;
  for (float x = 326.0f, t = 1.0f; x < 454.0f && t > 0.04f && n < max; x += spacing, t *= fall)
    out[n++] = {x, t};
  return n;
}

float ReverbCurve(float time, int i) {
  // The exponent runs from 0 at point 0 to 12 at point 39, so the curve starts at 1.
  return std::pow(time * 0.63f + 0.35f, static_cast<float>(i) * 4.0f / 13.0f);
}

}  // namespace talv
