/*
 * Scales the three colour channels by one clamped factor.
 */
#include "ui/colour.h"

namespace talv {

Colour ScaleColour(Colour colour, float t) {
  const float f = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;  // NaN scales to black
  const auto channel = [&](int shift) {
    // The half makes the cast round: 255 at 0.5 gives 128.
    const float v = static_cast<float>((colour >> shift) & 0xFFu) * f + 0.5f;
    return static_cast<uint32_t>(v) << shift;
  };
  return 0xFF000000u | channel(16) | channel(8) | channel(0);
}

}  // namespace talv
