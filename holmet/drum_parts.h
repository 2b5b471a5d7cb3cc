#pragma once
#include <cstdint>

#include "dsp/fixed_point.h"

namespace holmet {

// A delayed, exponentially decaying pulse: exciter, envelope or timer.
struct DelayedPulse {
  int32_t delay;
  int32_t decay;  // per-sample multiplier in 1/4096
  int32_t counter;
  int32_t level;  // never negative
  int32_t amplitude;

  // The level is kept: a retrigger adds to what is left.
  void Trigger(int32_t a) {
    counter = delay + 1;
    amplitude = a;
  }
  bool Waiting() const { return counter >= 2; }
  int32_t Step() {
    // 64-bit product: fast retriggers stack the level past 2^20, where a
    // 32-bit product would wrap into a click.
    level = static_cast<int32_t>((static_cast<int64_t>(level) * decay) >> 12);
    if (counter > 0 && --counter == 0) level += amplitude < 0 ? -amplitude : amplitude;
    return amplitude < 0 ? -level : level;
  }
};

// One resonant two-integrator filter; frequency in 1/128 semitone on the
// MIDI scale, resonance 0..65535, punch 0..255 (level-dependent tuning).
struct StateVariableFilter {
  bool dirty;
  uint16_t frequency;
  uint16_t resonance;
  int32_t punch;
  int32_t f;
  int32_t damping;
  int32_t lp;
  int32_t bp;

  void Set(uint16_t frequency_word, uint16_t resonance_word, int32_t punch_word) {
    dirty = true;
    frequency = frequency_word;
    resonance = resonance_word;
    punch = punch_word;
  }
  // One step; lp and bp hold the new state, the result is the high-pass.
  int32_t Step(int32_t x);
};

}  // namespace holmet
