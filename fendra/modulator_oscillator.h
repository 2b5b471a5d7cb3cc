#pragma once
#include <cstddef>
#include <cstdint>

// The voice's own modulator, for when no other voice feeds the module.
namespace fendra {

enum class ModulatorShape : int { Sine, Saw, Square, Noise };

class ModulatorOscillator {
 public:
  void Init();
  // n samples of the shape, -1..1, at `increment` cycles per sample.
  void Render(ModulatorShape shape, float increment, float* out, size_t n);
  // Runs the phase alone while another voice is the modulator, so the
  // oscillator comes back where it would have been.
  void Advance(float increment, size_t n);

 private:
  static constexpr uint32_t kNoiseSeed = 0x2545F491u;

  void Step(float increment);
  float NextNoise();

  float phase_ = 0.0f;
  uint32_t noise_ = kNoiseSeed;
};

}  // namespace fendra
