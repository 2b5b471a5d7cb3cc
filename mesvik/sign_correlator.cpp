/*
 * Scores how well the source bits fit the destination at successive shifts, counting equal bits.
 * Both streams must be filled before the first candidate is evaluated; each call then tries one
 * shift, up to size_ of them. The earliest of equal scores wins.
 */
#include "mesvik/sign_correlator.h"

#include <bit>

namespace mesvik {

void SignCorrelator::Init(uint32_t* source, uint32_t* destination) {
  source_ = source;
  destination_ = destination;
  offset_ = 0;
  best_candidate_ = 0;
  done_ = true;
}

void SignCorrelator::StartSearch(int size, int offset, int increment) {
  size_ = size;
  offset_ = offset;
  increment_ = increment;
  best_score_ = 0;
  candidate_ = 0;
  done_ = false;
}

void SignCorrelator::EvaluateNextCandidate() {
  if (done_) return;
  const int c = candidate_;
  if (size_ >= 32) {
    const int words = size_ / 32;
    const int first = c / 32;
    const int shift = c % 32;
    uint32_t score = 0;
    for (int i = 0; i < words; ++i) {
      uint32_t d = destination_[first + i] << shift;
      // An aligned candidate needs no second word, and shifting by 32 would be undefined.
      if (shift != 0) d |= destination_[first + i + 1] >> (32 - shift);
      score += static_cast<uint32_t>(std::popcount(~(source_[i] ^ d)));
    }
    if (score > best_score_) {
      best_score_ = score;
      best_candidate_ = c;
    }
  }
  candidate_ = c + 1;
  done_ = candidate_ >= size_;
}

}  // namespace mesvik
