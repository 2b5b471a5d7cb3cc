#pragma once

namespace talv {

// One band-limited oscillator of the harmonic oscillator: sine, triangle,
// pulse or saw, with step and ramp corrections on its edges.
struct ZebrunOscillator {
  float phase = 0.0f;
  // The previous step's sample in 0..1, emitted one step late so that an
  // edge found on this step can still correct it.
  float pending = 0.0f;
  // Pulse: phase at or above the width. Triangle: phase below one half.
  bool high = false;
  float frequency = 0.0f;  // cycles per sample reached at the end of the last call
  float width = 0.0f;      // pulse width reached at the end of the last call

  // One oscillator for frames (1..24) samples into out, in -1..1. Frequency
  // and width ramp from the oscillator's stored values; sine and saw ignore
  // the width argument and the triangle keeps the stored width.
  using Renderer = void (*)(ZebrunOscillator& osc, float frequency, float width, int frames,
                            float* out);
  static void RenderSine(ZebrunOscillator& osc, float frequency, float width, int frames, float* out);
  static void RenderTriangle(ZebrunOscillator& osc, float frequency, float width, int frames,
                             float* out);
  static void RenderPulse(ZebrunOscillator& osc, float frequency, float width, int frames,
                          float* out);
  static void RenderSaw(ZebrunOscillator& osc, float frequency, float width, int frames, float* out);
};

}  // namespace talv
