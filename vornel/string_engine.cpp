#include "vornel/string_engine.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "dsp/clamp.h"
#include "dsp/hermite.h"
#include "dsp/random.h"
#include "dsp/ring_all_pass.h"
#include "dsp/semitones.h"
#include "dsp/table_math.h"
#include "dsp/tan_pi.h"
#include "vornel/excitation.h"
#include "vornel/pitch.h"

namespace vornel {
namespace {

constexpr float kPi = 3.1415927f;
constexpr float kMaxFrequency = 0.499f;
constexpr float kMinDelay = 4.0f;
constexpr float kMaxDelay = 1020.0f;
constexpr float kDcCoefficient = 0.9995833f;
constexpr int kLineMask = kStringLineSize - 1;
constexpr int kAllPassMask = kStringAllPassSize - 1;
// The dispersion all-pass's length as a share of the loop at full spread,
// and the shortest it runs.
constexpr float kAllPassShare = 0.225f;
constexpr int kMinAllPass = 4;

// The part of the period the delay line holds when the damping filter's
// cut-off lies i semitones above the string: the critically damped two-pole
// low-pass lags by atan2(2w, 1 - w^2) = 2 atan(w), w = 2^(-i/12).
constexpr int kCompensationSteps = 128;
constexpr std::array<float, kCompensationSteps + 1> kStringDelayCompensation = [] {
  std::array<float, kCompensationSteps + 1> t{};
  for (int i = 0; i <= kCompensationSteps; ++i) {
    t[i] = static_cast<float>(1.0 - dsp::table_math::Atan(dsp::table_math::Exp2(-i / 12.0)) / dsp::table_math::kPi);
  }
  return t;
}();

float Compensation(float i) {
  const float x = dsp::Clamp(i, 0.0f, static_cast<float>(kCompensationSteps));
  const int j = std::min(static_cast<int>(x), kCompensationSteps - 1);  // index 128 reads no further
  return kStringDelayCompensation[j] + (x - static_cast<float>(j)) *
                                            (kStringDelayCompensation[j + 1] - kStringDelayCompensation[j]);
}

// log2 x for x > 0: the exponent, and a short atanh series for the
// mantissa m in 1..2 (t = (m - 1)/(m + 1) stays below 1/3).
inline float Log2(float x) {
  const int32_t bits = std::bit_cast<int32_t>(x);
  const float exponent = static_cast<float>(((bits >> 23) & 255) - 127);
  const float m = std::bit_cast<float>((bits & 0x007FFFFF) | 0x3F800000);
  const float t = (m - 1.0f) / (m + 1.0f);
  const float t2 = t * t;
  return exponent + 2.8853901f * t * (1.0f + t2 * (1.0f / 3.0f + t2 * (1.0f / 5.0f + t2 * (1.0f / 7.0f))));
}

// atan x for 0 <= x <= 1, within 1.2e-5.
inline float Atan(float x) {
  const float x2 = x * x;
  return x * (0.999866f + x2 * (-0.3302995f + x2 * (0.180141f + x2 * (-0.085133f + x2 * 0.0208351f))));
}

// Samples by which the dispersion all-pass (z^-L - k) / (1 - k z^-L), k < 0,
// delays a tone of one cycle per `period` samples: L less 2 atan(|k| sin wL
// / (1 + |k| cos wL)) / w, written in t = tan(wL / 2). L stays below a
// quarter of the period.
float AllPassDelay(int length, float period, float k) {
  const float l = static_cast<float>(length);
  const float t = dsp::TanPi11(l / period);
  const float x = -2.0f * k * t / ((1.0f - k) + (1.0f + k) * t * t);
  return l - period * Atan(x) / kPi;
}


}  // namespace

void InharmonicString::Init(ScratchAllocator* allocator) {
  line_ = allocator->Allocate<float>(kStringLineSize);
  all_pass_ = allocator->Allocate<float>(kStringAllPassSize);
}

void InharmonicString::Reset() {
  std::fill(line_, line_ + kStringLineSize, 0.0f);
  std::fill(all_pass_, all_pass_ + kStringAllPassSize, 0.0f);
  write_ = all_pass_write_ = 0;
  damping_filter_.Reset();
  dc_x_ = dc_y_ = noise_ = bridge_ = phase_ = last_ = previous_ = 0.0f;
  loop_delay_ = 100.0f;
}

// Reads stay inside the line: the bridge can stretch the delay past it.
float InharmonicString::ReadHermite(float delay) const {
  delay = dsp::Clamp(delay, 1.0f, kMaxDelay);
  const int i = static_cast<int>(delay);
  const float r = delay - static_cast<float>(i);
  const int p = write_ + i;
  return dsp::Hermite(line_[(p - 1) & kLineMask], line_[p & kLineMask], line_[(p + 1) & kLineMask],
                  line_[(p + 2) & kLineMask], r);
}

float InharmonicString::ReadLinear(float delay) const {
  delay = dsp::Clamp(delay, 1.0f, kMaxDelay);
  const int i = static_cast<int>(delay);
  const float r = delay - static_cast<float>(i);
  const float a = line_[(write_ + i) & kLineMask], b = line_[(write_ + i + 1) & kLineMask];
  return a + r * (b - a);
}

void InharmonicString::Process(const float* excitation, float* out, size_t n, float f0, float amount,
                               float brightness, float damping) {
  if (amount > 0.0f) {
    Run<true>(excitation, out, n, f0, amount, brightness, damping);
  } else {
    Run<false>(excitation, out, n, f0, -amount, brightness, damping);
  }
}

template <bool kDispersion>
void InharmonicString::Run(const float* excitation, float* out, size_t n, float f0, float amount, float brightness,
                           float damping) {
  const float delay = dsp::Clamp(1.0f / f0, kMinDelay, kMaxDelay);
  float rate = delay * f0;
  if (rate >= 0.9999f) {
    rate = 1.0f;
    phase_ = 1.0f;
  }

  float semitones = std::min(12.0f + 24.0f * brightness + 60.0f * damping * damping, 84.0f);
  float cutoff = std::min(dsp::SemitonesToRatio(semitones) * f0, kMaxFrequency);
  if (damping >= 0.95f) {
    // The last stretch of damping opens the filter almost fully.
    const float y = 20.0f * damping - 19.0f;
    semitones += y * (128.0f - semitones);
    cutoff += y * (0.4999f - cutoff);
    if constexpr (kDispersion) brightness += y * (1.0f - brightness);
  }
  const float g = dsp::TanPi5(cutoff);
  damping_filter_.Set(g, 2.0f);
  // The filter lags as its analog prototype does at the warped ratio of the
  // string's frequency to the cut-off, not the plain one: at high notes,
  // where the cut-off nears the top of the band, the difference would leave
  // the string a few cents sharp. Below the line's length the loop runs at
  // the reduced rate, where its fundamental is one cycle per delay.
  semitones = 12.0f * Log2(g / dsp::TanPi5(f0 / rate));

  // The DC blocker in the loop leads the phase by about (1 - a) / w^2
  // samples at w = 2 pi / delay: the line holds that much more, or the
  // string would sound sharp (by over ten cents at low notes).
  const float w = 2.0f * kPi / delay;
  const float target = Compensation(semitones) * delay + (1.0f - kDcCoefficient) / (w * w);
  const float delay_step = (target - loop_delay_) / static_cast<float>(n);
  const float noise_rate = 0.06f + 0.94f * brightness * brightness;
  const float u = amount > 0.75f ? 4.0f * amount - 3.0f : 0.0f;
  const float spread = (2.0f - amount) * amount;
  const float k = -0.618f * amount / (std::fabs(amount) + 0.15f);
  // The all-pass keeps one length through the block, so the jitter moves
  // only the main read, which holds what the all-pass does not: less than
  // its length at the fundamental.
  int all_pass_length = 0;
  float all_pass_delay = 0.0f;
  if constexpr (kDispersion) {
    all_pass_length = static_cast<int>(kAllPassShare * spread * target);
    all_pass_delay = AllPassDelay(all_pass_length, delay, k);
  }

  for (size_t i = 0; i < n; ++i) {
    phase_ += rate;
    if (phase_ > 1.0f) {
      phase_ -= 1.0f;
      loop_delay_ += delay_step;
      float s;
      if constexpr (kDispersion) {
        noise_ += noise_rate * (dsp::Random::NextFloat() - 0.5f - noise_);
        const float total = (1.0f + 0.1f * noise_ * u * u) * loop_delay_;
        const float main_delay = total - all_pass_delay;
        if (all_pass_length < kMinAllPass || main_delay < kMinDelay) {
          s = ReadHermite(total);
        } else {
          s = dsp::RingAllPass(all_pass_, kAllPassMask, all_pass_write_, all_pass_length, k,
                               ReadLinear(main_delay));
        }
      } else {
        s = ReadHermite(loop_delay_ * (1.0f - 0.01f * amount * amount * bridge_));
        bridge_ = 2.0f * std::max(std::fabs(s) - 0.025f, 0.0f) * (s > 0.0f ? 1.0f : -1.5f);
      }
      s = dsp::Clamp(s + excitation[i], -20.0f, 20.0f);
      dc_y_ = kDcCoefficient * dc_y_ + s - dc_x_;
      dc_x_ = s;
      const float low = damping_filter_.Process(dc_y_).lp;
      line_[write_] = low;
      write_ = (write_ - 1) & kLineMask;
      previous_ = last_;
      last_ = low;
    }
    out[i] += previous_ + phase_ * (last_ - previous_);
  }
}

void InharmonicStringVoice::Reset() {
  excitation_filter_.Reset();
  burst_left_ = 0;
  string_.Reset();
}

void InharmonicStringVoice::Render(bool sustain, bool strike, float* e, float* out, float* aux, size_t n,
                                   float accent, float f0, float structure, float brightness, float morph) {
  const float b = brightness + (1.0f - brightness) * accent * 0.25f;
  if (sustain || strike) {
    burst_left_ = static_cast<uint64_t>(1.0f / f0);
    const float c = std::min(4.0f * f0 * dsp::SemitonesToRatio(72.0f * b * (2.0f - b) - 36.0f), kMaxFrequency);
    excitation_filter_.Set(dsp::TanPi3(c), sustain ? 1.0f : 2.0f);
  }
  if (!sustain) {
    const size_t burst = static_cast<size_t>(std::min<uint64_t>(burst_left_, n));
    for (size_t k = 0; k < n; ++k) e[k] = k < burst ? dsp::Random::NextBipolar() : 0.0f;
    burst_left_ -= burst;
  } else {
    Dust(e, n, brightness, 2.0f * accent);
  }
  LowPassExcitation(excitation_filter_, e, aux, n);

  float amount = 0.0f;
  if (structure < 0.24f) amount = 4.166f * structure - 0.99983996f;
  if (structure > 0.26f) amount = 1.35135f * structure - 0.35135096f;
  const float damping = morph + (1.0f - morph) * accent * 0.25f;
  string_.Process(e, out, n, f0, amount, b, damping);
}

void StringEngine::Init(ScratchAllocator* allocator) {
  excitation_ = allocator->Allocate<float>(kMaxBlockSize);
  for (InharmonicStringVoice& v : voices_) v.Init(allocator);
  std::fill(frequency_, frequency_ + kVoices, 0.01f);
  active_ = 2;
  history_ = allocator->Allocate<float>(kHistory);
  std::fill(history_, history_ + kHistory, 0.0f);
  history_write_ = 0;
}

void StringEngine::Reset() {
  std::fill(history_, history_ + kHistory, 0.0f);
  history_write_ = 0;
  for (InharmonicStringVoice& v : voices_) v.Reset();
}

void StringEngine::Render(const EngineControls& controls, float* out, float* aux, size_t size, bool*) {
  const bool rising = controls.trigger & TriggerFlags::RisingEdge;
  const bool free_running = controls.trigger & TriggerFlags::FreeRunning;
  if (rising) {
    // The pitch from before the delayed trigger's note change.
    frequency_[active_] = history_[(history_write_ + 14) & (kHistory - 1)];
    active_ = (active_ + 1) % kVoices;
  }
  const float f = NoteToIncrement(controls.note);
  frequency_[active_] = f;
  history_[history_write_] = f;
  history_write_ = (history_write_ - 1) & (kHistory - 1);

  std::fill(out, out + size, 0.0f);
  std::fill(aux, aux + size, 0.0f);
  for (int v = 0; v < kVoices; ++v) {
    const bool active = v == active_;
    voices_[v].Render(free_running && active, rising && active, excitation_, out, aux, size, controls.accent,
                      frequency_[v], controls.harmonics, controls.timbre * controls.timbre, controls.morph);
  }
}

}  // namespace vornel
