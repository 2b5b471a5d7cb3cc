#pragma once
#include <cstdint>

#include "dsp/frames.h"

namespace mesvik {

// Two crossfaded taps sweeping a short delay: a pitch change without the
// dry signal. Its 4096 int16 hold the two channels' 2048-sample rings
// interleaved (the right one at index XOR 2048).
class PitchShifter {
 public:
  static constexpr int kMemorySize = 4096;
  void Init(int16_t* memory);
  void Clear();
  void Process(dsp::FloatFrame& frame);

  float ratio = 1.0f;
  float size = 2047.0f;  // samples

 private:
  int16_t* memory_ = nullptr;
  int position_ = 0;
  float phase_ = 0.0f;
};

}  // namespace mesvik
