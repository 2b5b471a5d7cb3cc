#pragma once
#include <cstddef>
#include <cstdint>

// The voice's own modulator, for when no other voice feeds the module.
namespace fendra {

enum class ModulatorShape : int { Sine, Saw, Square, Noise };

class ModulatorOscillator {
 public:
  void Init();
  // n samples of the shape, -1..1, gliding across them from the last
  // call's increment to `increment` cycles per sample as the carrier glides
  // to a new note: locked at a whole ratio, the two hold their phase to
  // each other from note to note.
  void Render(ModulatorShape shape, float increment, float* out, size_t n);
  // Runs the phase alone while another voice is the modulator, so the
  // oscillator comes back where it would have been.
  void Advance(float increment, size_t n);

 private:
  static constexpr uint32_t kNoiseSeed = 0x2545F491u;
  // The increment before the first call, which starts at its own.
  static constexpr float kNoIncrement = -1.0f;

  // The change per sample that brings the increment to `increment` over n
  // samples.
  float GlideTo(float increment, size_t n);
  // One sample, the increment moved by `glide` first.
  void Step(float glide);
  float NextNoise();

  float phase_ = 0.0f;
  float increment_ = kNoIncrement;  // cycles per sample
  uint32_t noise_ = kNoiseSeed;
};

}  // namespace fendra
