#pragma once
#include <cstddef>

// The algorithms run at six times the rate between these two filters.
namespace fendra {

inline constexpr int kOversampling = 6;
inline constexpr int kMaxBlock = 96;

class Upsampler1To6 {
 public:
  // Writes 6n samples; n <= kMaxBlock.
  void Process(const float* in, float* out, size_t n);

 private:
  static constexpr int kTaps = 8;  // per phase
  float history_[kTaps - 1];     // the inputs before this block, newest last
};

class Downsampler6To1 {
 public:
  // Reads 6n samples, writes n; n <= kMaxBlock.
  void Process(const float* in, float* out, size_t n);

 private:
  static constexpr int kTaps = 48;
  float history_[kTaps - 1];  // the inputs before this block, newest last
};

}  // namespace fendra
