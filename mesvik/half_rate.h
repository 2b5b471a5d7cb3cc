#pragma once
#include "dsp/frames.h"
#include "mesvik/tables.h"

namespace mesvik {

// Stereo history of the 45-tap half-band filter, each frame stored twice
// so that 45 consecutive frames can be read from any position.
class HalfRateHistory {
 public:
  void Init();

 protected:
  void Push(const dsp::FloatFrame& f);
  dsp::FloatFrame history_[2 * kHalfRateTaps] = {};
  int position_ = kHalfRateTaps - 1;  // the newest frame, moving down
};

// 32 kHz to 16 kHz: count input frames give count / 2 outputs.
class Downsampler2 : public HalfRateHistory {
 public:
  void Process(const dsp::FloatFrame* in, dsp::FloatFrame* out, int count);
};

// 16 kHz to 32 kHz: n input frames give 2n outputs.
class Upsampler2 : public HalfRateHistory {
 public:
  void Process(const dsp::FloatFrame* in, dsp::FloatFrame* out, int count);
};

}  // namespace mesvik
