#include "mesvik/phase_vocoder.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "dsp/clamp.h"
#include "dsp/float_to_short.h"
#include "mesvik/float4.h"
#include "mesvik/tables.h"

namespace mesvik {
namespace {

using Short4 = int16_t __attribute__((vector_size(8)));

// Entries i .. i+3 of a window read every stride entries.
Float4 Window4(const float* window, int stride, int i) {
  if (stride == 1) return Load4(window + i);
  const float* w = window + i * stride;
  return Float4{w[0], w[stride], w[2 * stride], w[3 * stride]};
}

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

// Rough time of one sample of the window and of the overlap-add, in the
// units of the spectral transform's stage costs.
constexpr int kWindowCost = 3;
constexpr int kOverlapAddCost = 7;

}  // namespace

void Stft::Init(int frame_size, int hop, float* buffer_a, float* buffer_b, const float* window,
                int16_t* ring_memory, SpectralTransform* transform) {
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
  since_work_ = span_ = 0;
  parameters_ = nullptr;
  transform_ = transform;
  busy_ = false;
}

void Stft::Process(const TextureParameters& p, const float* in, float* out, int count,
                   int stride) {
  parameters_ = &p;
  since_work_ += count;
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
      // The next hop overwrites the oldest samples of the frame in hand and
      // reads what it writes: whatever the block sizes, it is done by now.
      if (busy_) Advance(work_left_);
    }
    count -= chunk;
  }
}

void Stft::Buffer(int start) {
  if (!busy_ && frames_ready_ != frames_done_ && parameters_ != nullptr && hop_fill_ >= start)
    BeginFrame();
}

void Stft::Work(int deadline, bool hold) {
  span_ = std::max({span_, since_work_, 1});
  since_work_ = 0;
  if (!busy_ || hold) return;
  // The calls left up to the deadline, this one included; a frame behind
  // its deadline, or with more frames waiting, is done whole.
  int calls = hop_fill_ <= deadline ? (deadline - hop_fill_) / span_ + 1 : 1;
  if (frames_ready_ - frames_done_ > 1) calls = 1;
  Advance((work_left_ + calls - 1) / calls);
}

// Stage 0 windows the frame into buffer A, stages 1 .. L run the forward
// transform into buffer B, then the spectral transform from B into A, L
// stages of the inverse transform into B, and the last stage overlap-adds.
int Stft::Stages() const { return 2 + 2 * log2_size_ + SpectralTransform::kStages; }

Stft::StageSize Stft::StageWork(int stage) const {
  const int l = log2_size_;
  if (stage == 0) return {frame_size_, kWindowCost};
  if (stage <= l)
    return {RealFft::ForwardPassItems(stage - 1, l), RealFft::ForwardPassCost(stage - 1, l)};
  stage -= l + 1;
  if (stage < SpectralTransform::kStages)
    return {transform_->StageItems(stage), SpectralTransform::StageCost(stage)};
  stage -= SpectralTransform::kStages;
  if (stage < l) return {RealFft::InversePassItems(stage, l), RealFft::InversePassCost(stage, l)};
  return {frame_size_, kOverlapAddCost};
}

void Stft::RunStage(int stage, int begin, int end) {
  const int l = log2_size_;
  // The ring's slots for items begin .. end-1 in two runs, before and after
  // its end, each loop plain enough to vectorise.
  const int wrap = std::clamp(ring_size_ - read_, begin, end);
  if (stage == 0) {
    auto take = [&](int from, int to, int offset) {
      int i = from;
      for (; i + 4 <= to; i += 4) {
        Short4 x;
        std::memcpy(&x, analysis_ + i + offset, sizeof x);
        Store4(buffer_a_ + i, Window4(window_, window_stride_, i) * __builtin_convertvector(x, Float4));
      }
      for (; i < to; ++i)
        buffer_a_[i] = window_[i * window_stride_] * static_cast<float>(analysis_[i + offset]);
    };
    take(begin, wrap, read_);
    take(wrap, end, read_ - ring_size_);
    return;
  }
  if (stage <= l) {
    RealFft::ForwardPass(stage - 1, buffer_a_, buffer_b_, l, begin, end);
    return;
  }
  stage -= l + 1;
  if (stage < SpectralTransform::kStages) {
    transform_->RunStage(stage, begin, end);
    return;
  }
  stage -= SpectralTransform::kStages;
  if (stage < l) {
    RealFft::InversePass(stage, buffer_a_, buffer_b_, l, begin, end);
    return;
  }
  // Overlap-add: the last hop's worth of slots is written fresh.
  const int n = frame_size_;
  const float scale = 1.0f / static_cast<float>((n * n / hop_) >> 1);
  const int fresh = n - hop_;
  // Slots from `fresh` on start from nothing, those below keep what the
  // frames before added.
  auto add = [&](int from, int to, int offset, auto keep) {
    int i = from;
    for (; i + 4 <= to; i += 4) {
      // TruncClamp and Clamp lane by lane; the float is clamped before its
      // conversion, which then is exact at the limits.
      const Float4 x = Load4(buffer_b_ + i) * Window4(window_, window_stride_, i) * scale;
      const Float4 lo = Float4{} - 65536.0f, hi = Float4{} + 65536.0f;
      Int4 sum = __builtin_convertvector(x > lo ? (x < hi ? x : hi) : lo, Int4);
      Short4 slots;
      if constexpr (decltype(keep)::value) {
        std::memcpy(&slots, synthesis_ + i + offset, sizeof slots);
        sum += __builtin_convertvector(slots, Int4);
      }
      sum = sum < -32768 ? Int4{} - 32768 : sum;
      sum = sum > 32767 ? Int4{} + 32767 : sum;
      slots = __builtin_convertvector(sum, Short4);
      std::memcpy(synthesis_ + i + offset, &slots, sizeof slots);
    }
    for (; i < to; ++i) {
      const int kept = decltype(keep)::value ? synthesis_[i + offset] : 0;
      const int v = dsp::TruncClamp(buffer_b_[i] * window_[i * window_stride_] * scale, -65536, 65536);
      synthesis_[i + offset] = static_cast<int16_t>(dsp::Clamp(v + kept, -32768, 32767));
    }
  };
  auto add_both = [&](int from, int to, int offset) {
    const int split = std::clamp(fresh, from, to);
    add(from, split, offset, std::true_type{});
    add(split, to, offset, std::false_type{});
  };
  add_both(begin, wrap, read_);
  add_both(wrap, end, read_ - ring_size_);
}

void Stft::BeginFrame() {
  busy_ = true;
  stage_ = 0;
  item_ = 0;
  // The parameters and random words of the moment the frame is taken up.
  transform_->Begin(*parameters_, buffer_b_, buffer_a_);
  work_left_ = 0;
  for (int stage = 0; stage < Stages(); ++stage) {
    const StageSize w = StageWork(stage);
    work_left_ += w.items * w.cost;
  }
}

void Stft::Advance(int budget) {
  while (busy_ && budget > 0) {
    const StageSize w = StageWork(stage_);
    const int take = std::min(w.items - item_, (budget + w.cost - 1) / w.cost);
    if (take > 0) RunStage(stage_, item_, item_ + take);
    item_ += take;
    budget -= take * w.cost;
    work_left_ -= take * w.cost;
    if (item_ < w.items) continue;
    item_ = 0;
    if (++stage_ < Stages()) continue;
    read_ += hop_;
    if (read_ >= ring_size_) read_ -= ring_size_;
    ++frames_done_;
    busy_ = false;
  }
}

void PhaseVocoder::Init(void* const regions[2], const size_t sizes[2], const float* window,
                        int frame_size, int channels) {
  channels_ = channels;
  hop_ = frame_size / 4;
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
    stft_[c].Init(frame_size, hop_, a, b, window, rings[c], &transform_[c]);
  }
}

// The channels share the frame buffers and take turns: the right frame is
// only taken up in the second half of the hop, and the left one must be done
// by then.
void PhaseVocoder::Buffer() {
  if (!ok_) return;
  stft_[0].Buffer(0);
  if (channels_ == 2) stft_[1].Buffer(hop_ / 2);
}

void PhaseVocoder::Work() {
  if (!ok_) return;
  if (channels_ == 1) {
    stft_[0].Work(hop_ - 1);
    return;
  }
  stft_[0].Work(hop_ / 2);
  stft_[1].Work(hop_ - 1, stft_[0].busy());
}

bool PhaseVocoder::busy() const { return ok_ && (stft_[0].busy() || stft_[1].busy()); }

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
