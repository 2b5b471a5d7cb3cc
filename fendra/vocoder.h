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
  // The followers and gains of one band group, lane by lane as its bands.
  template <class Group>
  struct Followers {
    static constexpr int kLanes = Group::kLanes;
    float speed[kLanes];  // 1.2599^band / band rate
    float envelope[kLanes];
    float g[kLanes], h[kLanes];  // the gain pair of the previous block
  };

  template <class Group>
  void InitFollowers(Followers<Group>& f, float sample_rate, float& spacing);
  // Follows the modulator's bands and shapes the carrier's with them.
  template <class Group>
  void Shape(Followers<Group>& f, const Group& modulator, Group& carrier, size_t n, float speed, bool frozen);

  FilterBank modulator_bank_;
  FilterBank carrier_bank_;
  Followers<FilterBank::LowGroup> low_;
  Followers<FilterBank::MiddleGroup> middle_;
  Followers<FilterBank::TopGroup> top_;
  float held_[kBandCount];  // each band's envelope, held once per block
  // This block's gain pair of every band.
  float g_[kBandCount];
  float h_[kBandCount];
  float limiter_;
};

}  // namespace fendra
