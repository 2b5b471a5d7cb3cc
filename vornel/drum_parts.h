#pragma once
#include <cstdint>

#include "dsp/random.h"
#include "vornel/sine.h"

// Pieces the three drum engines share.
namespace vornel::drum {

// A state-variable section: coefficient g, damping k.
struct Section {
  float g = 0.0f, k = 0.0f, h = 0.0f;
  float s1 = 0.0f, s2 = 0.0f;
  float hp = 0.0f, bp = 0.0f, lp = 0.0f;

  Section() = default;
  Section(float coefficient, float damping) { Set(coefficient, damping); }
  void Set(float coefficient, float damping) {
    g = coefficient;
    k = damping;
    h = 1.0f / (1.0f + g * (g + k));
  }
  void Process(float x) {
    hp = (x - s1 * (g + k) - s2) * h;
    bp = g * hp + s1;
    lp = g * bp + s2;
    s1 = bp + g * hp;
    s2 = lp + g * bp;
  }
};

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

// Uniform in -1..1 and in 0..1 from one generator word.
inline float Bipolar(uint32_t word) { return static_cast<float>(word) * 4.656613e-10f - 1.0f; }
inline float Unipolar(uint32_t word) { return static_cast<float>(word) * 2.3283064e-10f; }

}  // namespace vornel::drum
