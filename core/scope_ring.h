#pragma once
#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/relaxed.h"

namespace talv {

// Oscilloscope over a ring of decimated samples. The trace of kCount points
// kStride apart starts at the newest rising zero crossing (entry s - 1 <= 0,
// entry s > 0) that is still in the ring and leaves room for the whole trace
// before the newest entry; without one, the trace ends just before the newest
// entry. Each capture examines only the starts that became eligible since the
// last one, so its cost is the same whether the signal crosses zero or not.
template <int kSize, int kCount, int kStride>
class ScopeRing {
  static_assert((kSize & (kSize - 1)) == 0, "the ring wraps by masking");
  static_assert(kCount * kStride < kSize, "the trace fits in the ring");

 public:
  void Push(float x) { ring_[written_++ & kMask] = x; }

  // The interface draws `out` while the next block is written: relaxed
  // stores.
  void Capture(float* out) {
    const int64_t newest = written_ - kCount * kStride - 1;
    const int64_t oldest = written_ - kSize + 1;
    for (int64_t s = newest; s >= std::max(searched_, oldest); --s) {
      if (At(s - 1) <= 0.0f && At(s) > 0.0f) {
        trigger_ = s;
        break;
      }
    }
    searched_ = std::max(searched_, newest + 1);
    const int64_t start = trigger_ >= oldest ? trigger_ : newest + 1;
    for (int k = 0; k < kCount; ++k) Store(out[k], At(start + k * kStride));
  }

 private:
  static constexpr int64_t kMask = kSize - 1;
  static constexpr int64_t kNone = std::numeric_limits<int64_t>::min();

  // Entries before the first write read as the zeros the ring starts with.
  float At(int64_t i) const { return ring_[i & kMask]; }

  float ring_[kSize] = {};
  int64_t written_ = 0;   // entries ever pushed; the next goes to written_
  int64_t searched_ = 0;  // every start below this has been examined
  int64_t trigger_ = kNone;  // the newest crossing among them
};

}  // namespace talv
