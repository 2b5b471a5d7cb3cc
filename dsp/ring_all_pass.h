#pragma once

namespace dsp {

// One sample through an all-pass of `length` samples' delay kept in a ring
// of mask + 1 floats, written backwards from `write`, which moves on.
inline float RingAllPass(float* ring, int mask, int& write, int length, float k, float in) {
  const float delayed = ring[(write + length) & mask];
  const float fed = in + k * delayed;
  ring[write] = fed;
  write = (write - 1) & mask;
  return delayed - k * fed;
}

}  // namespace dsp
