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
// overlap-add) is spread over the Buffer calls of the hop after the one that
// filled it, an even share per call. Nothing of it is needed earlier: the
// frame's samples stay in the analysis ring for that hop, and the first slot
// it writes is read out only after it.
class Stft {
 public:
  void Init(RealFft* fft, int frame_size, int hop, float* buffer_a, float* buffer_b,
            const float* window, int16_t* ring_memory, SpectralTransform* transform);
  void Process(const TextureParameters& p, const float* in, float* out, int count, int stride);
  // Takes up a ready frame once `start` samples of the next hop have
  // arrived, and does such a share of it that it is done when `deadline`
  // samples have. Process finishes it at the end of the hop in any case.
  void Buffer(int start, int deadline);

 private:
  struct Work {
    int items;
    int cost;  // of one item, in rough units of time
  };
  int Stages() const;
  Work StageWork(int stage) const;
  void RunStage(int stage, int begin, int end);
  int BeginFrame();
  void Advance(int budget);

  RealFft* fft_ = nullptr;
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
  // The largest Process call so far: the shares are sized so that the
  // deadline holds even if every call brings that many samples.
  int block_ = 1;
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
  void Buffer();
  void Process(const TextureParameters& p, const dsp::FloatFrame* in, dsp::FloatFrame* out,
               int count);

 private:
  RealFft fft_;
  int hop_ = kFrameSize / 4;
  Stft stft_[2];
  SpectralTransform transform_[2];
  int channels_ = 1;
  bool ok_ = false;  // the regions held every share
};

}  // namespace mesvik
