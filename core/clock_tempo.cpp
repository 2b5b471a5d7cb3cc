#include "core/clock_tempo.h"

#include <cmath>

#include "core/host.h"
#include "dsp/clamp.h"

namespace talv {
namespace {

constexpr double kClocksPerBeat = 24.0;
// Two blocks: one for each end of a span, so that the two span lengths a
// steady clock shows (and float rounding) stay inside.
constexpr double kDeadBandSamples = 2.0 * kBlockFrames + 1.0;
// Intervals shorter than this are a burst, not a tempo.
constexpr double kShortestInterval = 10.0;

}  // namespace

float ClockTempo::Clock(double time, float followed) {
  // A pause of a second or more (or time running backwards) starts over.
  if (count_ > 0 && !(time - times_[newest_] >= 0.0 && time - times_[newest_] < kSampleRate))
    count_ = 0;
  newest_ = (newest_ + 1) % kTimes;
  times_[newest_] = time;
  if (count_ < kTimes) ++count_;
  const int n = count_ - 1;
  if (n < 1) return followed;
  const double span = time - times_[(newest_ - n + kTimes) % kTimes];
  if (!(span > kShortestInterval * n)) return followed;
  const double per_beat = n / kClocksPerBeat;
  const double implied = per_beat * kSamplesPerMinute / followed;
  if (std::fabs(span - implied) <= kDeadBandSamples) return followed;
  return dsp::Clamp(static_cast<float>(per_beat * kSamplesPerMinute / span), 20.0f, 300.0f);
}

}  // namespace talv
