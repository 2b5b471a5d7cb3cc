/*
 * Renders two snare drums at once from one set of controls, overwriting out with one and aux with
 * the other. A rising edge starts the envelopes, which then die away; free running uses a level
 * that ramps to decay * accent over the block instead. Each voice divides its sound between a
 * tuned body and noise by the same share s, and carries its filters, phases and envelopes from
 * block to block.
 */
#include "vornel/snare_drum_engine.h"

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

constexpr float kMaxFrequency = 0.499f;
constexpr float kModeRatios[5] = {1.0f, 2.0f, 3.18f, 4.16f, 5.62f};

// Equal at x and 1 - x, from -1.3 at 0 up to 0.7 at 0.5.
inline float Tri(float x) { return 4.0f * (x < 0.5f ? x : 1.0f - x) - 1.3f; }
inline float Soft(float x) { return x / (std::fabs(x) + 1.0f); }

}  // namespace

void AnalogSnareVoice::Render(bool free, bool sync, float* out, size_t n, float accent, float f, float tone,
                              float decay, float snappy) {
  // Lowers the modes' damping below, so they ring longer: decay 1 gives 84 semitones, a factor of
  // 128, and 0.5 gives 31.5, about 6.2.
  const float r = dsp::SemitonesToRatio(84.0f * decay * (decay * decay - decay + 1.0f));
  // Both ends are flat: snappy under about 0.045 is body alone, and over about 0.955 noise alone.
  const float s = dsp::Clamp(1.1f * snappy - 0.05f, 0.0f, 1.0f);
  const float noise_decay = 1.0f - 0.0017f * dsp::SemitonesToRatio(-(50.0f + 10.0f * snappy) * decay);
  const float bleed = 0.1f * snappy * (2.0f - snappy);
  if (sync) {
    pulse_.Strike(accent);
    noise_envelope_ = 2.0f;
  }

  float increment[kModes];
  for (int i = 0; i < kModes; ++i) {
    const float u = std::min(kModeRatios[i] * f, kMaxFrequency);
    increment[i] = std::min(u, 0.5f);
    modes_[i].Set(dsp::TanPi5(u), 1.0f / (1.0f + (i == 0 ? 2000.0f : 500.0f) * r * u));
  }
  const float d = dsp::Clamp(16.0f * f, 0.0f, kMaxFrequency);
  noise_.Set(dsp::TanPi5(d), 1.0f / (1.0f + 1.5f * d));

  float w[kModes] = {};
  if (tone >= 0.666667f) {
    // Both branches meet at tone 2/3 with weights 1.5 and 2.15, so turning tone makes no jump; the
    // three upper modes enter only from there.
    const float x = 3.0f * tone - 2.000001f;
    w[0] = 1.5f - 0.5f * x;
    w[1] = 2.15f - 0.7f * x;
    w[2] = x;
    w[3] = x * x;
    w[4] = x * x * x * x;
  } else {
    const float y = 1.0f - 1.5f * tone;
    w[0] = 1.5f + 4.5f * y * y;
    w[1] = 3.0f * tone + 0.15f;
  }

  dsp::Ramp level(level_, decay * accent, n);
  for (size_t i = 0; i < n; ++i) {
    const float v = pulse_.Next(0.7916666f);
    smoothed_pulse_ += (v - smoothed_pulse_) * 0.75f;
    const float amplitude = level.Next();
    float body = 0.0f;
    for (int m = 0; m < kModes; ++m) {
      float mode;
      if (free) {
        phase_[m] = drum::Wrap(phase_[m] + increment[m]);
        mode = drum::SinOf(phase_[m]) * amplitude * 0.25f;
      } else {
        // The first mode gets the pulse less its smoothed copy, so a steady pulse leaves only
        // 0.006 of itself and sudden changes do the driving.
        const float x = m == 0 ? 1.006f * v - smoothed_pulse_ : 0.026f * v;
        mode = modes_[m].Process(x).bp + bleed * x;
      }
      body += w[m] * mode;
    }
    body = dsp::RationalClip(body);

    const float u = dsp::Random::NextBipolar();
    noise_envelope_ *= noise_decay;
    const float noise = noise_.Process(2.0f * s * (free ? amplitude : noise_envelope_) * std::max(u, 0.0f)).bp;
    out[i] = body * (1.0f - s) + noise;
  }
}

void SyntheticSnareVoice::Render(bool free, bool sync, float* out, size_t n, float accent, float f, float tone,
                                 float decay, float snappy) {
  const float s = dsp::Clamp(1.1f * snappy - 0.05f, 0.0f, 1.0f);
  const float noise_decay = 1.0f - 0.0020833334f * dsp::SemitonesToRatio(-(60.0f * decay + 7.0f * snappy));
  const float tone2 = tone * tone;
  const float body_decay =
      1.0f - 0.0013888889f * dsp::SemitonesToRatio(72.0f * decay * ((1.0f - decay) * decay - 1.0f) - 12.0f * tone2 +
                                                   7.0f * snappy);
  noise_band_.Set(dsp::TanPi5(std::min(35.0f * f, 0.5f)), 1.0f / (0.5f + 2.0f * s));
  const float noise_low_g = dsp::TanPi5(std::min(10.0f * f, 0.5f));
  const float body_low_g = dsp::TanPi5(3.0f * f);
  if (sync) {
    phase_[0] = phase_[1] = 0.0f;
    pitch_envelope_ = 1.0f;
    body_ = noise_amplitude_ = 0.3f + 0.7f * accent;
    // Counted in samples: at decay 0.5 the noise keeps its level for 2640 of them before it begins
    // to fall.
    hold_counter_ = static_cast<int32_t>(1920.0f + 1440.0f * decay);
  }
  const float fold = dsp::Clamp(1.0f - 8.0f * f, 0.0f, 1.0f);
  // Folding needs a high tone and a low pitch: from f = 0.125 upwards fold is 0 and the phases
  // wrap plainly.
  const float d = fold * fold * tone2;
  const float e = 0.025f * d;
  // The squares of the two shares sum to 1, so body and noise trade places at roughly constant
  // power.
  const float body_share = std::sqrt(1.0f - s), noise_share = std::sqrt(s);

  dsp::Ramp level(level_, decay * accent, n);
  for (size_t i = 0; i < n; ++i) {
    const float amplitude = level.Next();
    float g = 0.0f;
    if (free) {
      // g stays 0 on this path, so a free-running block has no pitch sweep.
      body_ = noise_amplitude_ = amplitude;
    } else {
      // A quiet body decays on every other sample only.
      if (body_ > 0.03f || ((n - 1 - i) & 1) == 0) body_ *= body_decay;
      if (hold_counter_ > 0) {
        --hold_counter_;
      } else {
        noise_amplitude_ *= noise_decay;
      }
      g = pitch_envelope_ *= 0.9970238f;
    }

    // At tone 1 a strike starts near five times f, and g halves about every 233 samples.
    const float j = (1.0f + 4.0f * tone2 * g) * f;
    const float before0 = phase_[0], before1 = phase_[1];
    phase_[0] += j;
    phase_[1] += 1.47f * j;
    if (d > 0.1f) {
      // Cross-folding: a phase that reaches the limit reflects.
      const float limit = 1.0f + e * ((before1 > 0.5f ? -1.0f : 1.0f) + (before0 > 0.5f ? -1.0f : 1.0f));
      for (float& p : phase_) {
        // Tri(p) equals Tri(1 - p), so the jump leaves the triangle unbroken. The phase may land
        // slightly below 0, as when 1.06 becomes -0.06.
        if (p >= limit) p = 1.0f - p;
      }
    } else {
      for (float& p : phase_) p = drum::Wrap(p);
    }

    const float band = noise_band_.Process(dsp::Random::NextFloat()).lp;
    const float noise = band - noise_low_.Process(band, noise_low_g);

    const float y = Tri(phase_[0]), z = Tri(phase_[1]);
    float body = body_ * body_share * (1.2f * Soft(y) - 0.1f + 0.5f * Soft(z));
    body = body_low_.Process(body, body_low_g);
    out[i] = body + (noise_amplitude_ + g) * noise_share * (noise + 0.1f);
  }
}

void SnareDrumEngine::Render(const EngineControls& controls, float* out, float* aux, size_t size, bool*) {
  const float f = NoteToIncrement(controls.note);
  const bool free = controls.trigger & TriggerFlags::FreeRunning;
  const bool sync = controls.trigger & TriggerFlags::RisingEdge;
  // For both voices timbre serves as tone, morph as decay and harmonics as snappy.
  analog_.Render(free, sync, out, size, controls.accent, f, controls.timbre, controls.morph, controls.harmonics);
  synthetic_.Render(free, sync, aux, size, controls.accent, f, controls.timbre, controls.morph, controls.harmonics);
}

}  // namespace vornel
