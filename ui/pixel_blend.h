#pragma once
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "dsp/clamp.h"
#include "ui/colour.h"

namespace talv {

// The one pixel write behind every primitive, for a pixel already known to
// lie inside the clip. Full coverage writes the colour as passed; partial
// coverage blends in 1/256 steps and forces alpha to 0xFF. NaN counts as no
// coverage.
inline void BlendPixel(uint32_t* pixel, Colour colour, float coverage) {
  if (!(coverage > 0.0f)) return;
  if (coverage >= 1.0f) {
    *pixel = colour;
    return;
  }
  const uint32_t k = static_cast<uint32_t>(coverage * 256.0f);
  const uint32_t d = *pixel;
  const uint32_t red_blue = (((colour & 0xFF00FFu) * k + (d & 0xFF00FFu) * (256u - k)) >> 8) & 0xFF00FFu;
  const uint32_t green = (((colour & 0xFF00u) * k + (d & 0xFF00u) * (256u - k)) >> 8) & 0xFF00u;
  *pixel = red_blue | green | 0xFF000000u;
}

// BlendPixel over a run of pixels with one coverage, the blend factors taken
// once for the run.
inline void BlendSpan(uint32_t* first, uint32_t* end, Colour colour, float coverage) {
  if (!(coverage > 0.0f) || first >= end) return;
  if (coverage >= 1.0f) {
    for (uint32_t* p = first; p < end; ++p) *p = colour;
    return;
  }
  const uint32_t k = static_cast<uint32_t>(coverage * 256.0f);
  const uint32_t red_blue = (colour & 0xFF00FFu) * k;
  const uint32_t green = (colour & 0xFF00u) * k;
  const uint32_t keep = 256u - k;
  for (uint32_t* p = first; p < end; ++p) {
    const uint32_t d = *p;
    *p = (((red_blue + (d & 0xFF00FFu) * keep) >> 8) & 0xFF00FFu) |
         (((green + (d & 0xFF00u) * keep) >> 8) & 0xFF00u) | 0xFF000000u;
  }
}

using dsp::Clamp01;

// [floor_first, ceil_last) as whole pixels, cut to [min, max). The bounds come
// in as floats so that huge or non-finite values never reach an int
// conversion; false when nothing is left.
inline bool SpanInside(float floor_first, float ceil_last, int min, int max, int* first,
                       int* last) {
  const float a = floor_first > static_cast<float>(min) ? floor_first : static_cast<float>(min);
  const float b = ceil_last < static_cast<float>(max) ? ceil_last : static_cast<float>(max);
  if (!(a < b)) return false;
  *first = static_cast<int>(a);
  *last = static_cast<int>(b);
  return true;
}

inline bool AllFinite(std::initializer_list<float> values) {
  for (float v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace talv
