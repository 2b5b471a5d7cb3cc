#include "fendra/modulator_oscillator.h"

#include <cmath>
#include <numbers>

#include "dsp/random.h"
#include "dsp/xorshift.h"

namespace fendra {

void ModulatorOscillator::Init() {
  phase_ = 0.0f;
  increment_ = kNoIncrement;
  noise_ = kNoiseSeed;
}

float ModulatorOscillator::GlideTo(float increment, size_t n) {
  if (increment_ == kNoIncrement) increment_ = increment;
  return (increment - increment_) / static_cast<float>(n);
}

void ModulatorOscillator::Step(float glide) {
  increment_ += glide;
  phase_ += increment_;
  // An increment of a whole cycle or more still leaves a phase in 0..1.
  if (phase_ >= 1.0f) phase_ -= std::floor(phase_);
}

// A generator of its own, so the sequence is the same whatever else plays.
float ModulatorOscillator::NextNoise() {
  noise_ = dsp::XorshiftStep(noise_);
  return dsp::WordToBipolar<24>(noise_);
}

void ModulatorOscillator::Render(ModulatorShape shape, float increment, float* out, size_t n) {
  const float glide = GlideTo(increment, n);
  for (size_t i = 0; i < n; ++i) {
    Step(glide);
    switch (shape) {
      case ModulatorShape::Sine: out[i] = std::sin(2.0f * std::numbers::pi_v<float> * phase_); break;
      case ModulatorShape::Saw: out[i] = 2.0f * phase_ - 1.0f; break;
      case ModulatorShape::Square: out[i] = phase_ < 0.5f ? 1.0f : -1.0f; break;
      case ModulatorShape::Noise: out[i] = NextNoise(); break;
    }
  }
}

void ModulatorOscillator::Advance(float increment, size_t n) {
  const float glide = GlideTo(increment, n);
  for (size_t i = 0; i < n; ++i) Step(glide);
}

}  // namespace fendra
