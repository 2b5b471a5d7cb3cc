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

}  // namespace

void VirtualAnalogVCFEngine::Init(ScratchAllocator*) {}

void VirtualAnalogVCFEngine::Render(const EngineControls& c, float* out, float* aux, size_t size, bool*) {
  const float f = NoteToIncrement(c.note);
  const float morph = c.morph;
  const float pulse_width = morph > 0.75f ? 2.5f - 2.0f * morph : 2.0f * morph - 0.5f;
  main_.Render(out, size, 0.0f, f, dsp::Clamp(pulse_width, 0.5f, 0.98f), dsp::Clamp(2.0f * morph, 0.5f, 1.0f));
  sub_.Render(aux, size, 0.0f, kSubRatio * f, 0.5f, 1.0f);

  const float h = c.harmonics;
  const float e = kEmphasisScale * std::fmax(std::fabs(h - 0.5f) - 0.125f, 0.0f);
  const float e2 = e * e;
  dsp::Ramp level(sub_level_, 5.0f * std::fmax(std::fabs(morph - 0.5f) - 0.3f, 0.0f), size);
  dsp::Ramp cutoff(cutoff_, f * dsp::SemitonesToRatio(120.0f * c.timbre - 24.0f), size);
  dsp::Ramp mix(pole_mix_, dsp::Clamp(2.6f - 4.0f * h, 0.0f, 1.0f), size);
  dsp::Ramp resonance(resonance_, kMaxResonance * e2 * e2, size);
  dsp::Ramp drive(drive_, dsp::Clamp(h + 0.15f, 0.7f - 0.3f * e2, 1.0f), size);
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
}

}  // namespace vornel
