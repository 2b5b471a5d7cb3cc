#pragma once
#include <optional>

#include "dsp/delay_reverb_runs.h"

namespace mesvik {

struct ReverbLayout {
  static constexpr int kSize = 16384;
  static constexpr float kScale = 4096.0f;
  static constexpr float kSampleRate = 32000.0f;
  static constexpr dsp::ReverbLines kLines = {{{0, 113}, {114, 162}, {277, 241}, {519, 399}},
                                              {919, 1653},
                                              {2573, 2038},
                                              {4612, 3411},
                                              {8024, 1913},
                                              {9938, 1663},
                                              {11602, 4782}};
  static constexpr std::optional<dsp::ReverbTap> kSmear = dsp::ReverbTap{40.0f, 60.0f};
  static constexpr dsp::ReverbTap kDelay2Tap{4730.0f, 100.0f};
  static constexpr std::optional<dsp::ReverbTap> kDelay1Tap = std::nullopt;
};

// The texture processor's reverb, also the send reverb of the effect rack;
// 32 kHz, stereo frames. The owner provides kMemorySize int16 entries and
// calls Init.
using Reverb = dsp::DelayReverbRuns<ReverbLayout>;

}  // namespace mesvik
