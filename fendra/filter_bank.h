#pragma once
#include <cstddef>

#include "fendra/oversampling.h"
#include "fendra/tables.h"

namespace fendra {

// Twenty third-octave bands: the low thirteen at 1/12 of the rate, the
// middle six at 1/3, the top one at the full rate; all but the low group are
// delayed so that their latencies line up when the bands are summed again.
class FilterBank {
 public:
  // One two-pass band filter state.
  struct Pass {
    float u, v, w, d, previous_input, previous_e;
  };
  enum Kind : int { kLowPass, kBandPass, kHighPass };
  struct Band {
    int group;
    Kind kind;
    float sample_rate;
    float gain;
    float k1, l1, k2, l2;
    Pass passes[2];
    int decimation;
    float samples[kMaxBlock];  // this block's band signal
    static constexpr int kMaxDelay = 256;
    float delay[kMaxDelay];
    int delay_length;
    int write_position;
    int latency;  // in full-rate samples
  };

  void Init(float sample_rate);
  // Fills each band's samples with n / decimation samples; n a multiple of 12.
  void Analyze(const float* in, size_t n);
  // Sums the bands' samples (as the caller left them) back into n samples.
  void Synthesize(float* out, size_t n);

  Band bands[kBandCount];

 private:
  static constexpr int kMiddleFactor = 3;
  static constexpr int kLowFactor = 4;
  float decimator_3_history_[35];
  float decimator_4_history_[47];
  float interpolator_3_history_[11];
  float interpolator_4_history_[11];
  float middle_[kMaxBlock / kMiddleFactor];
  float low_[kMaxBlock / (kMiddleFactor * kLowFactor)];
};

}  // namespace fendra
