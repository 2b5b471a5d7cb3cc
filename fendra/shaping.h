#pragma once
#include <cstdint>

#include "dsp/clamp.h"

namespace fendra {

// (2 - x) x: a control curve that rises fast and flattens towards 1.
inline float Taper(float x) { return (2.0f - x) * x; }

// trunc(x) as an int16 sample, saturated; a NaN gives -32768.
inline int16_t ToShort(float x) { return static_cast<int16_t>(dsp::TruncClamp(x, -32768, 32767)); }

}  // namespace fendra
