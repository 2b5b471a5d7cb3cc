#pragma once
#include "dsp/fir_sum.h"

namespace dsp {

// The last kLength inputs of a FIR filter fed a frame at a time (float or
// dsp::FloatFrame frames), each stored twice, so that kLength consecutive
// frames, newest first, can be read from any position without wrapping.
// Zeroed or value-initialised, it holds silence.
template <class Frame, int kLength>
class FirHistory {
 public:
  void Clear() { *this = {}; }

  void Push(const Frame& x) {
    position_ = (position_ == 0 ? kLength : position_) - 1;
    frames_[position_] = frames_[position_ + kLength] = x;
  }

  // FirSum over the count newest frames.
  template <int kTapStride>
  Frame Sum(const float* h, int count) const {
    return FirSum<kTapStride, 1>(h, frames_ + position_, count);
  }

 private:
  Frame frames_[2 * kLength] = {};
  int position_ = 0;  // the newest frame; moves backwards
};

}  // namespace dsp
