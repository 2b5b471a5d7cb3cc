/*
 * Splits a signal into bands at three sample rates and sums them again. Analyze decimates in two
 * stages and runs two filter passes per band into samples, which the caller may change before
 * Synthesize delays and adds them. Init derives the delays from the band table, so it must run
 * first.
 */
#include "fendra/filter_bank.h"

#include <algorithm>
#include <cstring>

namespace fendra {
namespace {

// Two coupled second-order sections make one pass. w and u move first, and the updates of v and d
// then use their new values; reordering these steps would change the response.
float Filter(FilterBank::Pass& s, FilterBank::Kind kind, float k, float l, float x) {
  s.w += k * s.d;
  s.u += k * s.v;
  switch (kind) {
    case FilterBank::kLowPass: {
      const float y = k * s.w;
      const float f = k * s.u;
      s.v += x - f - l * s.v;
      s.d += f - l * s.d - k * s.w;
      return y;
    }
    case FilterBank::kBandPass: {
      // Adding the previous input to the current one cancels anything at half the band's sample
      // rate; the second section does the same with e.
      s.v += (s.previous_input + x) - l * s.v - k * s.u;
      const float e = l * s.v;
      s.d += (s.previous_e + e) - l * s.d - k * s.w;
      s.previous_input = x;
      s.previous_e = e;
      return l * s.d;
    }
    default: {
      const float c = x - k * s.u;
      s.v += c - l * s.v;
      const float f = c - l * s.v;
      s.d += f - l * s.d - k * s.w;
      return f - k * s.w - l * s.d;
    }
  }
}

}  // namespace

void FilterBank::Init(float sample_rate) {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  int longest = 0;
  for (int b = 0; b < kBandCount; ++b) {
    const BandRecord& r = kFilterBankBands[b];
    Band& band = bands[b];
    band.decimation = static_cast<int>(r.decimation);
    band.group = band.decimation == 12 ? 0 : (band.decimation == 3 ? 1 : 2);
    band.kind = b == 0 ? kLowPass : (b == kBandCount - 1 ? kHighPass : kBandPass);
    band.sample_rate = sample_rate / r.decimation;
    band.gain = r.gain;
    band.k1 = r.k1;
    band.l1 = r.l1;
    band.k2 = r.k2;
    band.l2 = r.l2;
    band.latency = static_cast<int>(r.latency) * band.decimation;
    longest = std::max(longest, band.latency);
  }
  // Delay every band to the common latency, less what its group's rate
  // converters add.
  constexpr int kConverterLatency[3] = {144, 24, 0};
  const int target = std::min(longest, Band::kMaxDelay);
  for (Band& band : bands) {
    const int c = target - band.latency - kConverterLatency[band.group] - band.decimation / 2;
    // The ring needs one slot more than its delay. For a target of 256, decimation 12 and a band
    // latency of 60, c is 256 - 60 - 144 - 6 = 46, giving 3 samples of delay and length 4. A
    // negative c becomes length 1, which means no delay and keeps the modulo valid.
    band.delay_length = std::max(c, 0) / band.decimation + 1;
  }
}

void FilterBank::Analyze(const float* in, size_t n) {
  decimator_3_.Process(in, middle_, n / kMiddleFactor);
  decimator_4_.Process(middle_, low_, n / (kMiddleFactor * kLowFactor));
  const float* group_signal[3] = {low_, middle_, in};
  for (Band& band : bands) {
    if (static_cast<size_t>(band.decimation) > n) continue;
    const size_t count = n / band.decimation;
    const float* x = group_signal[band.group];
    for (size_t i = 0; i < count; ++i) band.samples[i] = Filter(band.passes[0], band.kind, band.k1, band.l1, x[i]);
    for (size_t i = 0; i < count; ++i) {
      // The second pass works in place on the first one's result, and the gain is applied once,
      // here.
      band.samples[i] = band.gain * Filter(band.passes[1], band.kind, band.k2, band.l2, band.samples[i]);
    }
  }
}

void FilterBank::Synthesize(float* out, size_t n) {
  float* sums[3] = {low_, middle_, out};
  // Just the low sum needs clearing: the interpolators fill middle_ and out before those groups'
  // bands add to them.
  std::fill(low_, low_ + n / (kMiddleFactor * kLowFactor), 0.0f);
  for (int b = 0; b < kBandCount; ++b) {
    Band& band = bands[b];
    const size_t count = n / band.decimation;
    float* sum = sums[band.group];
    for (size_t i = 0; i < count; ++i) {
      band.delay[band.write_position] = band.samples[i];
      // After the advance the position points at the oldest sample, or at the one just written
      // when the length is 1.
      band.write_position = (band.write_position + 1) % band.delay_length;
      sum[i] += band.delay[band.write_position];
    }
    // The last band of a group hands the finished sum up to the next rate, so bands of one group
    // must be adjacent and the slowest group must come first.
    if (b + 1 < kBandCount && bands[b + 1].group != band.group) {
      if (band.group == 0) {
        interpolator_4_.Process(low_, middle_, count);
      } else {
        interpolator_3_.Process(middle_, out, count);
      }
    }
  }
}

}  // namespace fendra
