#pragma once
#include <cstddef>

#include "fendra/filter_bank.h"

namespace fendra {

// Shapes the carrier with the modulator's band levels; the formant shift
// reads the levels from other bands, moving the formants up or down.
class Vocoder {
 public:
  void Init(float sample_rate);
  // n a multiple of 12, at most 96; out may be the carrier.
  void Process(const float* modulator, const float* carrier, float* out, size_t n);

  float release;        // 0..1: follower speed; above 0.995 the bands freeze
  float formant_shift;  // 0..1, 0.5 in place

 private:
  struct Follower {
    float attack, decay, envelope, held;
    bool frozen;
    float speed;  // 1.2599^band / band rate
  };
  struct Gains {
    float g, h;
  };

  FilterBank modulator_bank_;
  FilterBank carrier_bank_;
  Follower followers_[kBandCount];
  Gains previous_gains_[kBandCount];
  Gains gains_[kBandCount];
  float envelopes_[kMaxBlock];
  float limiter_;
};

}  // namespace fendra
