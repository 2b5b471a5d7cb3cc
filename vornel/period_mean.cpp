#include "vornel/period_mean.h"

#include <algorithm>
#include <cmath>

#include "dsp/clamp.h"

namespace vornel {
namespace {

// x[0] + ... + x[n - 1] as four running sums, which need not wait for each
// other's additions.
float Sum(const float* x, size_t n) {
  float s[4] = {};
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    for (int k = 0; k < 4; ++k) s[k] += x[i + k];
  }
  for (; i < n; ++i) s[0] += x[i];
  return (s[0] + s[1]) + (s[2] + s[3]);
}

}  // namespace

void PeriodMean::Glide::Advance(size_t n) {
  if (value == target) return;
  const float moved = value + step * static_cast<float>(n);
  value = (step > 0.0f ? moved < target : moved > target) ? moved : target;
}

void PeriodMean::Reset() { *this = PeriodMean(periods_, learn_scale_); }

void PeriodMean::Open(float frequency) {
  phase_ = count_ = sum_ = predicted_sum_ = 0.0f;
  const float periods = periods_ * std::fmax(std::ceil(kMinWindow * frequency / periods_), 1.0f);
  end_ = std::fmin(periods, kMaxWindow * frequency);
}

void PeriodMean::Add(const float* x, size_t n, float frequency, float predicted) {
  scale_.Advance(n);
  rest_.Advance(n);
  const bool new_note = std::fabs(frequency - frequency_) > kNewNote * frequency_;
  frequency_ = frequency;
  if (new_note) {
    // The engines glide to a new note across this block: the window starts
    // with the next.
    Open(frequency);
    return;
  }
  size_t i = 0;
  while (i < n) {
    // The samples before the one that reaches the window's end.
    const float before = std::max(std::ceil((end_ - phase_) / frequency) - 1.0f, 0.0f);
    const size_t whole = before < static_cast<float>(n - i) ? static_cast<size_t>(before) : n - i;
    sum_ += Sum(x + i, whole);
    i += whole;
    predicted_sum_ += predicted * static_cast<float>(whole);
    count_ += static_cast<float>(whole);
    phase_ += frequency * static_cast<float>(whole);
    if (i == n) break;

    // The share of this sample past the window's end starts the next.
    const float past = dsp::Clamp((phase_ + frequency - end_) / frequency, 0.0f, 1.0f);
    const float within = 1.0f - past;
    count_ += within;
    if (count_ > 0.0f) {
      const float mean = (sum_ + within * x[i]) / count_;
      const float predicted_mean = (predicted_sum_ + within * predicted) / count_;
      float scale = scale_.target;
      if (learn_scale_ && std::fabs(predicted_mean) >= kLeastPredicted)
        scale = dsp::Clamp(mean / predicted_mean, 0.0f, kMaxScale);
      scale_.Towards(scale, count_);
      rest_.Towards(mean - scale * predicted_mean, count_);
    }
    Open(frequency);
    sum_ = past * x[i];
    predicted_sum_ = past * predicted;
    count_ = past;
    phase_ = past * frequency;
    ++i;
  }
}

}  // namespace vornel
