/*
 * Renders a decaying two-sine voice block by block. Each call turns the owner's settings into
 * targets, ramps frequencies, brightness and feedback linearly to them, and keeps them as the next
 * ramp's start. Two envelopes steer amplitude and modulation index, while a smoothed copy of the
 * carrier feeds back into the modulator.
 */
#include "kalvo/fm_voice.h"

#include <algorithm>

#include "dsp/clamp.h"
#include "dsp/fixed_point.h"
#include "dsp/semitones.h"
#include "kalvo/common.h"
#include "kalvo/tables.h"

namespace kalvo {
namespace {

constexpr float kLn1000th = -6.9077553f;  // ln 0.001
constexpr float kEnvelopeRate = 10.0f / kSampleRate;

// 0.001^(kEnvelopeRate / time): per-sample factor of a fall by 60 dB in
// time / 10 seconds. The exponent is at most 0.0015 in size, where three
// terms of the series are exact in float.
float DecayFactor(float time) {
  const float y = kLn1000th * kEnvelopeRate / time;
  return 1.0f + y * (1.0f + y * (0.5f + y * (1.0f / 6.0f)));
}

}  // namespace

void FmVoice::Init() {
  frequency = previous_carrier_ = previous_modulator_ = 220.0f / kSampleRate;
  structure = brightness = damping = previous_brightness_ = 0.5f;
  position = previous_feedback_ = 0.0f;
  envelope_1_ = envelope_2_ = amplitude_ = index_ = 0.0f;
  carrier_phase_ = modulator_phase_ = 0;
  smoothed_carrier_ = 0.0f;
}

void FmVoice::Process(float* out, float* aux, size_t n) {
  if (n == 0) return;
  const float d = dsp::Clamp01(damping);
  const float c1 = DecayFactor(dsp::SemitonesToRatio(96.0f * d));
  const float c2 = DecayFactor(dsp::SemitonesToRatio(84.0f * d));
  // Share of the envelopes in amplitude and index: 0.95 gives 0.5. At damping 1 it is 0 and the
  // amplitude heads for a constant 1, so the voice sounds without a strike.
  const float sustain = d < 0.9f ? 1.0f : 10.0f - 10.0f * d;

  const float carrier_target = dsp::Clamp(frequency, 0.0f, 0.5f);
  const float ratio = dsp::InterpolateClamped(kFmRatios.data(), kFmRatios.size(),
                                              128.0f * dsp::Clamp01(structure));
  const float modulator_target = std::min(carrier_target * dsp::SemitonesToRatio(ratio), 0.5f);
  const float brightness_target = dsp::Clamp01(brightness);
  const float feedback_target = 2.0f * dsp::Clamp01(position) - 1.0f;
  // Negative feedback bends the modulator's frequency, positive its phase. This half is fixed for
  // the block, not ramped: position 0.25 gives -0.5, hence 0.125.
  const float phi_n = feedback_target < 0.0f ? 0.5f * feedback_target * feedback_target : 0.0f;

  const float step = 1.0f / static_cast<float>(n);
  const float carrier_step = (carrier_target - previous_carrier_) * step;
  const float modulator_step = (modulator_target - previous_modulator_) * step;
  const float brightness_step = (brightness_target - previous_brightness_) * step;
  const float feedback_step = (feedback_target - previous_feedback_) * step;

  float carrier = previous_carrier_;
  float modulator = previous_modulator_;
  float bright = previous_brightness_;
  float feedback = previous_feedback_;
  for (size_t i = 0; i < n; ++i) {
    carrier += carrier_step;
    modulator += modulator_step;
    bright += brightness_step;
    feedback += feedback_step;

    envelope_1_ *= c1;
    envelope_2_ *= c2;
    const float q = bright * bright;
    const float a = std::min(2.0f * q, 1.0f);
    const float e = std::max(2.0f * q - 1.0f, 0.0f);
    const float slew = 0.005f + 0.015f * a;
    // With sustain 1, brightness 0.5 gives a = 0.5, e = 0 and a target falling from 1 to 0 with
    // the envelope; brightness 1 falls from 4 to 2.
    const float index_target = 2.0f * (e + a * (sustain * (envelope_2_ - 0.5f) + 0.5f));
    index_ += dsp::Clamp(index_target - index_, -slew, slew);

    const float phi_p = feedback > 0.0f ? 0.25f * feedback * feedback : 0.0f;
    // Carrier up to the previous sample, as this sample's needs the modulator first.
    const float y = smoothed_carrier_;
    modulator_phase_ += ToPhase(modulator * (1.0f + phi_n * y));
    const float mod = SineAt(modulator_phase_ + ToPhase(phi_p * y));
    carrier_phase_ += ToPhase(carrier);
    const float car = SineAt(carrier_phase_ + ToPhase(index_ * mod));

    // A higher index speeds the attack: the rate runs from 0.005 to 0.185 at index 4.
    amplitude_ += (0.005f + 0.045f * index_) * (1.0f + sustain * (envelope_1_ - 1.0f) - amplitude_);
    smoothed_carrier_ += 0.1f * (car - smoothed_carrier_);
    out[i] = amplitude_ * (car + 0.5f * mod);
    aux[i] = amplitude_ * 0.5f * mod;
  }
  // Storing the targets rather than the ramped sums keeps rounding from building up across blocks.
  previous_carrier_ = carrier_target;
  previous_modulator_ = modulator_target;
  previous_brightness_ = brightness_target;
  previous_feedback_ = feedback_target;
}

}  // namespace kalvo
