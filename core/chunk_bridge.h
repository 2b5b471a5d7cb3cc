#pragma once
#include <algorithm>
#include <array>
#include <cstring>

#include "core/resamplers.h"
#include "dsp/frames.h"

namespace talv {

// Runs a 32 kHz process in fixed chunks behind a 48 kHz host. Each of the
// kInputs stereo inputs goes through its own downsampler into a ring; the
// process runs one chunk whenever the upsampler needs a frame, so it always
// sees whole chunks whatever the host's block size.
//
// Both rate changers work a pass of frames at a time and compute two output
// frames at once in four lanes, each lane adding its taps in the order of
// Downsampler48To32 and Upsampler32To48: the same bits as theirs.
template <int kChunk, int kInputs>
class ChunkBridge {
 public:
  static constexpr int kRingSize = 512;
  static_assert((kRingSize & (kRingSize - 1)) == 0 && kChunk <= kRingSize / 2);
  using Inputs = std::array<std::array<dsp::FloatFrame, kChunk>, kInputs>;

  void Init() {
    Downsampler48To32 down;
    down.Init();
    for (int k = 0; k < kTaps; ++k)
      down_taps_[k] = Lanes{down.Tap(0, k), down.Tap(0, k), down.Tap(1, k), down.Tap(1, k)};
    Upsampler32To48 up;
    up.Init();
    for (int p = 0; p < kUpPhases; ++p)
      for (int q = 0; q < kUpPhases; ++q)
        for (int k = 0; k < kTaps; ++k)
          up_taps_[p][q][k] = Lanes{up.Tap(p, k), up.Tap(p, k), up.Tap(q, k), up.Tap(q, k)};
    down_inputs_ = {};
    up_inputs_ = {};
    up_phase_ = 0;
    rings_ = {};
    inputs_ = {};
    ring_write_ = ring_read_ = 0;
    chunk_ = {};
    chunk_read_ = chunk_fill_ = 0;
  }

  // frames (a multiple of 3 where kInputs > 0) of each input in, frames of
  // output out. process(const Inputs& in, dsp::FloatFrame* out) fills kChunk
  // frames; the inputs are zero where the rings ran dry.
  template <class Process>
  void Run(const float* const* in_left, const float* const* in_right, float* out_left,
           float* out_right, int frames, Process&& process) {
    for (int done = 0; done < frames; done += kPass) {
      const int n = std::min(frames - done, kPass);
      for (int i = 0; i < kInputs; ++i) Downsample(i, in_left[i] + done, in_right[i] + done, n);
      ring_write_ = (ring_write_ + n * 2 / 3) & (kRingSize - 1);
    }
    for (int done = 0; done < frames; done += kPass)
      Upsample(out_left + done, out_right + done, std::min(frames - done, kPass), process);
  }

 private:
  using Lanes = float __attribute__((vector_size(16)));
  static constexpr int kTaps = Downsampler48To32::kTapsPerPhase;
  static constexpr int kUpPhases = Upsampler32To48::kPhases;
  static_assert(Upsampler32To48::kTapsPerPhase == kTaps && Downsampler48To32::kPhases == 2 &&
                Downsampler48To32::kPhaseStep == 3 && Upsampler32To48::kPhaseStep == 2);
  // Host frames per pass, whole groups of three.
  static constexpr int kPass = 192;
  // Each filter's inputs: the kHistory before the pass, oldest first, then
  // the pass's.
  static constexpr int kHistory = kTaps;
  using PassInputs = std::array<dsp::FloatFrame, kHistory + kPass>;

  // Each rate changer's gain L, applied after its sum as theirs is.
  static constexpr float kDownGain = Downsampler48To32::kPhases;
  static constexpr float kUpGain = Upsampler32To48::kPhases;

  // Two frames at once: lanes 0-1 the left and right of the output whose
  // newest input is x[a], lanes 2-3 of the one whose newest is x[b]; each
  // lane accumulated from zero, newest input first.
  static Lanes Pair(const Lanes* taps, const dsp::FloatFrame* x, int a, int b) {
    Lanes sum = {0.0f, 0.0f, 0.0f, 0.0f};
    if (b == a + 1) {
      // Both inputs side by side in memory: one load.
      for (int k = 0; k < kTaps; ++k) {
        Lanes in;
        std::memcpy(&in, &x[a - k], sizeof in);
        sum += taps[k] * in;
      }
      return sum;
    }
    for (int k = 0; k < kTaps; ++k) {
      float v[4];
      std::memcpy(v, &x[a - k], sizeof(dsp::FloatFrame));
      std::memcpy(v + 2, &x[b - k], sizeof(dsp::FloatFrame));
      Lanes in;
      std::memcpy(&in, v, sizeof in);
      sum += taps[k] * in;
    }
    return sum;
  }

  // Three inputs in, two outputs to ring i: the first at phase 0 after the
  // inputs so far, the second at phase 1 after one more.
  void Downsample(int i, const float* left, const float* right, int n) {
    dsp::FloatFrame* x = down_inputs_[i].data();
    for (int j = 0; j < n; ++j) x[kHistory + j] = {left[j], right[j]};
    int w = ring_write_;
    for (int g = 0; g < n / 3; ++g) {
      const int a = kHistory - 1 + 3 * g;
      const Lanes y = kDownGain * Pair(down_taps_, x, a, a + 1);
      rings_[i][w] = {y[0], y[1]};
      rings_[i][(w + 1) & (kRingSize - 1)] = {y[2], y[3]};
      w = (w + 2) & (kRingSize - 1);
    }
    std::copy(x + n, x + n + kHistory, x);
  }

  // Each output at the phase it reaches, from the inputs taken before it;
  // the phase moves by 2 of 3 per output and takes an input each time it
  // wraps.
  template <class Process>
  void Upsample(float* out_left, float* out_right, int n, Process& process) {
    int phases[kPass];
    int newest[kPass];
    int taken = 0;
    int phase = up_phase_;
    for (int o = 0; o < n; ++o) {
      phases[o] = phase;
      newest[o] = kHistory - 1 + taken;
      phase += Upsampler32To48::kPhaseStep;
      for (; phase >= kUpPhases; phase -= kUpPhases) ++taken;
    }
    up_phase_ = phase;
    dsp::FloatFrame* x = up_inputs_.data();
    for (int j = 0; j < taken; ++j) x[kHistory + j] = NextFrame(process);
    int o = 0;
    for (; o + 1 < n; o += 2) {
      const Lanes y = kUpGain * Pair(up_taps_[phases[o]][phases[o + 1]], x, newest[o], newest[o + 1]);
      out_left[o] = y[0];
      out_right[o] = y[1];
      out_left[o + 1] = y[2];
      out_right[o + 1] = y[3];
    }
    if (o < n) {
      const Lanes y = kUpGain * Pair(up_taps_[phases[o]][phases[o]], x, newest[o], newest[o]);
      out_left[o] = y[0];
      out_right[o] = y[1];
    }
    std::copy(x + taken, x + taken + kHistory, x);
  }

  template <class Process>
  dsp::FloatFrame NextFrame(Process& process) {
    if (chunk_read_ == chunk_fill_) {
      TakeInputs();
      process(static_cast<const Inputs&>(inputs_), chunk_.data());
      chunk_fill_ = kChunk;
      chunk_read_ = 0;
    }
    return chunk_[chunk_read_++];
  }

  void TakeInputs() {
    const int waiting = (ring_write_ - ring_read_) & (kRingSize - 1);
    for (int i = 0; i < kInputs; ++i)
      for (int k = 0; k < kChunk; ++k)
        inputs_[i][k] = k < waiting ? rings_[i][(ring_read_ + k) & (kRingSize - 1)]
                                    : dsp::FloatFrame{0.0f, 0.0f};
    ring_read_ = (ring_read_ + (waiting < kChunk ? waiting : kChunk)) & (kRingSize - 1);
  }

  Lanes down_taps_[kTaps] = {};
  Lanes up_taps_[kUpPhases][kUpPhases][kTaps] = {};
  std::array<PassInputs, kInputs> down_inputs_ = {};
  PassInputs up_inputs_ = {};
  int up_phase_ = 0;
  std::array<std::array<dsp::FloatFrame, kRingSize>, kInputs> rings_ = {};
  Inputs inputs_ = {};
  int ring_write_ = 0;
  int ring_read_ = 0;
  std::array<dsp::FloatFrame, kChunk> chunk_ = {};
  int chunk_read_ = 0;
  int chunk_fill_ = 0;
};

}  // namespace talv
