#pragma once
#include <cstddef>
#include <cstdint>

namespace kalvo {

// Two-operator phase modulation: the modulator's ratio is quantised by
// structure, the index follows brightness and a decay envelope, the decay
// times follow damping and the feedback follows position.
class FmVoice {
 public:
  void Init();
  // Restarts both envelopes; the amplitude and index move there at their slew.
  void Strike() { envelope_1_ = envelope_2_ = 1.0f; }
  // Overwrites n samples: out gets the carrier plus half the modulator, aux
  // half the modulator.
  void Process(float* out, float* aux, size_t n);
  // The lower of the two operators' frequencies the last call reached.
  float LowestFrequency() const {
    return previous_carrier_ < previous_modulator_ ? previous_carrier_ : previous_modulator_;
  }

  // Written by the owner before each call.
  float frequency = 0.0f;  // carrier, cycles per sample
  float structure = 0.0f;
  float brightness = 0.0f;
  float damping = 0.0f;
  float position = 0.0f;

 private:
  float previous_carrier_ = 0.0f;
  float previous_modulator_ = 0.0f;
  float previous_brightness_ = 0.0f;
  float previous_feedback_ = 0.0f;
  float envelope_1_ = 0.0f;
  float envelope_2_ = 0.0f;
  float amplitude_ = 0.0f;
  float index_ = 0.0f;
  uint32_t carrier_phase_ = 0;
  uint32_t modulator_phase_ = 0;
  float smoothed_carrier_ = 0.0f;
};

}  // namespace kalvo
