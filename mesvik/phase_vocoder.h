#pragma once
#include <cstddef>
#include <cstdint>

#include "dsp/frames.h"
#include "mesvik/real_fft.h"
#include "mesvik/spectral_transform.h"
#include "mesvik/texture_parameters.h"

namespace mesvik {

// Short-time Fourier analysis and overlap-add resynthesis of one channel:
// the per-sample path only moves samples through two int16 rings; a frame's
// work (window, forward transform, spectral transform, inverse transform,
// overlap-add) is done by Work calls during the hop after the one that
// filled it, an even share per call. Nothing of it is needed earlier: the
// frame's samples stay in the analysis ring for that hop, and the first slot
// it writes is read out only after it.
class Stft {
 public:
  void Init(int frame_size, int hop, float* buffer_a, float* buffer_b, const float* window,
            int16_t* ring_memory, SpectralTransform* transform);
  void Process(const TextureParameters& p, const float* in, float* out, int count, int stride);
  // Takes up a ready frame (its parameters and random words, from the
  // calling thread's generator) once `start` samples of the next hop have
  // arrived. Does none of its work.
  void Buffer(int start);
  // Does such a share of the frame in hand that it is done by the call made
  // when `deadline` samples of the hop have arrived (or the last before),
  // given as many samples between calls as the most so far. Any thread, as
  // long as nothing else touches the vocoder meanwhile; `hold` only counts
  // the call. Process finishes the frame at the end of the hop in any case.
  void Work(int deadline, bool hold = false);
  bool busy() const { return busy_; }

 private:
  struct StageSize {
    int items;
    int cost;  // of one item, in rough units of time
  };
  int Stages() const;
  StageSize StageWork(int stage) const;
  void RunStage(int stage, int begin, int end);
  void BeginFrame();
  void Advance(int budget);

  int frame_size_ = 0;
  int log2_size_ = 0;
  int hop_ = 0;
  int ring_size_ = 0;
  float* buffer_a_ = nullptr;
  float* buffer_b_ = nullptr;
  const float* window_ = nullptr;
  int window_stride_ = 1;
  int16_t* analysis_ = nullptr;
  int16_t* synthesis_ = nullptr;
  int write_ = 0;
  int read_ = 0;
  int hop_fill_ = 0;
  uint32_t frames_ready_ = 0;
  uint32_t frames_done_ = 0;
  // Samples since the last Work call, and the most between two calls: the
  // shares are sized so that the deadline holds even if every call comes
  // that many samples after the one before.
  int since_work_ = 0;
  int span_ = 0;
  const TextureParameters* parameters_ = nullptr;
  SpectralTransform* transform_ = nullptr;

  // The frame in progress.
  bool busy_ = false;
  int stage_ = 0;
  int item_ = 0;
  int work_left_ = 0;
};

// SPECTRAL: analyses the live input (not the recording) and resynthesises it
// through the spectral transform, one Stft per channel sharing the frame
// buffers. Latency: frame size + hop = 5120 samples.
class PhaseVocoder {
 public:
  static constexpr int kFrameSize = 4096;

  // Carves both regions as bump allocators; mono passes an empty region 1.
  void Init(void* const regions[2], const size_t sizes[2], const float* window, int frame_size,
            int channels);
  // Once per block, before Process: takes up the frames that are due.
  void Buffer();
  // The frames' work, between blocks (Stft::Work).
  void Work();
  bool busy() const;
  void Process(const TextureParameters& p, const dsp::FloatFrame* in, dsp::FloatFrame* out,
               int count);

 private:
  int hop_ = kFrameSize / 4;
  Stft stft_[2];
  SpectralTransform transform_[2];
  int channels_ = 1;
  bool ok_ = false;  // the regions held every share
};

}  // namespace mesvik
