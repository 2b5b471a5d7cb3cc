#pragma once
#include <cstddef>
#include <cstdint>

#include "dsp/hermite.h"
#include "mesvik/tables.h"

namespace mesvik {

inline constexpr int kTailSize = 256;
inline constexpr int kMirroredSamples = 8;

// One channel of recorded audio, as int16 or as mu-law bytes. The memory
// holds size + 8 samples: the first 8 are mirrored past the end so that
// readers interpolate across the wrap without masking.
template <class Sample>
class RecordBuffer {
 public:
  // `bytes` of memory; the usable size follows from the format.
  void Init(void* memory, size_t bytes, int16_t* tail);
  // Records `count` samples taken every `stride` floats. Not recording (a
  // freeze) keeps the first 256 samples that arrive in the tail; when
  // recording resumes they are crossfaded back in over 256 samples.
  void WriteFade(const float* in, int count, int stride, bool record);

  // Sample i (0 <= i < size + 8) on the int16 scale.
  float Read(int i) const;
  int size() const { return size_; }
  int head() const { return head_; }

 private:
  void Store(int i, float x);

  Sample* samples_ = nullptr;
  int size_ = 0;
  int head_ = 0;
  int16_t* tail_ = nullptr;
  int crossfade_ = 0;
};

template <>
inline float RecordBuffer<int16_t>::Read(int i) const {
  return static_cast<float>(samples_[i]);
}
template <>
inline float RecordBuffer<uint8_t>::Read(int i) const {
  return static_cast<float>(kMuLawDecode[samples_[i]]);
}

// The players read a recording as a pair of channel buffers of one format.
template <class Sample>
struct Recording {
  RecordBuffer<Sample>* channel[2];
  int channels;
  int size() const { return channel[0]->size(); }
  int head() const { return channel[0]->head(); }
};

// Samples i .. i + 3 read between i + 1 and i + 2 at t.
template <class Sample>
inline float ReadHermite(const RecordBuffer<Sample>& b, int i, float t) {
  return dsp::Hermite(b.Read(i), b.Read(i + 1), b.Read(i + 2), b.Read(i + 3), t);
}

// The non-negative remainder.
inline int Wrap(int x, int n) {
  const int r = x % n;
  return r < 0 ? r + n : r;
}

}  // namespace mesvik
