#include "dsp/waveguide_string.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "dsp/clamp.h"
#include "dsp/random.h"
#include "dsp/semitones.h"
#include "dsp/table_math.h"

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

// tan(pi F) for 0 <= F < 0.5, the prewarped frequency of a trapezoidal filter.
inline float TanPi(float F) {
  const float F2 = F * F;
  return F * (3.14159265f +
              F2 * (10.335366f + F2 * (40.820698f + F2 * (161.2053f + F2 * (86.462036f + 2799.8835f * F2)))));
}

// Cubic Hermite through x0..x3, between x1 and x2 at t.
inline float Hermite(float x0, float x1, float x2, float x3, float t) {
  const float c = 0.5f * (x2 - x0);
  const float v = x1 - x2;
  const float w = c + v;
  const float a = w + v + 0.5f * (x3 - x1);
  return ((a * t - (w + a)) * t + c) * t + x1;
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
  jitter_ = compensation_ = clock_ = 0.0f;
  main_current_ = main_previous_ = second_current_ = second_previous_ = 0.0f;
  bridge_ = 0.0f;
  s1_ = s2_ = 0.0f;
  dc_in_ = dc_out_ = 0.0f;
  brightness = 0.5f;
  damping = 0.3f;
  position = 0.8f;
  decay_base_ = 0.07f * sample_rate;
  dc_pole_ = 1.0f - 20.0f / sample_rate;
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
  if (d >= 0.95f) {
    // Towards damping 1 the loop opens fully and stops losing energy.
    const float x = 20.0f * d - 19.0f;
    gain_target += x * (1.0f - gain_target);
    brightness_target += x * (1.0f - brightness_target);
    filter_frequency += x * (0.4999f - filter_frequency);
  }

  g_ = TanPi(filter_frequency);
  h_ = 1.0f / (1.0f + g_ * (g_ + kLoopDamping));

  const float p = Clamp01(position);
  const float tap_target = 0.5f - 0.98f * (p > 0.5f ? p - 0.5f : 0.5f - p);
  // The loop runs at the string's own rate, where its fundamental is one
  // cycle per delay.
  const float compensation_target = 1.0f - PhaseShare(TanPi(1.0f / delay_target) / g_);
  const float dispersion_target = Clamp(dispersion, -1.0f, 1.0f);

  if (count == 0) {
    brightness_ramp_ = brightness_target;
    damping_gain_ = gain_target;
    delay_ = delay_target;
    tap_ = tap_target;
    compensation_ = compensation_target;
    dispersion_state_ = dispersion_target;
    return;
  }
  const float n = 1.0f / static_cast<float>(count);
  step_.brightness = (brightness_target - brightness_ramp_) * n;
  step_.damping = (gain_target - damping_gain_) * n;
  step_.delay = (delay_target - delay_) * n;
  step_.tap = (tap_target - tap_) * n;
  step_.compensation = (compensation_target - compensation_) * n;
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
        const float stretch = a > 0.0f ? total * 0.475f * a * (2.0f - a) : 0.0f;
        const float main = total - stretch;
        float s;
        if (stretch >= 4.0f && main >= 4.0f) {
          s = ReadLine(main);
          const float k = -0.618f * a / ((a > 0.0f ? a : -a) + 0.15f);
          const float m = stretch_[(stretch_write_position_ + static_cast<int>(stretch)) & kStretchMask];
          const float q = s + k * m;
          stretch_[stretch_write_position_] = q;
          stretch_write_position_ = (stretch_write_position_ - 1) & kStretchMask;
          s = m - k * q;
        } else {
          s = ReadLine(total);
        }
        const float dc = s - dc_in_ + dc_pole_ * dc_out_;
        dc_in_ = s;
        dc_out_ = dc;
        const float p = s + curving * (dc - s);
        const float over = (p > 0.0f ? p : -p) - 0.025f;
        bridge_ = 2.0f * (over > 0.0f ? over : 0.0f) * (p > 0.0f ? 1.0f : -1.5f);
        x += p;
      } else {
        x += ReadLine(loop);
      }

      const float B = brightness_ramp_;
      const float y = (0.5f + 0.5f * B) * x1_ + (0.25f - 0.25f * B) * (x + x2_);
      x2_ = x1_;
      x1_ = x;
      brightness_ramp_ += step_.brightness;

      const float u = y * damping_gain_;
      const float hp = (u - (g_ + kLoopDamping) * s1_ - s2_) * h_;
      const float bp = g_ * hp + s1_;
      s1_ = g_ * hp + bp;
      const float lp = g_ * bp + s2_;
      s2_ = g_ * bp + lp;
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
