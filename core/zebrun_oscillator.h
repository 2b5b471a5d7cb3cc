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
  // What centres the pending sample on zero: a pulse's mean lies off it by
  // its duty, which a wave switch would otherwise turn into a step.
  float offset = 0.0f;

  // One oscillator for frames (1..24) samples into out, centred on zero
  // (a pulse of width w spans 2w - 2..2w, the other waves -1..1). Frequency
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
