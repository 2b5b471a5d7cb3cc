/*
 * Renders two kicks per block from the same controls: a resonator struck by a pulse goes through a
 * soft clipper to OUT, and a shaped sine or triangle with decaying envelopes goes to AUX. A rising
 * edge restarts the counters and envelopes, while free running replaces the strike with a steady
 * oscillator whose level follows decay and accent. The drive works on OUT in place, so the analog
 * voice has to render before it.
 */
#include "vornel/bass_drum_engine.h"

#include <algorithm>
#include <cmath>

#include "dsp/clamp.h"
#include "dsp/ramp.h"
#include "dsp/random.h"
#include "dsp/saturate.h"
#include "dsp/semitones.h"
#include "dsp/tan_pi.h"
#include "vornel/pitch.h"

namespace vornel {
namespace {

constexpr int32_t kPitchPulseLength = 288;
constexpr float kSmoothing = 0.20833334f;

// 1.4 x / (2 |x| + 1): a soft limit for the negative swings.
inline float SoftNegative(float x) { return 1.4f * x / (2.0f * std::fabs(x) + 1.0f); }

}  // namespace

void AnalogKickVoice::Render(bool free, bool sync, float* out, size_t n, float accent, float f, float tone,
                             float decay, float attack, float self_modulation) {
  const float r = dsp::SemitonesToRatio(80.0f * decay);
  const float tau = std::min(4.0f * f * dsp::SemitonesToRatio(108.0f * tone), 1.0f);
  const float click = 0.02f + 0.08f * tone;
  if (sync) {
    previous_low_ = 0.0f;
    pulse_.Strike(accent);
    pitch_counter_ = kPitchPulseLength;
  }
  dsp::Ramp level(level_, decay * accent, n);
  for (size_t i = 0; i < n; ++i) {
    const float pulse = pulse_.Next(0.8958333f);
    const float q = free ? 0.0f : pulse;
    smoothed_pulse_ += (q - smoothed_pulse_) * kSmoothing;
    // A held pulse leaves only 0.044 of itself here once the smoothed copy catches up. When the
    // pulse drops, d swings negative and SoftNegative keeps it above -0.7.
    float d = 1.044f * q - smoothed_pulse_;
    if (d < 0.0f) d = SoftNegative(d);

    float gate = 0.0f;
    if (pitch_counter_ > 0) {
      --pitch_counter_;
      gate = 1.0f;
      // The counter's last step sets the pulse to -0.8 once; from then on it fades by a constant
      // factor per sample.
      pitch_pulse_ = pitch_counter_ == 0 ? -0.8f : 0.0f;
    } else {
      pitch_pulse_ *= 0.9995833f;
    }
    smoothed_gate_ += ((free ? 0.0f : gate) - smoothed_gate_) * kSmoothing;

    float y = 10.0f * previous_low_ - 1.0f;
    if (y < 0.0f) y = SoftNegative(y);
    // The previous low output bends the pitch one sample late. With low at 0, y is
    // SoftNegative(-1) = -0.467, so full self-modulation adds 0.056 - 0.037 = 0.019 of f, while a
    // full attack gate adds 1.7 f.
    const float j =
        dsp::Clamp(f * (1.0f + 1.7f * attack * smoothed_gate_ + self_modulation * (0.056f + 0.08f * y)), 0.0f, 0.4f);

    const float amplitude = level.Next();
    float band, low;
    if (free) {
      phase_ = drum::Wrap(phase_ + j);
      band = amplitude * drum::SinOf(phase_);
      low = amplitude * drum::CosOf(phase_);
    } else {
      resonator_.Set(dsp::TanPi3(j), 1.0f / (1.0f + 1500.0f * r * j));
      // Dividing by f excites low notes harder, so f must be above zero.
      const dsp::SvfOutputs o = resonator_.Process(0.001f * (d - 0.2f * pitch_pulse_) / f);
      band = o.bp;
      low = o.lp;
    }
    previous_low_ = low;
    output_ += (band + click * d - output_) * tau;
    out[i] = output_;
  }
}

void SyntheticKickVoice::Render(bool free, bool sync, float* out, size_t n, float accent, float f, float tone,
                                float decay, float dirt, float fm_amount, float fm_decay) {
  const float tau = std::min(4.0f * f * dsp::SemitonesToRatio(108.0f * tone), 1.0f);
  const float p_dirt = std::max(1.0f - 8.0f * f, 0.0f) * dirt;
  const float body_decay = 1.0f - dsp::SemitonesToRatio(-60.0f * decay * decay) / 960.0f;
  // With fm_decay 0 the pitch envelope loses 1/384 of itself per sample, with 1 only 1/1920.
  const float pitch_decay = 1.0f + 1.0f / (-384.00003f - 1536.0001f * fm_decay * fm_decay);
  if (sync) {
    pitch_envelope_ = 1.0f;
    click_counter_ = drum::DelayedPulse::kLength;
    // The phase is pinned at a quarter cycle for 62 samples, where triangle and sine both cross
    // zero, so strikes begin from the same point of the wave.
    hold_counter_ = 62;
    body_ = click_ = 0.3f + 0.7f * accent;
  }

  dsp::Ramp frequency(frequency_, f, n);
  dsp::Ramp level(level_, decay * decay * accent, n);
  for (size_t i = 0; i < n; ++i) {
    const float freq = frequency.Next();
    const float free_level = level.Next();
    drift_ += (dsp::Random::NextFloat() - 0.5f - drift_) * 0.002f;

    if (free) {
      phase_ = drum::Wrap(phase_ + freq);
    } else {
      if (hold_counter_ > 0) {
        --hold_counter_;
        phase_ = 0.25f;
      } else {
        phase_ = drum::Wrap(phase_ + std::min((1.0f + 3.5f * fm_amount * smoothed_pitch_envelope_) * freq, 0.5f));
        pitch_envelope_ *= pitch_decay;
      }
      if (click_counter_ > 0) {
        --click_counter_;
      } else {
        body_ *= body_decay;
        click_ *= 0.99583334f;
      }
      smoothed_pitch_envelope_ += 0.1f * (pitch_envelope_ - smoothed_pitch_envelope_);
      smoothed_body_ += 0.1f * (body_ - smoothed_body_);
      smoothed_click_ += 0.1f * (click_ - smoothed_click_);
    }

    const float p = drum::Wrap(phase_ + p_dirt * drift_);
    const float t = 4.0f * (p < 0.5f ? p : 1.0f - p) - 1.0f;
    const float folded = 2.0f * t / (std::fabs(t) + 1.0f);
    const float c = drum::SinOf(drum::Wrap(p + 0.75f));
    // Without dirt, or from f = 1/8 up, p_dirt is 0 and this is the sine alone. The 0.75 offset
    // lines the sine's trough and peak up with the triangle's, so blending them does not cancel.
    const float w = folded - 0.6f + (1.0f - p_dirt) * (c - folded);

    const float a = free ? free_level : smoothed_body_;
    float x = 3.0f * (w * a) / (std::fabs(w * a) + 2.0f) + 0.3f * a;
    if (!free) {
      const float target = click_counter_ == 0 ? 1.0f : 0.0f;
      gate_ += (target - gate_) * (target > gate_ ? 0.5f : 0.1f);
      // The gate minus its slower copy is a short bump when the click counter runs out, which the
      // filter shapes into the click. The noise pair below is subtracted likewise, which removes
      // its mean.
      smoothed_gate_ += (gate_ - smoothed_gate_) * 0.04f;
      const float edge = click_filter_.Process(gate_ - smoothed_gate_).lp;
      click_noise_ += (dsp::Random::NextFloat() - click_noise_) * 0.05f;
      smoothed_click_noise_ += (click_noise_ - smoothed_click_noise_) * 0.005f;
      x += (edge + click_noise_ - smoothed_click_noise_) * smoothed_click_ * tone;
    }
    output_ -= tau * (x + output_);
    out[i] = output_;
  }
}

void BassDrumEngine::Render(const EngineControls& controls, float* out, float* aux, size_t size, bool*) {
  const float f = NoteToIncrement(controls.note);
  const bool free = controls.trigger & TriggerFlags::FreeRunning;
  const bool sync = controls.trigger & TriggerFlags::RisingEdge;
  const float h = controls.harmonics;

  analog_.Render(free, sync, out, size, controls.accent, f, controls.timbre, controls.morph, std::min(4.0f * h, 1.0f),
                 dsp::Clamp(4.0f * h - 1.0f, 0.0f, 1.0f));

  // Drive: gentle below half HARMONICS, towards hard clipping for low notes
  // at the top.
  const float delta = 0.5f * std::max(1.0f - 16.0f * f, 0.0f) * std::max(2.0f * h - 1.0f, 0.0f);
  // With delta 0, p = 0.5, x = 0.375 and pre = 0.364. With delta 0.5 (HARMONICS 1, f near 0), p =
  // 1 and both x and pre come to 24.
  const float p = 0.5f + delta;
  const float p2 = p * p;
  const float x = 0.5f * p - 0.5f * p * p2 + 24.0f * p2 * p2 * p2 * p;
  const float pre = (1.5f - delta) * p * (x - 0.33f) + 0.33f;
  dsp::Ramp pre_gain(pre_gain_, pre, size);
  // Undoes the clipper's gain at full scale: once both ramps arrive, an input of 1 comes out as 1.
  dsp::Ramp post_gain(post_gain_, 1.0f / dsp::RationalClip(pre), size);
  for (size_t i = 0; i < size; ++i) {
    const float g = pre_gain.Next();
    out[i] = dsp::RationalClip(out[i] * g) * post_gain.Next();
  }

  const float m = controls.morph;
  synthetic_.Render(free, sync, aux, size, controls.accent, f, controls.timbre, m, free ? h : 0.4f - 0.25f * m * m,
                    std::min(2.0f * h, 1.0f), std::max(2.0f * h - 1.0f, 0.0f));
}

}  // namespace vornel
