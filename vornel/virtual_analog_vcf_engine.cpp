#include "vornel/virtual_analog_vcf_engine.h"

#include <cmath>

#include "dsp/clamp.h"
#include "dsp/ramp.h"
#include "dsp/saturate.h"
#include "dsp/semitones.h"
#include "dsp/tan_pi.h"
#include "vornel/pitch.h"

namespace vornel {
namespace {

// The sub-oscillator's frequency ratio: an octave down and 3.5 cents sharp,
// so that it beats slowly against the main oscillator.
constexpr float kSubRatio = 0.501f;
// Scales HARMONICS' distance from its middle, beyond a dead zone of 0.125,
// to an emphasis of 0..1 at either end: 1 / 0.375 to three places.
constexpr float kEmphasisScale = 2.667f;
// At full emphasis the first section's Q is 0.5 + 48.
constexpr float kMaxResonance = 48.0f;
// The highest cut-off, in cycles per sample (12 kHz at 48 kHz): as far as
// the tan(pi f) polynomial holds.
constexpr float kMaxCutoff = 0.25f;

// OUT with the oscillators held at a level v: the drive's clip, the
// first section's and, mixed in, the second's.
float HeldLevel(float v, float drive, float mix) {
  const float y = dsp::RationalClip(dsp::RationalClip(v * drive) * drive);
  const float z = dsp::RationalClip(y);
  return y + (z - y) * mix;
}

// Where OUT stands when the pulse is narrower or wider than half: the
// pulse's levels, each with the sub's two, held through the clips (odd
// functions: the low levels give the high ones negated) and weighted by
// their time. True where the filter passes the levels whole; resonance
// rings through the clips and eats part of the offset (near all of it at
// full emphasis e), so the likeness is weighed down by (1 - e^2)^2 and the
// measured middle finds the rest. The saw, the square and the shapes
// between are symmetric and stand on zero.
float PulseMiddle(float pulse_width, float shape, float sub, float drive, float mix, float emphasis) {
  if (shape < 1.0f || pulse_width == 0.5f) return 0.0f;
  const float high = HeldLevel(1.0f + sub, drive, mix) + HeldLevel(1.0f - sub, drive, mix);
  const float trust = 1.0f - emphasis * emphasis;
  return 0.5f * (1.0f - 2.0f * pulse_width) * high * trust * trust;
}

}  // namespace

void VirtualAnalogVCFEngine::Init(ScratchAllocator*) {}

void VirtualAnalogVCFEngine::Reset() {
  out_mean_.Reset();
  aux_mean_.Reset();
}

void VirtualAnalogVCFEngine::Render(const EngineControls& c, float* out, float* aux, size_t size, bool*) {
  const float f = NoteToIncrement(c.note);
  const float morph = c.morph;
  const float pulse_width = dsp::Clamp(morph > 0.75f ? 2.5f - 2.0f * morph : 2.0f * morph - 0.5f, 0.5f, 0.98f);
  const float shape = dsp::Clamp(2.0f * morph, 0.5f, 1.0f);
  main_.Render(out, size, 0.0f, f, pulse_width, shape);
  sub_.Render(aux, size, 0.0f, kSubRatio * f, 0.5f, 1.0f);

  const float h = c.harmonics;
  const float e = kEmphasisScale * std::fmax(std::fabs(h - 0.5f) - 0.125f, 0.0f);
  const float e2 = e * e;
  const float sub_level = 5.0f * std::fmax(std::fabs(morph - 0.5f) - 0.3f, 0.0f);
  const float pole_mix = dsp::Clamp(2.6f - 4.0f * h, 0.0f, 1.0f);
  const float drive_level = dsp::Clamp(h + 0.15f, 0.7f - 0.3f * e2, 1.0f);
  dsp::Ramp level(sub_level_, sub_level, size);
  dsp::Ramp cutoff(cutoff_, f * dsp::SemitonesToRatio(120.0f * c.timbre - 24.0f), size);
  dsp::Ramp mix(pole_mix_, pole_mix, size);
  dsp::Ramp resonance(resonance_, kMaxResonance * e2 * e2, size);
  dsp::Ramp drive(drive_, drive_level, size);
  for (size_t i = 0; i < size; ++i) {
    const float sub = level.Next();
    const float cut = std::fmin(cutoff.Next(), kMaxCutoff);
    const float m = mix.Next();
    const float k = resonance.Next();
    const float d = drive.Next();
    const float g = dsp::TanPi5(cut);
    first_.Set(g, 1.0f / (k + 0.5f));
    second_.Set(g, 1.0f / (0.5f + 0.025f * k));

    const float x = dsp::RationalClip((out[i] + aux[i] * sub) * d);
    const dsp::SvfOutputs a = first_.Process(x);
    const float y = dsp::RationalClip(a.lp * d);
    const float z = dsp::RationalClip(second_.Process(y).lp);
    out[i] = y + (z - y) * m;
    aux[i] = dsp::RationalClip(a.hp * d);
  }

  const float frequency = std::fmin(f, kMaxOscillatorFrequency);
  const float predicted = PulseMiddle(pulse_width, shape, sub_level, drive_level, pole_mix, e);
  out_mean_.Add(out, size, frequency, predicted);
  aux_mean_.Add(aux, size, frequency);
  out_centre = out_mean_.Centre(predicted);
  aux_centre = aux_mean_.Centre();
}

}  // namespace vornel
