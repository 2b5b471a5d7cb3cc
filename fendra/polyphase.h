#pragma once
#include <algorithm>
#include <cstddef>

// Polyphase FIR rate changers over a history of the last inputs, shared by
// the oversampling filters and the filter bank's band groups.
namespace fendra {

// One output after every `factor` inputs, from the last kTaps inputs;
// count <= kMaxInput.
template <int kTaps, int kMaxInput>
void Decimate(const float* filter, int factor, float* history, const float* in, size_t count, float* out) {
  constexpr int kHistory = kTaps - 1;
  float x[kHistory + kMaxInput];
  std::copy(history, history + kHistory, x);
  std::copy(in, in + count, x + kHistory);
  for (size_t i = 0; i * factor < count; ++i) {
    const float* newest = x + kHistory + (i + 1) * factor - 1;
    float sum = 0.0f;
    for (int k = 0; k < kTaps; ++k) sum += filter[k] * newest[-k];
    out[i] = sum;
  }
  std::copy(x + count, x + count + kHistory, history);
}

// kFactor outputs for every input, from the last kTaps inputs (kTaps taps
// per phase); count <= kMaxInput.
template <int kTaps, int kFactor, int kMaxInput>
void Interpolate(const float* filter, float* history, const float* in, size_t count, float* out) {
  constexpr int kHistory = kTaps - 1;
  float x[kHistory + kMaxInput];
  std::copy(history, history + kHistory, x);
  std::copy(in, in + count, x + kHistory);
  for (size_t m = 0; m < count; ++m) {
    const float* newest = x + kHistory + m;
    for (int k = 0; k < kFactor; ++k) {
      float sum = 0.0f;
      for (int j = 0; j < kTaps; ++j) sum += filter[kFactor * j + k] * newest[-j];
      out[kFactor * m + k] = kFactor * sum;
    }
  }
  std::copy(x + count, x + count + kHistory, history);
}

}  // namespace fendra
