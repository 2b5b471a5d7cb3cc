#pragma once
#include <cstddef>
#include <cstdint>

#include "dsp/delay_reverb.h"

namespace durnig {

struct SpaceReverbLayout {
  static constexpr int kSize = 32768;
  static constexpr float kScale = 32768.0f;
  static constexpr float kSampleRate = 32000.0f;
  static constexpr dsp::ReverbLine kInput[4] = {{0, 150}, {151, 214}, {366, 319}, {686, 527}};
  static constexpr dsp::ReverbLine kTank1a{1214, 2182};
  static constexpr dsp::ReverbLine kTank1b{3397, 2690};
  static constexpr dsp::ReverbLine kDelay1{6088, 4501};
  static constexpr dsp::ReverbLine kTank2a{10590, 2525};
  static constexpr dsp::ReverbLine kTank2b{13116, 2197};
  static constexpr dsp::ReverbLine kDelay2{15314, kSize - 15314};
  static constexpr bool kSmear = true;
  static constexpr float kSmearOffset = 50.0f;
  static constexpr float kSmearDepth = 80.0f;
  static constexpr float kDelay2Offset = 6261.0f;
  static constexpr float kDelay2Depth = 100.0f;
  static constexpr bool kDelay1Modulated = false;
};

// The SPACE reverb of the modal synthesizer; 32 kHz. The owner provides
// kMemorySize int16 entries and calls Init.
class SpaceReverb : public dsp::DelayReverb<SpaceReverbLayout> {
 public:
  static constexpr int kMemorySize = SpaceReverbLayout::kSize;
  // Two channels in place.
  void Process(float* left, float* right, size_t count);
};

}  // namespace durnig
