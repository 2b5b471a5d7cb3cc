#include "mesvik/phase_vocoder.h"

#include <algorithm>
#include <cstring>

#include "dsp/clamp.h"
#include "dsp/float_to_short.h"
#include "mesvik/tables.h"

namespace mesvik {
namespace {

// A region handed out front to back; a request that does not fit gets
// nothing and leaves the region as it was.
struct Region {
  uint8_t* next;
  size_t left;
  void* Take(size_t bytes) {
    if (next == nullptr || bytes > left) return nullptr;
    void* p = next;
    next += bytes;
    left -= bytes;
    return p;
  }
};

}  // namespace

void Stft::Init(RealFft* fft, int frame_size, int hop, float* buffer_a, float* buffer_b,
                const float* window, int16_t* ring_memory, SpectralTransform* transform) {
  fft_ = fft;
  frame_size_ = frame_size;
  log2_size_ = 0;
  while ((1 << log2_size_) < frame_size) ++log2_size_;
  hop_ = hop;
  ring_size_ = frame_size + hop;
  buffer_a_ = buffer_a;
  buffer_b_ = buffer_b;
  window_ = window;
  window_stride_ = kSpectralWindowSize / frame_size;
  analysis_ = ring_memory;
  synthesis_ = ring_memory + ring_size_;
  std::memset(ring_memory, 0, sizeof(int16_t) * 2 * static_cast<size_t>(ring_size_));
  write_ = 0;
  read_ = (2 * hop) % ring_size_;
  hop_fill_ = 0;
  frames_ready_ = frames_done_ = 0;
  parameters_ = nullptr;
  transform_ = transform;
}

void Stft::Process(const TextureParameters& p, const float* in, float* out, int count,
                   int stride) {
  parameters_ = &p;
  while (count > 0) {
    const int chunk = hop_ - hop_fill_ < count ? hop_ - hop_fill_ : count;
    for (int j = 0; j < chunk; ++j, in += stride, out += stride) {
      analysis_[write_ + j] = dsp::FloatToShort(*in, 32768.0f);
      *out = static_cast<float>(synthesis_[write_ + j]) * (1.0f / 16384.0f);
    }
    write_ += chunk;
    if (write_ >= ring_size_) write_ -= ring_size_;
    hop_fill_ += chunk;
    if (hop_fill_ >= hop_) {
      ++frames_ready_;
      hop_fill_ -= hop_;
    }
    count -= chunk;
  }
}

void Stft::Buffer(int min_fill) {
  if (frames_ready_ == frames_done_ || parameters_ == nullptr || hop_fill_ < min_fill) return;
  const int n = frame_size_;
  for (int i = 0; i < n; ++i) {
    int at = read_ + i;
    if (at >= ring_size_) at -= ring_size_;
    buffer_a_[i] = window_[i * window_stride_] * static_cast<float>(analysis_[at]);
  }
  fft_->Forward(buffer_a_, buffer_b_, log2_size_);
  transform_->Process(*parameters_, buffer_b_, buffer_a_);
  fft_->Inverse(buffer_a_, buffer_b_, log2_size_);
  const float scale = 1.0f / static_cast<float>((n * n / hop_) >> 1);
  for (int i = 0; i < n; ++i) {
    int at = read_ + i;
    if (at >= ring_size_) at -= ring_size_;
    int v = dsp::TruncClamp(buffer_b_[i] * window_[i * window_stride_] * scale, -65536, 65536);
    if (i < n - hop_) v += synthesis_[at];
    synthesis_[at] = static_cast<int16_t>(dsp::Clamp(v, -32768, 32767));
  }
  read_ += hop_;
  if (read_ >= ring_size_) read_ -= ring_size_;
  ++frames_done_;
}

void PhaseVocoder::Init(void* const regions[2], const size_t sizes[2], const float* window,
                        int frame_size, int channels) {
  channels_ = channels;
  Region region[2] = {{static_cast<uint8_t*>(regions[0]), sizes[0]},
                      {static_cast<uint8_t*>(regions[1]), sizes[1]}};
  const size_t frame_bytes = sizeof(float) * static_cast<size_t>(frame_size);
  float* a = static_cast<float*>(region[0].Take(frame_bytes));
  float* b = static_cast<float*>(region[channels == 1 ? 0 : 1].Take(frame_bytes));
  int16_t* rings[2] = {};
  for (int c = 0; c < channels; ++c)
    rings[c] = static_cast<int16_t*>(region[c].Take(sizeof(float) * static_cast<size_t>(frame_size + frame_size / 2)));
  const size_t group_bytes = sizeof(float) * static_cast<size_t>(frame_size / 2 - 16);
  size_t groups = SpectralTransform::kMaxGroups;
  for (int c = 0; c < channels; ++c) groups = std::min(groups, region[c].left / group_bytes);
  // Fewer than two groups leave no texture to play: the channel stays idle.
  ok_ = a != nullptr && b != nullptr && groups >= 2;
  for (int c = 0; c < channels && ok_; ++c) {
    float* memory = static_cast<float*>(region[c].Take(groups * group_bytes));
    ok_ = rings[c] != nullptr && memory != nullptr;
    if (!ok_) break;
    transform_[c].Init(memory, frame_size, static_cast<int>(groups));
    stft_[c].Init(&fft_, frame_size, frame_size / 4, a, b, window, rings[c], &transform_[c]);
  }
}

void PhaseVocoder::Buffer() {
  if (!ok_) return;
  stft_[0].Buffer();
  // The right channel's frame half a hop later, so that the two frames land
  // in different blocks. The result is the same: its samples stay in the
  // analysis ring for a whole hop, and the first slot it writes is read out
  // a hop after the frame became ready.
  if (channels_ == 2) stft_[1].Buffer(PhaseVocoder::kFrameSize / 8);
}

void PhaseVocoder::Process(const TextureParameters& p, const dsp::FloatFrame* in,
                           dsp::FloatFrame* out, int count) {
  if (!ok_) {
    for (int i = 0; i < count; ++i) out[i] = {0.0f, 0.0f};
    return;
  }
  const float* src = &in[0].l;
  float* dst = &out[0].l;
  for (int c = 0; c < channels_; ++c) stft_[c].Process(p, src + c, dst + c, count, 2);
}

}  // namespace mesvik
