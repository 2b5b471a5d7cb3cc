#pragma once
#include <optional>

#include "dsp/delay_reverb_runs.h"

namespace kalvo {

struct ReverbLayout : dsp::ReverbMemory32768 {
  static constexpr float kSampleRate = 48000.0f;
  static constexpr std::optional<dsp::ReverbTap> kSmear = std::nullopt;
  static constexpr dsp::ReverbTap kDelay2Tap{6286.0f, 50.0f};
  // At the deepest swing the read lands on the tail, where the next entry
  // carries no weight.
  static constexpr std::optional<dsp::ReverbTap> kDelay1Tap = dsp::ReverbTap{4480.0f, 40.0f};
};

// The reverb of both kalvo parts; 48 kHz, two channel arrays. The owner
// provides kMemorySize int16 entries and calls Init.
using Reverb = dsp::DelayReverbRuns<ReverbLayout>;

}  // namespace kalvo
