#pragma once
#include <cstddef>
#include <cstdint>

#include "dsp/delay_reverb.h"
#include "dsp/frames.h"

namespace mesvik {

struct ReverbLayout {
  static constexpr int kSize = 16384;
  static constexpr float kScale = 4096.0f;
  static constexpr float kSampleRate = 32000.0f;
  static constexpr dsp::ReverbLine kInput[4] = {{0, 113}, {114, 162}, {277, 241}, {519, 399}};
  static constexpr dsp::ReverbLine kTank1a{919, 1653};
  static constexpr dsp::ReverbLine kTank1b{2573, 2038};
  static constexpr dsp::ReverbLine kDelay1{4612, 3411};
  static constexpr dsp::ReverbLine kTank2a{8024, 1913};
  static constexpr dsp::ReverbLine kTank2b{9938, 1663};
  static constexpr dsp::ReverbLine kDelay2{11602, 4782};
  static constexpr bool kSmear = true;
  static constexpr float kSmearOffset = 40.0f;
  static constexpr float kSmearDepth = 60.0f;
  static constexpr float kDelay2Offset = 4730.0f;
  static constexpr float kDelay2Depth = 100.0f;
  static constexpr bool kDelay1Modulated = false;
};
static_assert(ReverbLayout::kDelay2.base + ReverbLayout::kDelay2.length == ReverbLayout::kSize);

// The texture processor's reverb, also the send reverb of the effect rack;
// 32 kHz. The owner provides kMemorySize int16 entries and calls Init.
class Reverb : public dsp::DelayReverb<ReverbLayout> {
 public:
  static constexpr int kMemorySize = ReverbLayout::kSize;
  // Stereo frames in place.
  void Process(dsp::FloatFrame* frames, size_t count);
};

}  // namespace mesvik
