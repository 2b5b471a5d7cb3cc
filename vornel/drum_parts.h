#pragma once
#include <cstdint>

#include "vornel/sine.h"

// Pieces the three drum engines share.
namespace vornel::drum {

// A one-pole low-pass with coefficient g.
struct OnePole {
  float z = 0.0f;
  float Process(float x, float g) {
    const float y = (g * x + z) / (1.0f + g);
    z = y + (x - y) * g;
    return y;
  }
};

// A hit: the amplitude held for 48 samples (one less on the last), then a
// per-sample decay.
struct DelayedPulse {
  static constexpr int32_t kLength = 48;
  int32_t counter = 0;
  float value = 0.0f;
  float amplitude = 0.0f;

  void Strike(float accent) {
    counter = kLength;
    amplitude = 3.0f + 7.0f * accent;
  }
  float Next(float decay) {
    if (counter > 0) {
      --counter;
      value = counter == 0 ? amplitude - 1.0f : amplitude;
    } else {
      value *= decay;
    }
    return value;
  }
};

// sin and cos of 2 pi phase, 0 <= phase < 1.
inline float SinOf(float phase) { return Sine(phase); }
inline float CosOf(float phase) {
  const float x = phase * static_cast<float>(kSineTableCycle) + static_cast<float>(kSineTableCycle / 4);
  const int i = static_cast<int>(x);
  return kSineTable[i] + (x - static_cast<float>(i)) * (kSineTable[i + 1] - kSineTable[i]);
}

// The fractional part, 0..1 also for negative phases.
inline float Wrap(float phase) {
  const float f = phase - static_cast<float>(static_cast<int32_t>(phase));
  return f < 0.0f ? f + 1.0f : f;
}

}  // namespace vornel::drum
