/*
 * Runs one sample at a time through a fixed-point state-variable filter whose coefficients are
 * looked up only when a setting has changed. The setters clamp to 0..65535 and raise a flag, and
 * the next step turns frequency and resonance into coefficients before it filters.
 */
#pragma once
#include <cstdint>

#include "dsp/fixed_point.h"
#include "dsp/fixed_svf.h"
#include "tesmar/lookup.h"
#include "tesmar/tables.h"

namespace tesmar {

// A state-variable filter tuned from the module's tables, with an optional
// punch and the output its mode picks.
struct DrumFilter : dsp::FixedSvf<> {
  enum Mode : uint8_t { kLowPass, kBandPass, kHighPass };

  bool dirty = true;
  uint16_t frequency = 4224;  // 1/128 semitone
  uint16_t resonance = 16384;
  int32_t punch = 0;
  uint16_t f = 0;
  uint16_t d = 0;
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
    // The base step returns the high-pass as 64 bits, hence the saturation on that branch;
    // band-pass and low-pass are read from the base's state after the step.
    const int64_t hp = FixedSvf::Step(x, f, d, punch);
    return mode == kBandPass ? bp : (mode == kHighPass ? dsp::Saturate32(hp) : lp);
  }
};

}  // namespace tesmar
