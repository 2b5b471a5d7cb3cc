#pragma once
#include <cstddef>

namespace kalvo {

// A square (0 or 1) and a saw (0..1) sharing one phase, their edges
// corrected by polynomial band-limited steps and emitted one sample late so
// that the correction after an edge can still reach them.
struct EdgeCore {
  bool high = false;
  float phase = 0.0f;
  float pending_square = 0.0f;
  float pending_saw = 0.0f;

  void Step(float f, float* square, float* saw);
};

// Triangle (a leaky integral of the square) and saw at one frequency. The
// frequency and both amplitudes ramp over the call.
class TriangleSawOscillator {
 public:
  // Adds n samples to out; nothing at or above a quarter of the rate.
  void Render(float f, float triangle_amplitude, float saw_amplitude, float* out, size_t n);

 private:
  EdgeCore core_;
  float frequency_ = 0.0f;
  float triangle_ = 0.0f;
  float amplitude_a_ = 0.0f;
  float amplitude_b_ = 0.0f;
};

// Square (high-passed against its own low-pass) and saw; the amplitudes
// ramp, the frequency steps.
class SquareSawOscillator {
 public:
  void Render(float f, float square_amplitude, float saw_amplitude, float* out, size_t n);

 private:
  EdgeCore core_;
  float low_pass_ = 0.0f;
  float amplitude_a_ = 0.0f;
  float amplitude_b_ = 0.0f;
};

}  // namespace kalvo
