#pragma once
#include "dsp/frames.h"

namespace mesvik {

// Four all-passes per side over a 2048-float ring; `amount` blends from the
// input to the smeared signal.
class Diffuser {
 public:
  static constexpr int kMemorySize = 2048;
  void Init(float* memory);
  void Process(dsp::FloatFrame* frames, int count);
  float amount = 0.0f;

 private:
  float* memory_ = nullptr;
  int position_ = 0;
};

}  // namespace mesvik
