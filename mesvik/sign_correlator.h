#pragma once
#include <cstdint>

namespace mesvik {

// Finds where a stream of sign bits best matches a longer one, one
// candidate offset per call, so a search can be spread over several blocks.
// Streams are packed most significant bit first.
class SignCorrelator {
 public:
  static constexpr int kWords = 130;  // per stream

  void Init(uint32_t* source, uint32_t* destination);
  void StartSearch(int size, int offset, int increment);
  void EvaluateNextCandidate();

  uint32_t* source() { return source_; }
  uint32_t* destination() { return destination_; }
  int offset() const { return offset_; }
  int increment() const { return increment_; }
  int size() const { return size_; }
  int best_candidate() const { return best_candidate_; }

 private:
  uint32_t* source_ = nullptr;
  uint32_t* destination_ = nullptr;
  int offset_ = 0;
  int increment_ = 0;  // 16.16 samples per bit
  int size_ = 0;
  int candidate_ = 0;
  uint32_t best_score_ = 0;
  int best_candidate_ = 0;
  bool done_ = true;
};

}  // namespace mesvik
