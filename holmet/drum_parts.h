#pragma once
#include <cstdint>

#include "dsp/fixed_svf.h"

namespace holmet {

// One resonant filter tuned from the module's tables; frequency in 1/128
// semitone on the MIDI scale, resonance 0..65535, punch 0..255
// (level-dependent tuning).
struct StateVariableFilter : dsp::FixedSvf<> {
  bool dirty;
  uint16_t frequency;
  uint16_t resonance;
  int32_t punch;
  int32_t f;
  int32_t damping;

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
