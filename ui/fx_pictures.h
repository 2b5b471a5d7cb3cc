#pragma once
#include <cstdint>

namespace talv {

// Geometry of the FX page's three live pictures, apart from the drawing so
// that it can be checked on its own. Values are the effects' 0..1 settings.

// Grain picture: how many short lines, where the hash that places them
// stands at `time` seconds, and line k of that hash.
int GrainCount(float density);
uint32_t GrainSeed(float density, float time);
struct GrainLine {
  float x0, x1, y;
};
GrainLine GrainAt(int k, uint32_t seed, float position, float size);

// Echo picture: the taps from x 326 rightwards, each fainter by the
// feedback; writes at most `max` taps and returns their count.
struct EchoTap {
  float x, height;  // height factor 0..1 of the 60-unit tallest tap
};
int EchoTaps(float time, float feedback, EchoTap* out, int max);

// Reverb picture: height factor of decay-curve point i (0..39).
float ReverbCurve(float time, int i);

}  // namespace talv
