#pragma once
#include <algorithm>
#include <array>
#include <cstddef>

#include "dsp/polyphase_fir.h"
#include "fendra/oversampling.h"
#include "fendra/tables.h"

namespace fendra {

// The band groups' rate changers: 48 to 16 kHz and 16 to 4 kHz on the way in,
// back up on the way out. Each with its latency in input and in output
// samples.
using Decimator3To1 = dsp::FirDecimator<3, kPrototypeA>;
static_assert(Decimator3To1::kLatencyInputs == 15.5 && Decimator3To1::kLatencyOutputs == 31.0 / 6);
using Decimator4To1 = dsp::FirDecimator<4, kPrototypeB>;
static_assert(Decimator4To1::kLatencyInputs == 20.5 && Decimator4To1::kLatencyOutputs == 5.125);
using Interpolator1To4 = dsp::FirInterpolator<4, kPrototypeB>;
static_assert(Interpolator1To4::kLatencyInputs == 5.875 && Interpolator1To4::kLatencyOutputs == 23.5);
using Interpolator1To3 = dsp::FirInterpolator<3, kPrototypeA>;
static_assert(Interpolator1To3::kLatencyInputs == 35.0 / 6 && Interpolator1To3::kLatencyOutputs == 17.5);

// Floats in one vector register on both targets (SSE2 and NEON).
inline constexpr int kVectorFloats = 4;

// Band b's latency-compensation delay in band samples: what lines it up with
// the slowest band, less what its group's rate converters add.
constexpr int BandDelay(int b) {
  constexpr int kLongest = 256;  // full-rate samples
  int longest = 0;
  for (const BandRecord& r : kFilterBankBands) longest = std::max(longest, static_cast<int>(r.latency * r.decimation));
  const int decimation = static_cast<int>(kFilterBankBands[b].decimation);
  const int converters = decimation == 12 ? 144 : (decimation == 3 ? 24 : 0);
  const int c = std::min(longest, kLongest) - static_cast<int>(kFilterBankBands[b].latency) * decimation - converters -
                decimation / 2;
  return std::max(c, 0) / decimation;
}

// Whether bands first..first + count - 1 all run at 1/decimation of the rate.
constexpr bool BandsAtRate(int first, int count, int decimation) {
  for (int b = first; b < first + count; ++b) {
    if (static_cast<int>(kFilterBankBands[b].decimation) != decimation) return false;
  }
  return true;
}

// The bands of one rate side by side, band kFirst + b in lane b, so that each
// step of a recurrence runs over all of them at once. Lanes past the group's
// bands pad it to whole vectors.
template <int kFirst, int kBands>
struct BandGroup {
  static constexpr int kFirstBand = kFirst;
  static constexpr int kCount = kBands;
  static constexpr int kLanes = (kBands + kVectorFloats - 1) / kVectorFloats * kVectorFloats;
  static constexpr int kDecimation = static_cast<int>(kFilterBankBands[kFirst].decimation);
  static constexpr int kMaxSamples = kMaxBlock / kDecimation;
  static constexpr std::array<int, kBands> kDelays = [] {
    std::array<int, kBands> delays{};
    for (int b = 0; b < kBands; ++b) delays[b] = BandDelay(kFirst + b);
    return delays;
  }();
  static_assert(BandsAtRate(kFirst, kBands, kDecimation));
  static constexpr int kRingLength = [] {
    int longest = 0;
    for (int delay : kDelays) longest = std::max(longest, delay);
    return longest + 1;
  }();

  // One of the two filter passes of every lane.
  struct Pass {
    float k[kLanes], l[kLanes];
    float u[kLanes], v[kLanes], w[kLanes], d[kLanes], previous_input[kLanes], previous_e[kLanes];
  };
  Pass passes[2];
  float gain[kLanes];
  float samples[kMaxSamples][kLanes];  // this block's band signals
  float ring[kRingLength][kLanes];     // the latency-compensation delays
  int ring_position;
};

// Twenty third-octave bands: the low thirteen at 1/12 of the rate, the
// middle six at 1/3, the top one at the full rate; all but the low group are
// delayed so that their latencies line up when the bands are summed again.
// Band 0 is a low-pass, band 19 a high-pass, the others band-passes.
class FilterBank {
 public:
  using LowGroup = BandGroup<0, 13>;
  using MiddleGroup = BandGroup<13, 6>;
  using TopGroup = BandGroup<19, 1>;

  void Init();
  // Fills each group's samples with n / decimation samples; n a multiple of 12.
  void Analyze(const float* in, size_t n);
  // Sums the bands' samples (as the caller left them) back into n samples.
  void Synthesize(float* out, size_t n);

  LowGroup low;
  MiddleGroup middle;
  TopGroup top;

 private:
  static constexpr int kMiddleFactor = Decimator3To1::kFactor;
  static constexpr int kLowFactor = Decimator4To1::kFactor;
  static_assert(LowGroup::kDecimation == kMiddleFactor * kLowFactor && MiddleGroup::kDecimation == kMiddleFactor &&
                TopGroup::kDecimation == 1);
  // The groups hold every band, in order.
  static_assert(LowGroup::kFirstBand == 0 && MiddleGroup::kFirstBand == LowGroup::kCount &&
                TopGroup::kFirstBand == MiddleGroup::kFirstBand + MiddleGroup::kCount &&
                TopGroup::kFirstBand + TopGroup::kCount == kBandCount);

  Decimator3To1 decimator_3_;
  Decimator4To1 decimator_4_;
  Interpolator1To3 interpolator_3_;
  Interpolator1To4 interpolator_4_;
  float middle_[kMaxBlock / kMiddleFactor];
  float low_[kMaxBlock / (kMiddleFactor * kLowFactor)];
};

}  // namespace fendra
