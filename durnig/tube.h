#pragma once
#include <cstddef>

namespace durnig {

// A blown tube: breath pressure against the reflection of a delay line
// through a reed-like nonlinearity; adds its low-passed output to the buffer.
class Tube {
 public:
  static constexpr int kDelaySize = 2048;

  void Init() { *this = {}; }
  void Process(float* buffer, size_t count, float frequency, float envelope, float damping,
               float timbre, float gain);

 private:
  float line_[kDelaySize] = {};
  int position_ = 0;
  float previous_in_ = 0.0f;
  float lp_ = 0.0f;
};

}  // namespace durnig
