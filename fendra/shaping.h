#pragma once

namespace fendra {

// (2 - x) x: a control curve that rises fast and flattens towards 1.
inline float Taper(float x) { return (2.0f - x) * x; }

}  // namespace fendra
