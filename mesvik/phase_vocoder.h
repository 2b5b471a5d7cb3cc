#pragma once
#include <cstddef>
#include <cstdint>

#include "dsp/frames.h"
#include "mesvik/real_fft.h"
#include "mesvik/spectral_transform.h"
#include "mesvik/texture_parameters.h"

namespace mesvik {

// Short-time Fourier analysis and overlap-add resynthesis of one channel:
// the per-sample path only moves samples through two int16 rings; one whole
// frame of work happens in Buffer, once per completed hop.
class Stft {
 public:
  void Init(RealFft* fft, int frame_size, int hop, float* buffer_a, float* buffer_b,
            const float* window, int16_t* ring_memory, SpectralTransform* transform);
  void Process(const TextureParameters& p, const float* in, float* out, int count, int stride);
  // Turns one ready frame into output, once at least `min_fill` samples of
  // the next hop have arrived.
  void Buffer(int min_fill = 0);

 private:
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
  const TextureParameters* parameters_ = nullptr;
  SpectralTransform* transform_ = nullptr;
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
  Stft stft_[2];
  SpectralTransform transform_[2];
  int channels_ = 1;
  bool ok_ = false;  // the regions held every share
};

}  // namespace mesvik
