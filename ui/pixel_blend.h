#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// Every pixel of a run set to the colour: a few by hand, then the filled part
// copied onto the rest, doubling, at the speed of the library's copy.
inline void FillSpan(uint32_t* first, uint32_t* end, Colour colour) {
  const ptrdiff_t n = end - first;
  const ptrdiff_t head = n < 16 ? n : 16;
  for (ptrdiff_t i = 0; i < head; ++i) first[i] = colour;
  for (ptrdiff_t done = head; done < n;) {
    const ptrdiff_t k = done < n - done ? done : n - done;
    std::memcpy(first + done, first, static_cast<size_t>(k) * sizeof(uint32_t));
    done += k;
  }
}

// BlendPixel over a run of pixels with one coverage, the blend factors taken
// once for the run.
inline void BlendSpan(uint32_t* first, uint32_t* end, Colour colour, float coverage) {
  if (!(coverage > 0.0f) || first >= end) return;
  if (coverage >= 1.0f) {
    FillSpan(first, end, colour);
    return;
  }
  const uint32_t k = static_cast<uint32_t>(coverage * 256.0f);
  const uint32_t keep = 256u - k;
  // Two pixels at a time in 64 bits: every channel's products stay below
  // 0xFF00 in their own 16 bits, so the lanes never mix and each pixel comes
  // out as it would alone.
  const uint64_t colour2 = static_cast<uint64_t>(colour) << 32 | colour;
  const uint64_t red_blue2 = (colour2 & 0x00FF00FF00FF00FFu) * k;
  const uint64_t green2 = (colour2 & 0x0000FF000000FF00u) * k;
  uint32_t* p = first;
  for (; end - p >= 2; p += 2) {
    uint64_t d;
    std::memcpy(&d, p, sizeof d);
    d = (((red_blue2 + (d & 0x00FF00FF00FF00FFu) * keep) >> 8) & 0x00FF00FF00FF00FFu) |
        (((green2 + (d & 0x0000FF000000FF00u) * keep) >> 8) & 0x0000FF000000FF00u) |
        0xFF000000FF000000u;
    std::memcpy(p, &d, sizeof d);
  }
  if (p < end) BlendPixel(p, colour, coverage);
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
