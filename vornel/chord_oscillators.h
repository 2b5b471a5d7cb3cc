#pragma once
#include <cstddef>
#include <cstdint>

namespace vornel {

// An organ-style divide-down oscillator: one counter gives saws and squares
// at 1, 2, 4 and 8 times the frequency, mixed by a registration of 7 levels
// (saw f, square f, saw 2f, square 2f, saw 4f, square 4f, saw 8f).
class DivideDownOscillator {
 public:
  static constexpr int kRegistration = 7;

  // Adds n samples into out.
  void Render(const float* registration, float* out, size_t n, float frequency, float gain);

 private:
  float counter_ = 0.0f;
  float pending_ = 0.0f;
  uint32_t step_ = 0;
  float increment_ = 0.0f;
  float a_ = 0.0f, b_ = 0.0f, c_ = 0.0f, d_ = 0.0f;
};

// Reads the chord waves (stored integrated) at a blendable position and
// differentiates them back.
class ChordWavetableOscillator {
 public:
  // Adds n samples into out.
  void Render(float* out, size_t n, float frequency, float gain, float position);

 private:
  float phase_ = 0.0f;
  float frequency_ = 0.0f;
  float gain_ = 0.0f;
  float position_ = 0.0f;
  float y1_ = 0.0f;
  float y2_ = 0.0f;
  float previous_ = 0.0f;
};

}  // namespace vornel
