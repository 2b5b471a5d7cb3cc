#include "fendra/modulator_oscillator.h"

#include <cmath>
#include <numbers>

namespace fendra {

void ModulatorOscillator::Init() {
  phase_ = 0.0f;
  noise_ = kNoiseSeed;
}

void ModulatorOscillator::Step(float increment) {
  phase_ += increment;
  // An increment of a whole cycle or more still leaves a phase in 0..1.
  phase_ -= std::floor(phase_);
}

// A xorshift of its own, so the sequence is the same whatever else plays.
float ModulatorOscillator::NextNoise() {
  noise_ ^= noise_ << 13;
  noise_ ^= noise_ >> 17;
  noise_ ^= noise_ << 5;
  return static_cast<float>(noise_ >> 8) * (1.0f / 8388608.0f) - 1.0f;
}

void ModulatorOscillator::Render(ModulatorShape shape, float increment, float* out, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    Step(increment);
    switch (shape) {
      case ModulatorShape::Sine: out[i] = std::sin(2.0f * std::numbers::pi_v<float> * phase_); break;
      case ModulatorShape::Saw: out[i] = 2.0f * phase_ - 1.0f; break;
      case ModulatorShape::Square: out[i] = phase_ < 0.5f ? 1.0f : -1.0f; break;
      case ModulatorShape::Noise: out[i] = NextNoise(); break;
    }
  }
}

void ModulatorOscillator::Advance(float increment, size_t n) {
  for (size_t i = 0; i < n; ++i) Step(increment);
}

}  // namespace fendra
