#pragma once
#include <cstddef>
#include <cstdint>

#include "dsp/delay_reverb.h"

namespace kalvo {

struct ReverbLayout {
  static constexpr int kSize = 32768;
  static constexpr float kScale = 32768.0f;
  static constexpr float kSampleRate = 48000.0f;
  static constexpr dsp::ReverbLine kInput[4] = {{0, 150}, {151, 214}, {366, 319}, {686, 527}};
  static constexpr dsp::ReverbLine kTank1a{1214, 2182};
  static constexpr dsp::ReverbLine kTank1b{3397, 2690};
  static constexpr dsp::ReverbLine kDelay1{6088, 4501};
  static constexpr dsp::ReverbLine kTank2a{10590, 2525};
  static constexpr dsp::ReverbLine kTank2b{13116, 2197};
  static constexpr dsp::ReverbLine kDelay2{15314, kSize - 15314};
  static constexpr bool kSmear = false;
  static constexpr float kDelay2Offset = 6286.0f;
  static constexpr float kDelay2Depth = 50.0f;
  // At the deepest swing the read lands on the tail, where the next entry
  // carries no weight.
  static constexpr bool kDelay1Modulated = true;
  static constexpr float kDelay1Offset = 4480.0f;
  static constexpr float kDelay1Depth = 40.0f;
};

// The reverb of both kalvo parts; 48 kHz. The owner provides kMemorySize
// int16 entries and calls Init.
class Reverb : public dsp::DelayReverb<ReverbLayout> {
 public:
  static constexpr int kMemorySize = ReverbLayout::kSize;
  // Two channels in place.
  void Process(float* left, float* right, size_t count);
};

}  // namespace kalvo
