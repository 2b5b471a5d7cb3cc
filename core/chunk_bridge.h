#pragma once
#include <array>

#include "core/resamplers.h"
#include "dsp/frames.h"

namespace talv {

// Runs a 32 kHz process in fixed chunks behind a 48 kHz host. Each of the
// kInputs stereo inputs goes through its own downsampler into a ring; the
// process runs lazily, one chunk whenever the upsampler needs a frame, so it
// always sees whole chunks whatever the host's block size.
template <int kChunk, int kInputs>
class ChunkBridge {
 public:
  static constexpr int kRingSize = 512;
  static_assert((kRingSize & (kRingSize - 1)) == 0 && kChunk <= kRingSize / 2);
  using Inputs = std::array<std::array<dsp::FloatFrame, kChunk>, kInputs>;

  void Init() {
    for (auto& d : down_) d.Init();
    up_.Init();
    rings_ = {};
    inputs_ = {};
    ring_write_ = ring_read_ = 0;
    chunk_ = {};
    chunk_read_ = chunk_fill_ = 0;
  }

  // frames (a multiple of 3) of each input in, frames of output out.
  // process(const Inputs& in, dsp::FloatFrame* out) fills kChunk frames; the
  // inputs are zero where the rings ran dry.
  template <class Process>
  void Run(const float* const* in_left, const float* const* in_right, float* out_left,
           float* out_right, int frames, Process&& process) {
    for (int i = 0; i < kInputs; ++i) {
      int taken = 0;
      int w = ring_write_;
      for (int o = 0; o < frames * 2 / 3; ++o) {
        dsp::FloatFrame& slot = rings_[i][w];
        down_[i].Step(slot.l, slot.r, [&](float& l, float& r) {
          l = in_left[i][taken];
          r = in_right[i][taken];
          ++taken;
        });
        w = (w + 1) & (kRingSize - 1);
      }
    }
    ring_write_ = (ring_write_ + frames * 2 / 3) & (kRingSize - 1);
    for (int n = 0; n < frames; ++n) {
      up_.Step(out_left[n], out_right[n], [&](float& l, float& r) {
        if (chunk_read_ == chunk_fill_) {
          TakeInputs();
          process(static_cast<const Inputs&>(inputs_), chunk_.data());
          chunk_fill_ = kChunk;
          chunk_read_ = 0;
        }
        l = chunk_[chunk_read_].l;
        r = chunk_[chunk_read_].r;
        ++chunk_read_;
      });
    }
  }

 private:
  void TakeInputs() {
    const int waiting = (ring_write_ - ring_read_) & (kRingSize - 1);
    for (int i = 0; i < kInputs; ++i)
      for (int k = 0; k < kChunk; ++k)
        inputs_[i][k] = k < waiting ? rings_[i][(ring_read_ + k) & (kRingSize - 1)]
                                    : dsp::FloatFrame{0.0f, 0.0f};
    ring_read_ = (ring_read_ + (waiting < kChunk ? waiting : kChunk)) & (kRingSize - 1);
  }

  std::array<Downsampler48To32, kInputs> down_;
  Upsampler32To48 up_;
  std::array<std::array<dsp::FloatFrame, kRingSize>, kInputs> rings_ = {};
  Inputs inputs_ = {};
  int ring_write_ = 0;
  int ring_read_ = 0;
  std::array<dsp::FloatFrame, kChunk> chunk_ = {};
  int chunk_read_ = 0;
  int chunk_fill_ = 0;
};

}  // namespace talv
