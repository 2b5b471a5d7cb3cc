#pragma once
#include <cstddef>

#include "dsp/polyphase_fir.h"
#include "fendra/oversampling.h"
#include "fendra/tables.h"

namespace fendra {

// The band groups' rate changers: 48 to 16 kHz and 16 to 4 kHz on the way in,
// back up on the way out.
// Latency 15.5 input samples (5.17 output samples).
using Decimator3To1 = dsp::FirDecimator<3, kPrototypeA>;
// Latency 20.5 input samples (5.125 output samples).
using Decimator4To1 = dsp::FirDecimator<4, kPrototypeB>;
// Latency 23.5 output samples (5.875 input samples).
using Interpolator1To4 = dsp::FirInterpolator<4, kPrototypeB>;
// Latency 17.5 output samples (5.83 input samples).
using Interpolator1To3 = dsp::FirInterpolator<3, kPrototypeA>;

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
  static constexpr int kMiddleFactor = Decimator3To1::kFactor;
  static constexpr int kLowFactor = Decimator4To1::kFactor;
  Decimator3To1 decimator_3_;
  Decimator4To1 decimator_4_;
  Interpolator1To3 interpolator_3_;
  Interpolator1To4 interpolator_4_;
  float middle_[kMaxBlock / kMiddleFactor];
  float low_[kMaxBlock / (kMiddleFactor * kLowFactor)];
};

}  // namespace fendra
