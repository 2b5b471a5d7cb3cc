#pragma once
#include <cstddef>

namespace vornel {

// A control that moves linearly over one block from the value it reached at
// the end of the last block to its new target. Constructing it stores the
// target, so the next block starts there.
class Ramp {
 public:
  Ramp(float& stored, float target, size_t size)
      : value_(stored), step_((target - stored) / static_cast<float>(size)) {
    stored = target;
  }
  // The value at the next sample.
  float Next() { return value_ += step_; }

 private:
  float value_;
  float step_;
};

}  // namespace vornel
