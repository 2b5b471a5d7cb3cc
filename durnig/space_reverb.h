#pragma once
#include <optional>

#include "dsp/delay_reverb.h"

namespace durnig {

struct SpaceReverbLayout : dsp::ReverbMemory32768 {
  static constexpr float kSampleRate = 32000.0f;
  static constexpr std::optional<dsp::ReverbTap> kSmear = dsp::ReverbTap{50.0f, 80.0f};
  static constexpr dsp::ReverbTap kDelay2Tap{6261.0f, 100.0f};
  static constexpr std::optional<dsp::ReverbTap> kDelay1Tap = std::nullopt;
};

// The SPACE reverb of the modal synthesizer; 32 kHz, two channel arrays. The
// owner provides kMemorySize int16 entries and calls Init.
using SpaceReverb = dsp::DelayReverb<SpaceReverbLayout>;

}  // namespace durnig
