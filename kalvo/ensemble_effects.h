#pragma once
#include <cstddef>
#include <cstdint>

namespace kalvo {

// A delay ring of 16-bit samples in the start of the shared effect memory,
// read by taps that two slow phases sweep; the effects differ in their taps.
template <int kSize>
class SweptRing {
 public:
  static constexpr int kRingSize = kSize;

  void Init(int16_t* memory) {
    ring_ = memory;
    write_ = 0;
    phase_1_ = phase_2_ = 0;
  }

 protected:
  // The sample written `delay` samples before the one at the write position,
  // linearly interpolated; `flip` selects the second copy of a shared ring.
  float Read(float delay, int flip = 0) const {
    const int i = static_cast<int>(delay);
    const float t = delay - static_cast<float>(i);
    const float a = ring_[((write_ + i) & (kSize - 1)) ^ flip];
    const float b = ring_[((write_ + i + 1) & (kSize - 1)) ^ flip];
    return (a + (b - a) * t) * (1.0f / 32768.0f);
  }
  void Advance() { write_ = (write_ - 1) & (kSize - 1); }

  int16_t* ring_ = nullptr;
  int write_ = 0;
  uint32_t phase_1_ = 0;
  uint32_t phase_2_ = 0;
};

// Two slowly swept delay taps per side over a mono ring.
class Chorus : public SweptRing<2048> {
 public:
  void Process(float amount, float depth, float* out, float* aux, size_t n);
};

// Three taps about 120 degrees apart per side, swept by a slow and a fast
// sine, over copies of both sides.
class Ensemble : public SweptRing<4096> {
 public:
  void Process(float amount, float depth, float* out, float* aux, size_t n);
};

}  // namespace kalvo
