#include "fendra/filter_bank.h"

#include <algorithm>
#include <cstring>

namespace fendra {
namespace {

// One pass of lane b's filter on sample x, by band kind. Each update uses the
// values updated before it in the same sample.
template <class Pass>
inline float LowPass(Pass& s, int b, float x) {
  const float k = s.k[b], l = s.l[b];
  s.w[b] += k * s.d[b];
  s.u[b] += k * s.v[b];
  const float y = k * s.w[b];
  const float f = k * s.u[b];
  s.v[b] += x - f - l * s.v[b];
  s.d[b] += f - l * s.d[b] - k * s.w[b];
  return y;
}

template <class Pass>
inline float BandPass(Pass& s, int b, float x) {
  const float k = s.k[b], l = s.l[b];
  s.w[b] += k * s.d[b];
  s.u[b] += k * s.v[b];
  s.v[b] += (s.previous_input[b] + x) - l * s.v[b] - k * s.u[b];
  const float e = l * s.v[b];
  s.d[b] += (s.previous_e[b] + e) - l * s.d[b] - k * s.w[b];
  s.previous_input[b] = x;
  s.previous_e[b] = e;
  return l * s.d[b];
}

template <class Pass>
inline float HighPass(Pass& s, int b, float x) {
  const float k = s.k[b], l = s.l[b];
  s.w[b] += k * s.d[b];
  s.u[b] += k * s.v[b];
  const float c = x - k * s.u[b];
  s.v[b] += c - l * s.v[b];
  const float f = c - l * s.v[b];
  s.d[b] += f - l * s.d[b] - k * s.w[b];
  return f - k * s.w[b] - l * s.d[b];
}

// Both passes and the gain of lanes kBegin..kEnd - 1, all band-passes, over
// count samples of the group's signal x.
template <int kBegin, int kEnd, class Group>
void BandPasses(Group& g, const float* x, size_t count) {
  static_assert((kEnd - kBegin) % kVectorFloats == 0, "whole vectors");
  for (size_t i = 0; i < count; ++i) {
    const float in = x[i];
    // Written to the group through a local: a store to samples[i] in the loop
    // could, for all the compiler knows, reach the filter state.
    float y[Group::kLanes];
    for (int b = kBegin; b < kEnd; ++b) y[b] = g.gain[b] * BandPass(g.passes[1], b, BandPass(g.passes[0], b, in));
    std::copy(y + kBegin, y + kEnd, g.samples[i] + kBegin);
  }
}

template <class Group>
void LoadCoefficients(Group& g) {
  for (int b = 0; b < Group::kLanes; ++b) {
    if (b < Group::kCount) {
      const BandRecord& r = kFilterBankBands[Group::kFirstBand + b];
      g.passes[0].k[b] = r.k1;
      g.passes[0].l[b] = r.l1;
      g.passes[1].k[b] = r.k2;
      g.passes[1].l[b] = r.l2;
      g.gain[b] = r.gain;
    } else {
      // A padding lane: its state stays bounded and its output silent.
      g.passes[0].l[b] = g.passes[1].l[b] = 1.0f;
    }
  }
}

// Adds each band, delayed, into sum, band by band in order.
template <class Group>
void AddDelayed(Group& g, float* sum, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    std::copy(g.samples[i], g.samples[i] + Group::kLanes, g.ring[g.ring_position]);
    float s = sum[i];
    for (int b = 0; b < Group::kCount; ++b) {
      int r = g.ring_position - Group::kDelays[b];
      if (r < 0) r += Group::kRingLength;
      s += g.ring[r][b];
    }
    sum[i] = s;
    if (++g.ring_position == Group::kRingLength) g.ring_position = 0;
  }
}

}  // namespace

void FilterBank::Init() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  LoadCoefficients(low);
  LoadCoefficients(middle);
  LoadCoefficients(top);
}

void FilterBank::Analyze(const float* in, size_t n) {
  decimator_3_.Process(in, middle_, n / kMiddleFactor);
  decimator_4_.Process(middle_, low_, n / (kMiddleFactor * kLowFactor));

  const size_t low_count = n / LowGroup::kDecimation;
  for (size_t i = 0; i < low_count; ++i) {
    low.samples[i][0] = low.gain[0] * LowPass(low.passes[1], 0, LowPass(low.passes[0], 0, low_[i]));
  }
  BandPasses<1, LowGroup::kCount>(low, low_, low_count);
  // The middle group's padding lanes run along rather than leave a part vector.
  BandPasses<0, MiddleGroup::kLanes>(middle, middle_, n / MiddleGroup::kDecimation);
  for (size_t i = 0; i < n; ++i) {
    top.samples[i][0] = top.gain[0] * HighPass(top.passes[1], 0, HighPass(top.passes[0], 0, in[i]));
  }
}

void FilterBank::Synthesize(float* out, size_t n) {
  const size_t low_count = n / LowGroup::kDecimation, middle_count = n / MiddleGroup::kDecimation;
  std::fill(low_, low_ + low_count, 0.0f);
  AddDelayed(low, low_, low_count);
  interpolator_4_.Process(low_, middle_, low_count);
  AddDelayed(middle, middle_, middle_count);
  interpolator_3_.Process(middle_, out, middle_count);
  AddDelayed(top, out, n);
}

}  // namespace fendra
