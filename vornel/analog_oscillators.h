#pragma once
#include <cstddef>

namespace vornel {

// The oscillators stop at this frequency, in cycles per sample.
inline constexpr float kMaxOscillatorFrequency = 0.25f;

// The band-limited oscillators of the analog-style models. Each emits one
// sample late: the value it outputs was completed during the previous sample,
// so corners can be corrected on both sides. Controls ramp linearly over each
// block from where the previous block left them.

// Triangle (shape 0) through rising saw (0.5) to pulse (1), with pulse width;
// the synchronised build is hard-synced to a master phase.
struct MorphCore {
  // Advances one sample and returns the finished value (0..1 plus
  // corrections); `master_frequency` only matters when `sync` is set.
  template <bool kSync>
  float Step(float master_frequency, float frequency, float pulse_width, float shape);

  float master_phase = 0.0f;
  float phase = 0.0f;
  float next_sample = 0.0f;
  float previous_pulse_width = 0.5f;
  bool high = false;
  // Ramp ends.
  float master_frequency = 0.0f;
  float frequency = 0.01f;
  float pulse_width = 0.5f;
  float shape = 0.0f;
};

template <bool kSync>
class MorphOscillator {
 public:
  void Render(float* out, size_t n, float master_frequency, float frequency, float pulse_width, float shape);
  // Where the wave stands at the controls the last Render reached.
  float Middle() const;

 private:
  MorphCore core_;
};

// A triangle slave read out as a bent phase for a cosine (phase distortion).
// Synchronised: the master phase shaped by the slave; free: master and slave
// run apart.
template <bool kSync>
class PhaseShaper {
 public:
  void Render(float* out, size_t n, float master_frequency, float frequency, float pulse_width, float shape,
              float amount);
  // Where the cosine read through the synchronised build's phase stands, at
  // the controls the last Render reached: its mean over points across the
  // master's cycle, read again only when those controls moved.
  float CosineMiddle()
    requires kSync;

 private:
  MorphCore core_;
  float amount_ = 0.0f;
  // The controls the middle was last read at, and what it read.
  float middle_width_ = -1.0f, middle_cycles_ = 0.0f, middle_amount_ = 0.0f;
  float middle_ = 0.0f;
};

// A ramp that holds high after its pulse width, blended with a triangle.
class RampHoldOscillator {
 public:
  void Render(float* out, size_t n, float frequency, float pulse_width, float blend);
  // Where the wave stands at the controls the last Render reached.
  float Middle() const;

 private:
  float phase_ = 0.0f;
  float next_sample_ = 0.0f;
  float previous_pulse_width_ = 0.5f;
  bool high_ = false;
  float frequency_ = 0.01f;
  float pulse_width_ = 0.5f;
  float blend_ = 0.0f;
};

// A triangle whose peak sits at the pulse width.
class SlopedTriangleOscillator {
 public:
  void Render(float* out, size_t n, float frequency, float pulse_width);

 private:
  float phase_ = 0.0f;
  float next_sample_ = 0.0f;
  bool high_ = false;
  float frequency_ = 0.01f;
  float pulse_width_ = 0.5f;
};

}  // namespace vornel
