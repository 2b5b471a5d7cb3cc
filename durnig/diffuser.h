#pragma once
#include <cstddef>

namespace durnig {

// Four all-passes in series that smear the blow path.
class Diffuser {
 public:
  static constexpr int kSize = 1024;

  void Init() { *this = {}; }
  // In place.
  void Process(float* buffer, size_t count);

 private:
  float memory_[kSize] = {};
  int position_ = 0;
};

}  // namespace durnig
