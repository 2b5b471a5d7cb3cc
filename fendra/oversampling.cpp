#include "fendra/oversampling.h"

#include <algorithm>

#include "fendra/tables.h"

namespace fendra {

void Upsampler1To6::Process(const float* in, float* out, size_t n) {
  constexpr int kHistory = kTaps - 1;
  float x[kHistory + kMaxBlock];
  std::copy(history_, history_ + kHistory, x);
  std::copy(in, in + n, x + kHistory);
  for (size_t i = 0; i < n; ++i) {
    const float* newest = x + kHistory + i;
    for (int k = 0; k < kOversampling; ++k) {
      float sum = 0.0f;
      for (int j = 0; j < kTaps; ++j) sum += kOversamplingFilter[kOversampling * j + k] * newest[-j];
      out[kOversampling * i + k] = kOversampling * sum;
    }
  }
  std::copy(x + n, x + n + kHistory, history_);
}

void Downsampler6To1::Process(const float* in, float* out, size_t n) {
  constexpr int kHistory = kTaps - 1;
  const size_t count = kOversampling * n;
  float x[kHistory + kOversampling * kMaxBlock];
  std::copy(history_, history_ + kHistory, x);
  std::copy(in, in + count, x + kHistory);
  for (size_t i = 0; i < n; ++i) {
    const float* newest = x + kHistory + kOversampling * i + kOversampling - 1;
    float sum = 0.0f;
    for (int j = 0; j < kTaps; ++j) sum += kOversamplingFilter[j] * newest[-j];
    out[i] = sum;
  }
  std::copy(x + count, x + count + kHistory, history_);
}

}  // namespace fendra
