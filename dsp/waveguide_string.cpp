#include "dsp/waveguide_string.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "dsp/clamp.h"
#include "dsp/hermite.h"
#include "dsp/random.h"
#include "dsp/semitones.h"
#include "dsp/table_math.h"
#include "dsp/tan_pi.h"

namespace dsp {
namespace {

constexpr int kLineMask = WaveguideString::kLineSize - 1;
constexpr int kStretchMask = WaveguideString::kStretchSize - 1;
static_assert((WaveguideString::kLineSize & kLineMask) == 0);
static_assert((WaveguideString::kStretchSize & kStretchMask) == 0);

// Below this the delay is stuck at its longest anyway; the floor keeps the
// reciprocal finite.
constexpr float kMinFrequency = 1.0e-7f;
constexpr float kMaxFrequency = 0.5f;
// The loop's low-pass: two real poles at its cutoff.
constexpr float kLoopDamping = 2.0f;
constexpr float kTwoPi = 6.28318531f;
// The brightness filter and the low-pass pass DC, so the dispersion loop
// has filters of its own against it: a loop that keeps DC at its full gain
// lets that mode outring the note on short strings, where the brightness
// filter takes far more from the fundamental each pass. A DC blocker takes
// out DC and the excitation's slow tails. Its lead, made up at the
// fundamental, leaves the upper partials flat by about 275 times its corner
// (a share of the fundamental) in cents, so the corner stays low; so low a
// corner leaves a sub-audio mode, which a low shelf damps.
constexpr float kBlockerCorner = 0.002f;
// What the shelf takes per pass from the loop's modes near DC; its lead
// leaves the partials flat by about 44 loss^2 cents.
constexpr float kShelfLoss = 0.2f;
// The stretch all-pass runs only this long.
constexpr int kMinStretch = 4;

// The loop's low-pass is two real poles at its cutoff (damping 2), so its
// phase at the fundamental is 2 atan(tan(pi f) / g). Its delay as a share of
// the period is atan(x) / pi with x = tan(pi f) / g: the table holds that
// share for x in 0..1. Taking it from the digital filter itself, rather than
// from the analog ratio of the two frequencies, keeps high notes in tune
// where the filter's cutoff nears half the sample rate.
constexpr int kShareSize = 257;
constexpr float kShareScale = static_cast<float>(kShareSize - 1);
constexpr std::array<float, kShareSize> kPhaseShare = [] {
  std::array<float, kShareSize> t{};
  for (int i = 0; i < kShareSize; ++i) t[i] = static_cast<float>(table_math::Atan(i / 256.0) / table_math::kPi);
  return t;
}();

float PhaseShare(float x) {
  x = Clamp(x * kShareScale, 0.0f, kShareScale);
  const int i = static_cast<int>(x);
  const int j = i + 1 < kShareSize ? i + 1 : i;
  return kPhaseShare[i] + (kPhaseShare[j] - kPhaseShare[i]) * (x - static_cast<float>(i));
}

// sin(pi x) for -0.5 <= x <= 0.5, its series to x^11.
inline float SinPi(float x) {
  const float y = 3.14159265f * x;
  const float y2 = y * y;
  return y * (1.0f + y2 * (-1.0f / 6.0f +
                           y2 * (1.0f / 120.0f +
                                 y2 * (-1.0f / 5040.0f + y2 * (1.0f / 362880.0f - y2 / 39916800.0f)))));
}

// Share of a period by which (1 - q / z) / (1 - p / z), q above p, leads a
// tone at w = 2 atan(t): atan((q - p) sin w / ((1 - p)(1 - q) + (p + q)
// (1 - cos w))) / 2pi, written in t.
float LeadShare(float pole, float zero, float t) {
  const float t2 = t * t;
  return 0.5f * PhaseShare(2.0f * (zero - pole) * t /
                           ((1.0f - pole) * (1.0f - zero) * (1.0f + t2) + 2.0f * (pole + zero) * t2));
}

// Length of the stretch all-pass at dispersion a for a read delay `loop`:
// a share of the loop growing with a, none at or below 0.
int StretchLength(float loop, float a) {
  if (a <= 0.0f) return 0;
  return static_cast<int>(Clamp(loop, 1.0f, WaveguideString::kMaxDelay) * 0.475f * a * (2.0f - a));
}

// Stretch all-pass coefficient at dispersion a, negative above 0. Where the
// dispersion ramps up through 0 the all-pass may still run below it, where
// the magnitude keeps the coefficient inside -1..1.
inline float StretchCoefficient(float a) { return -0.618f * a / ((a > 0.0f ? a : -a) + 0.15f); }

// How many samples less than its length D the stretch all-pass delays a
// fundamental of one cycle per `delay` samples. The all-pass
// (z^-D - k) / (1 - k z^-D) lags by wD + 2 atan(k sin wD / (1 - k cos wD)),
// and k is negative, so it falls short of D by `delay` atan(x) / pi with
// x = |k| sin wD / (1 + |k| cos wD), below 0.7.
float StretchShortfall(float delay, int length, float a) {
  if (length < kMinStretch) return 0.0f;
  const float k = -StretchCoefficient(a);  // a > 0 wherever the all-pass has a length
  const float u = 2.0f * static_cast<float>(length) / delay;  // wD / pi, below 0.95
  const float sine = SinPi(u <= 0.5f ? u : 1.0f - u);
  const float cosine = SinPi(0.5f - u);
  return delay * PhaseShare(k * sine / (1.0f + k * cosine));
}

}  // namespace

void WaveguideString::Init(float sample_rate, bool dispersion_on, float start_dispersion) {
  dispersion_on_ = dispersion_on;
  std::fill(std::begin(line_), std::end(line_), 0.0f);
  std::fill(std::begin(stretch_), std::end(stretch_), 0.0f);
  write_position_ = 0;
  stretch_write_position_ = 0;
  x1_ = x2_ = 0.0f;
  brightness_ramp_ = damping_gain_ = 0.0f;
  jitter_ = compensation_ = shortfall_ = clock_ = 0.0f;
  stretch_length_ = last_length_ = 0;
  main_current_ = main_previous_ = second_current_ = second_previous_ = 0.0f;
  bridge_ = 0.0f;
  loop_filter_.Reset();
  blocker_in_ = blocker_out_ = shelf_in_ = shelf_out_ = 0.0f;
  brightness = 0.5f;
  damping = 0.3f;
  position = 0.8f;
  decay_base_ = 0.07f * sample_rate;
  frequency = 220.0f / sample_rate;
  delay_ = sample_rate / 220.0f;
  tap_ = 0.0f;
  dispersion = start_dispersion;
  dispersion_state_ = start_dispersion;
}

// The slot at the write position is the next to be overwritten, so it holds
// the oldest sample; the sample written k samples ago sits k slots above it.
// A read of age below one would blend that oldest sample with the newest, so
// ages are kept to 1..kMaxDelay and the Hermite's point before the newest
// sample repeats the newest.
float WaveguideString::ReadLine(float age) const {
  age = Clamp(age, 1.0f, kMaxDelay);
  const int k = static_cast<int>(age);
  const float t = age - static_cast<float>(k);
  const int w = write_position_;
  const float x0 = line_[(w + (k > 1 ? k - 1 : 1)) & kLineMask];
  const float x1 = line_[(w + k) & kLineMask];
  const float x2 = line_[(w + k + 1) & kLineMask];
  const float x3 = line_[(w + k + 2) & kLineMask];
  return Hermite(x0, x1, x2, x3, t);
}

// The tap, read after the write position has moved past the newest sample:
// age 0 is that newest sample, one slot above the write position.
float WaveguideString::ReadTap(float age) const {
  age = Clamp(age, 0.0f, kMaxDelay);
  const int k = static_cast<int>(age);
  const float t = age - static_cast<float>(k);
  const float a = line_[(write_position_ + 1 + k) & kLineMask];
  const float b = line_[(write_position_ + 2 + k) & kLineMask];
  return a + (b - a) * t;
}

void WaveguideString::Process(const float* excitation, float* main_out, float* second_out,
                              size_t count) {
  const float f = Clamp(frequency, kMinFrequency, kMaxFrequency);
  const float d = Clamp01(damping);
  const float b = Clamp01(brightness);
  const float delay_target = Clamp(1.0f / f, kMinDelay, kMaxDelay);
  float clock_step = delay_target * f;
  if (clock_step >= 0.9999f) {
    clock_step = 1.0f;
    clock_ = 1.0f;
  }

  const float decay_semitones = 96.0f * d * (2.0f - d);
  float e = -120.0f * delay_target / (clock_step * decay_base_ * SemitonesToRatio(decay_semitones));
  e = e > -127.0f ? e : -127.0f;
  float gain_target = SemitonesToRatio(e);
  const float cutoff = std::min(24.0f + 24.0f * b * b + 48.0f * d * d, 84.0f);
  float filter_frequency = f * SemitonesToRatio(cutoff);
  filter_frequency = filter_frequency < 0.499f ? filter_frequency : 0.499f;
  float brightness_target = b * b;
  float shelf_loss = kShelfLoss;
  if (d >= 0.95f) {
    // Towards damping 1 the loop opens fully and stops losing energy.
    const float x = 20.0f * d - 19.0f;
    gain_target += x * (1.0f - gain_target);
    brightness_target += x * (1.0f - brightness_target);
    filter_frequency += x * (0.4999f - filter_frequency);
    shelf_loss -= x * shelf_loss;
  }

  loop_filter_.Set(TanPi11(filter_frequency), kLoopDamping);

  const float p = Clamp01(position);
  const float tap_target = 0.5f - 0.98f * (p > 0.5f ? p - 0.5f : 0.5f - p);
  // The loop runs at the string's own rate, where its fundamental is one
  // cycle per delay: tan of half its angle per sample.
  const float half_angle = TanPi11(1.0f / delay_target);
  float compensation_target = 1.0f - PhaseShare(half_angle / loop_filter_.g());
  const float dispersion_target = Clamp(dispersion, -1.0f, 1.0f);
  float shortfall_target = 0.0f;
  int length = 0;
  if (dispersion_on_) {
    const float w = kTwoPi / delay_target;
    blocker_pole_ = 1.0f - kBlockerCorner * w;
    blocker_scale_ = 0.5f * (1.0f + blocker_pole_);  // both pass 1 at half the sample rate
    // DC gain 1 / (1 + loss / 2), pole at (1 + loss / 2) loss / pi of the
    // fundamental: the slowest mode near DC is just critically damped.
    const float zero_corner = shelf_loss * w / 3.14159265f;
    shelf_pole_ = 1.0f - (1.0f + 0.5f * shelf_loss) * zero_corner;
    shelf_zero_ = 1.0f - zero_corner;
    shelf_scale_ = (1.0f + shelf_pole_) / (1.0f + shelf_zero_);
    // Both lead the fundamental: the loop reads that much longer.
    compensation_target +=
        LeadShare(blocker_pole_, 1.0f, half_angle) + LeadShare(shelf_pole_, shelf_zero_, half_angle);
    length = StretchLength(delay_target * compensation_target - 1.0f, dispersion_target);
    shortfall_target = StretchShortfall(delay_target, length, dispersion_target);
  }
  // The all-pass keeps one length through the call, so the jitter moves
  // only the main line and the shortfall found for that length holds. While
  // the delay moves, the shorter of the old and new lengths keeps the main
  // line from running short.
  stretch_length_ = std::min(length, last_length_);
  last_length_ = length;

  if (count == 0) {
    brightness_ramp_ = brightness_target;
    damping_gain_ = gain_target;
    delay_ = delay_target;
    tap_ = tap_target;
    compensation_ = compensation_target;
    shortfall_ = shortfall_target;
    stretch_length_ = length;
    dispersion_state_ = dispersion_target;
    return;
  }
  const float n = 1.0f / static_cast<float>(count);
  step_.brightness = (brightness_target - brightness_ramp_) * n;
  step_.damping = (gain_target - damping_gain_) * n;
  step_.delay = (delay_target - delay_) * n;
  step_.tap = (tap_target - tap_) * n;
  step_.compensation = (compensation_target - compensation_) * n;
  step_.shortfall = (shortfall_target - shortfall_) * n;
  step_.dispersion = (dispersion_target - dispersion_state_) * n;

  clock_step_ = clock_step;
  if (dispersion_on_) {
    jitter_rate_ = SemitonesToRatio(48.0f * b - 48.0f);
    jitter_scale_ = 1.0f / (jitter_rate_ + 0.2f);
    Run<true>(excitation, main_out, second_out, count);
  } else {
    Run<false>(excitation, main_out, second_out, count);
  }
}

template <bool kDispersion>
void WaveguideString::Run(const float* excitation, float* main_out, float* second_out,
                          size_t count) {
  for (size_t i = 0; i < count; ++i) {
    clock_ += clock_step_;
    if (clock_ > 1.0f) {
      clock_ -= 1.0f;
      delay_ += step_.delay;
      compensation_ += step_.compensation;
      tap_ += step_.tap;
      const float loop = delay_ * compensation_ - 1.0f;

      float x = excitation[i];
      if constexpr (kDispersion) {
        dispersion_state_ += step_.dispersion;
        const float a = dispersion_state_;
        const float noise = 1.0f - static_cast<float>(Random::NextWord()) * 4.656613e-10f;
        jitter_ -= jitter_rate_ * (jitter_ + jitter_scale_ * noise);
        const float j = a > 0.75f ? 4.0f * a - 3.0f : 0.0f;
        const float jitter_amount = 0.025f * j * j;
        const float curving = a < 0.0f ? -a : 0.0f;
        // The bridge term can push the read far out either way: the read
        // stays inside the line.
        const float total = Clamp(
            (1.0f + jitter_amount * jitter_ - 0.01f * curving * curving * bridge_) * loop, 1.0f,
            kMaxDelay);
        shortfall_ += step_.shortfall;
        float s;
        if (stretch_length_ >= kMinStretch) {
          // The main line makes up what the all-pass falls short of its
          // length at the fundamental.
          s = ReadLine(total - static_cast<float>(stretch_length_) + shortfall_);
          const float k = StretchCoefficient(a);
          const float m = stretch_[(stretch_write_position_ + stretch_length_) & kStretchMask];
          const float q = s + k * m;
          stretch_[stretch_write_position_] = q;
          stretch_write_position_ = (stretch_write_position_ - 1) & kStretchMask;
          s = m - k * q;
        } else {
          s = ReadLine(total);
        }
        const float blocked = blocker_scale_ * (s - blocker_in_) + blocker_pole_ * blocker_out_;
        blocker_in_ = s;
        blocker_out_ = blocked;
        const float y = shelf_scale_ * (blocked - shelf_zero_ * shelf_in_) + shelf_pole_ * shelf_out_;
        shelf_in_ = blocked;
        shelf_out_ = y;
        const float over = (y > 0.0f ? y : -y) - 0.025f;
        bridge_ = 2.0f * (over > 0.0f ? over : 0.0f) * (y > 0.0f ? 1.0f : -1.5f);
        x += y;
      } else {
        x += ReadLine(loop);
      }

      const float B = brightness_ramp_;
      const float y = (0.5f + 0.5f * B) * x1_ + (0.25f - 0.25f * B) * (x + x2_);
      x2_ = x1_;
      x1_ = x;
      brightness_ramp_ += step_.brightness;

      const float lp = loop_filter_.Process(y * damping_gain_).lp;
      damping_gain_ += step_.damping;

      line_[write_position_] = lp;
      write_position_ = (write_position_ - 1) & kLineMask;

      main_previous_ = main_current_;
      main_current_ = lp;
      second_previous_ = second_current_;
      second_current_ = ReadTap(delay_ * tap_);
    }
    main_out[i] += main_previous_ + (main_current_ - main_previous_) * clock_;
    second_out[i] += second_previous_ + (second_current_ - second_previous_) * clock_;
  }
}

}  // namespace dsp
