#pragma once
#include <cstddef>
#include <cstdint>

namespace kalvo {

// Two slowly swept delay taps per side over a mono ring; works in the start
// of the shared effect memory.
class Chorus {
 public:
  static constexpr int kRingSize = 2048;

  void Init(int16_t* memory);
  void Process(float amount, float depth, float* out, float* aux, size_t n);

 private:
  int16_t* ring_ = nullptr;
  int write_ = 0;
  uint32_t phase_1_ = 0;
  uint32_t phase_2_ = 0;
};

// Three taps about 120 degrees apart per side, swept by a slow and a fast
// sine, over copies of both sides; works in the start of the shared memory.
class Ensemble {
 public:
  static constexpr int kRingSize = 4096;

  void Init(int16_t* memory);
  void Process(float amount, float depth, float* out, float* aux, size_t n);

 private:
  int16_t* ring_ = nullptr;
  int write_ = 0;
  uint32_t phase_1_ = 0;
  uint32_t phase_2_ = 0;
};

}  // namespace kalvo
