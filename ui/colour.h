#pragma once
#include <cstdint>

namespace talv {

// 0xAARRGGBB. Callers pass opaque colours; the canvas writes alpha 0xFF.
using Colour = uint32_t;

// Multiplies red, green and blue by t (clamped to 0..1), rounding; alpha 0xFF.
Colour ScaleColour(Colour colour, float t);

}  // namespace talv
