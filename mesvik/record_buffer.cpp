/*
 * Records one channel into a circular buffer and covers the seams that pauses leave. WriteFade
 * either fills the tail, leaving the head still, or writes at the head, mixing the tail out under
 * the new input. crossfade_ links the two: it counts up as the tail fills and down as the tail is
 * spent.
 */
#include "mesvik/record_buffer.h"

#include <cstring>

#include "dsp/float_to_short.h"

namespace mesvik {

template <class Sample>
void RecordBuffer<Sample>::Init(void* memory, size_t bytes, int16_t* tail) {
  samples_ = static_cast<Sample*>(memory);
  size_ = static_cast<int>(bytes / sizeof(Sample)) - kMirroredSamples;
  head_ = 0;
  tail_ = tail;
  crossfade_ = 0;
  // Silence in either format: zero, or the mu-law code of zero.
  std::memset(memory, sizeof(Sample) == 1 ? 127 : 0, bytes);
}

template <>
void RecordBuffer<int16_t>::Store(int i, float x) {
  samples_[i] = dsp::FloatToShort(x, 32768.0f);
}
template <>
void RecordBuffer<uint8_t>::Store(int i, float x) {
  samples_[i] = MuLawEncode(dsp::FloatToShort(x, 32768.0f));
}

template <class Sample>
void RecordBuffer<Sample>::WriteFade(const float* in, int count, int stride, bool record) {
  if (!record) {
    for (int k = 0; k < count && crossfade_ < kTailSize; ++k, in += stride)
      tail_[crossfade_++] = dsp::FloatToShort(*in, 32767.0f);
    return;
  }
  if constexpr (sizeof(Sample) == 2) {
    // Past the mirrored 8 samples and ending short of size_, the run needs neither a mirror write
    // nor a wrap.
    if (crossfade_ == 0 && head_ > kMirroredSamples - 1 && head_ < size_ - count) {
      for (int k = 0; k < count; ++k, in += stride) samples_[head_++] = dsp::FloatToShort(*in, 32767.0f);
      return;
    }
  }
  for (int k = 0; k < count; ++k, in += stride) {
    float x = *in;
    if (crossfade_ != 0) {
      // From a full tail, the first sample takes tail_[1] at weight 255/256 and the last is input
      // alone.
      const int c = --crossfade_;
      if (c > 0) {
        const float from = static_cast<float>(tail_[kTailSize - c]) / 32768.0f;
        x += static_cast<float>(c) / 256.0f * (from - x);
      }
    }
    Store(head_, x);
    if (head_ < kMirroredSamples) Store(size_ + head_, x);
    if (++head_ >= size_) head_ = 0;
  }
}

template class RecordBuffer<int16_t>;
template class RecordBuffer<uint8_t>;

}  // namespace mesvik
