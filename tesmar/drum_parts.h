#pragma once
#include <cstdint>

#include "dsp/fixed_point.h"
#include "tesmar/lookup.h"
#include "tesmar/tables.h"

namespace tesmar {

// A delayed impulse into a one-pole decay, stepped once per sample pair.
struct Excitation {
  int32_t delay = 0;      // steps until the impulse
  uint32_t decay = 4093;  // per-step factor, 1/4096
  int32_t counter = 0;
  int32_t state = 0;
  int32_t level = 0;  // signed impulse height

  void Configure(int32_t steps, uint32_t factor) {
    delay = steps;
    decay = factor;
  }
  void Trigger(int32_t height) {
    level = height;
    counter = delay + 1;
  }
  bool Pending() const { return counter != 0; }
  int32_t Step() {
    state = dsp::Saturate32(static_cast<int64_t>(decay) * state >> 12);
    if (counter > 0 && --counter == 0) state = dsp::Saturate32(int64_t{state} + (level < 0 ? -int64_t{level} : level));
    return level < 0 ? -state : state;
  }
};

// A state-variable filter with an optional punch: a level-dependent rise of
// cutoff and damping that makes a kick's attack snap.
struct DrumFilter {
  enum Mode : uint8_t { kLowPass, kBandPass, kHighPass };

  bool dirty = true;
  uint16_t frequency = 4224;  // 1/128 semitone
  uint16_t resonance = 16384;
  int32_t punch = 0;
  uint16_t f = 0;
  uint16_t d = 0;
  int32_t lp = 0;
  int32_t bp = 0;
  Mode mode = kBandPass;

  void SetFrequency(int32_t pitch) {
    const uint16_t v = static_cast<uint16_t>(pitch < 0 ? 0 : (pitch > 65535 ? 65535 : pitch));
    if (v != frequency) dirty = true;
    frequency = v;
  }
  void SetResonance(int32_t r) {
    resonance = static_cast<uint16_t>(r < 0 ? 0 : (r > 65535 ? 65535 : r));
    dirty = true;
  }

  int32_t Step(int32_t x) {
    if (dirty) {
      f = static_cast<uint16_t>(SemitoneAt(kFilterCutoffTable, frequency));
      d = static_cast<uint16_t>(SemitoneAt(kFilterDampTable, resonance));
      dirty = false;
    }
    const int64_t level = lp < 4097 ? 2048 : lp;
    const int64_t cutoff = f + (punch * (level >> 4) >> 9);
    const int64_t damping = punch != 0 ? d + ((level - 2048) >> 3) : d;
    lp = dsp::ClampSample(lp + (cutoff * bp >> 15));
    const int64_t hp = x - lp - (bp * damping >> 15);
    bp = dsp::ClampSample(bp + (cutoff * hp >> 15));
    return mode == kBandPass ? bp : (mode == kHighPass ? dsp::Saturate32(hp) : lp);
  }
};

}  // namespace tesmar
