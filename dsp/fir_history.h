#pragma once
#include <algorithm>
#include <cstddef>
#include <iterator>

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

// For a filter fed blocks: the frames dealt into kStreams streams, frame i
// of a pass to stream i mod kStreams, so that a decimator's outputs, one
// every kStreams frames, read their inputs side by side. Each stream holds
// the kHistory frames before the pass, oldest first, and up to kPass frames
// of it. A pass's frames are copied in before any output reads them: read
// back while their stores are still in flight, they would hold up every sum
// behind them.
template <class Frame, int kStreams, int kHistory, size_t kPass>
class FirPassInputs {
 public:
  static constexpr int kStreamLength = kHistory + static_cast<int>(kPass);

  void Clear() { std::fill(std::begin(frames_), std::end(frames_), Frame{}); }

  // Deals count (a whole number of groups, at most kPass) frames in.
  void Begin(const Frame* in, size_t count) {
    for (size_t g = 0; g < count / kStreams; ++g) {
#pragma GCC unroll 16
      for (int r = 0; r < kStreams; ++r) Stream(r)[g] = in[g * kStreams + r];
    }
  }
  // Group g of stream r: frame g kStreams + r of the pass, g from -kHistory.
  // Stream r + 1 lies kStreamLength frames after stream r.
  Frame* Stream(int r) { return frames_ + r * kStreamLength + kHistory; }
  const Frame* Stream(int r) const { return frames_ + r * kStreamLength + kHistory; }
  // Keeps the newest kHistory groups of a pass of count frames, a whole
  // number of groups.
  void End(size_t count) {
    const size_t groups = count / kStreams;
    for (int r = 0; r < kStreams; ++r) {
      Frame* s = frames_ + r * kStreamLength;
      std::copy(s + groups, s + groups + kHistory, s);
    }
  }

 private:
  Frame frames_[kStreams * kStreamLength] = {};
};

}  // namespace dsp
