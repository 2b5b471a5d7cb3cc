#pragma once
#include <cstddef>
#include <cstdint>

namespace vornel {

inline constexpr int kLpcOrder = 10;

// One decoded frame of coded speech: period 0 is unvoiced; k0 and k1 are in
// 1/32768, k2..k9 in 1/128.
struct LpcFrame {
  uint8_t energy;
  uint8_t period;
  int16_t k0;
  int16_t k1;
  int8_t k[8];
};

// Five vowels, then ten short consonant-like frames.
inline constexpr int kLpcBuiltInVowels = 5;
inline constexpr int kLpcBuiltInFrameCount = 15;
extern const LpcFrame kLpcBuiltInFrames[kLpcBuiltInFrameCount];

// The code tables of the coded frames.
struct LpcQuantisers {
  uint8_t energy[16];
  uint8_t period[64];
  int16_t k0[32];
  int16_t k1[32];
  int8_t k2[16];
  int8_t k3[16];
  int8_t k4[16];
  int8_t k5[16];
  int8_t k6[16];
  int8_t k7[8];
  int8_t k8[8];
  int8_t k9[8];
};
extern const LpcQuantisers kLpcQuantisers;

// A ten-pole lattice driven by a pulse train or noise, at about 8 kHz.
class LinearPredictiveSynth {
 public:
  void PlayFrame(const LpcFrame& a, const LpcFrame& b, float x);
  void Render(float* excitation, float* speech, size_t n, float prosody, float pitch_scale);

 private:
  float phase_ = 0.0f;
  float frequency_ = 0.0125f;  // cycles per LPC sample
  float noise_gain_ = 0.0f;
  float pulse_gain_ = 0.0f;
  float pending_ = 0.0f;
  float middle_ = 0.0f;  // the current pulse's area over its period
  int32_t pulse_index_ = 0;
  float k_[kLpcOrder] = {};
  float b_[kLpcOrder] = {};
};

}  // namespace vornel
