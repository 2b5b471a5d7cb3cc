#pragma once
#include <algorithm>
#include <cstddef>

#include "dsp/fir_sum.h"

namespace dsp {

// The inputs a FIR filter keeps (float or dsp::FloatFrame frames). Zeroed or
// value-initialised, both forms hold silence.

// For a filter fed a frame at a time: the last kLength frames, each stored
// twice, so that kLength consecutive frames, newest first, can be read from
// any position without wrapping.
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

// For a filter fed blocks: the kHistory frames before a pass, oldest first,
// and up to kPass frames of the pass after them. A pass's frames are copied
// in before any output reads them: read back while their stores are still
// in flight, they would hold up every sum behind them.
template <class Frame, int kHistory, size_t kPass>
class FirPassInputs {
 public:
  void Clear() { std::fill(frames_, frames_ + kHistory + kPass, Frame{}); }

  // Copies count (at most kPass) frames in; returns where the first of
  // them lies, the frames before it being the ones that came before.
  const Frame* Begin(const Frame* in, size_t count) {
    std::copy(in, in + count, frames_ + kHistory);
    return frames_ + kHistory;
  }
  // Keeps the newest kHistory frames of the pass of count frames.
  void End(size_t count) { std::copy(frames_ + count, frames_ + count + kHistory, frames_); }

 private:
  Frame frames_[kHistory + kPass] = {};
};

}  // namespace dsp
