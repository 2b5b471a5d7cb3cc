/*
 * Sounds two outputs from short bursts that restart with the note: OUT sums two grain streams, AUX
 * takes one formant oscillator that restarts twice per period. Both render loops put each sample
 * out one step late, so that when a restart falls between two samples AddStep can correct the
 * earlier one as well as the later. Phases, the pending sample and the last control values stay in
 * the objects from block to block. A high-pass with its own state then follows on each output.
 */
#include "vornel/grain_engine.h"

#include <cmath>

#include "dsp/clamp.h"
#include "dsp/ramp.h"
#include "dsp/tan_pi.h"
#include "vornel/band_limit.h"
#include "vornel/pitch.h"
#include "vornel/sine.h"

namespace vornel {
namespace {

// One subtraction is enough because the carriers advance by at most 0.25 from a phase below 1.
float Wrap(float x) { return x >= 1.0f ? x - 1.0f : x; }

// A grain at master phase a (0..1 over the period), carrier phase c. The
// shape stretches a raised-cosine window, moves its peak forward, then
// shortens a half-cosine that starts at its peak.
float GrainValue(float a, float c, float shape, float bias) {
  // The whole part of 3 * shape picks the segment and r moves within it: shape 0.5 gives k = 1, r
  // = 0.5 and rest = 0.125.
  const float s3 = 3.0f * shape;
  const int k = static_cast<int>(s3);
  const float r = s3 - static_cast<float>(k);
  const float rest = (1.0f - r) * (1.0f - r) * (1.0f - r);
  float x;
  if (k == 0) {
    // The window is zero at x = 0.75 and 1.75. With r = 0 it is over after a sixteenth of the
    // period, and fmin holds it at zero from there.
    x = std::fmin(a * (1.0f + 15.0f * rest), 1.0f) + 0.75f;
  } else if (k == 1) {
    // The peak sits at a = e, which falls from 0.5 at r = 0 towards 0.001; that floor keeps the
    // division by e finite.
    const float q = 0.499f * rest;
    const float e = q + 0.001f;
    x = (a < e ? 0.5f * a / e : 0.5f + 0.5f * (a - e) / (0.999f - q)) + 0.75f;
  } else {
    // Runs from the peak at 0.25 to the zero at 0.75, reached at a = 1 for r = 0 and near a = 1/30
    // as r nears 1.
    x = std::fmin((14.5f * r * r * r + 0.5f) * a + 0.25f, 0.75f);
  }
  const float window = 0.25f + 0.25f * SineOf(x);
  return window * (SineOf(c) + bias) / (bias + 1.0f);
}

// One-pole high-pass at 0.3 times the note: removes what the grains' bias
// leaves below the fundamental.
void HighPass(float* x, size_t n, float g, float& state) {
  const float h = 1.0f / (1.0f + g);
  for (size_t i = 0; i < n; ++i) {
    const float lp = (g * x[i] + state) * h;
    state = lp + (x[i] - lp) * g;
    x[i] -= lp;
  }
}

}  // namespace

void GrainStream::Render(float* out, size_t n, float fundamental, float formant, float shape, float bias) {
  // The cap makes a period last at least eight samples, so the master phase wraps at most once per
  // sample.
  dsp::Ramp f(fundamental_, std::fmin(fundamental, 0.125f), n);
  dsp::Ramp ff(formant_, std::fmin(formant, 0.25f), n);
  dsp::Ramp s(shape_, shape, n);
  dsp::Ramp b(bias_, bias, n);
  for (size_t i = 0; i < n; ++i) {
    const float fi = f.Next();
    const float fo = ff.Next();
    const float si = s.Next();
    const float bi = b.Next();
    float current = next_sample_;
    float owed = 0.0f;
    master_phase_ += fi;
    if (master_phase_ >= 1.0f) {
      master_phase_ -= 1.0f;
      // The share of a sample since the restart: a step of 0.1 from 0.95 leaves 0.05, so t = 0.5.
      // The old grain is carried on by the other 1 - t to find its value at that instant.
      const float t = master_phase_ / fi;
      const float jump = GrainValue(0.0f, 0.0f, si, bi) -
                         GrainValue(1.0f, Wrap(carrier_phase_ + (1.0f - t) * fo), si, bi);
      AddStep(current, owed, t, jump);
      carrier_phase_ = t * fo;
    } else {
      carrier_phase_ = Wrap(carrier_phase_ + fo);
    }
    out[i] = current;
    next_sample_ = GrainValue(master_phase_, carrier_phase_, si, bi) + owed;
  }
}

float HalfPeriodFormant::Value(float a, float w, float d, float m, float h) {
  float window = 0.5f + 0.5f * SineOf(0.5f * w + 0.25f);
  float offset, c;
  if (h < 0.333f) {
    offset = 1.5f * h + 0.25f;
    c = 1.0f;
  } else {
    offset = 0.997f - 0.75f * h;
    // In the middle range c cancels the sine at d = 0, so a burst starts at the -c where the last
    // one ended and the restart makes no jump.
    c = h < 0.666f ? -SineOf(offset) : 0.001f;
  }
  float shaping;
  if (m < 0.5f) {
    if (a >= 0.5f) window *= 2.0f * m;  // the second half-period weakens
    shaping = 1.0f + 2.0f * m * (SineOf(a + 0.25f) - 1.0f);
  } else {
    shaping = SineOf(a + 0.5f * m);
  }
  return (window * (SineOf(d + offset) + c) - c) * shaping;
}

void HalfPeriodFormant::Render(float* out, size_t n, float fundamental, float formant, float morph,
                               float harmonics) {
  dsp::Ramp f(fundamental_, std::fmin(fundamental, 0.125f), n);
  dsp::Ramp ff(formant_, std::fmin(formant, 0.25f), n);
  dsp::Ramp mo(morph_, morph, n);
  dsp::Ramp ha(harmonics_, harmonics, n);
  for (size_t i = 0; i < n; ++i) {
    const float fi = f.Next();
    const float fo = ff.Next();
    const float m = mo.Next();
    const float h = ha.Next();
    float current = next_sample_;
    float owed = 0.0f;
    master_phase_ += fi;
    half_phase_ += 2.0f * fi;
    if (half_phase_ >= 1.0f) {
      half_phase_ -= 1.0f;
      const float t = half_phase_ / (2.0f * fi);
      const bool whole = master_phase_ >= 1.0f;
      const float jump = Value(whole ? 0.0f : 0.5f, 0.0f, 0.0f, m, h) -
                         Value(whole ? 1.0f : 0.5f, 1.0f, formant_phase_ + (1.0f - t) * fo, m, h);
      AddStep(current, owed, t, jump);
      formant_phase_ = t * fo;
      if (master_phase_ > 1.0f) master_phase_ = 0.5f * half_phase_;  // re-lock to the half period
    } else {
      formant_phase_ = Wrap(formant_phase_ + fo);
    }
    // Takes the wraps left over above: a phase of exactly 1, or one passing 1 on a sample where
    // the half phase does not wrap.
    if (master_phase_ >= 1.0f) master_phase_ -= 1.0f;
    out[i] = current;
    next_sample_ = Value(master_phase_, half_phase_, formant_phase_, m, h) + owed;
  }
}

void GrainEngine::Init(ScratchAllocator*) {}

void GrainEngine::Render(const EngineControls& c, float* out, float* aux, size_t size, bool*) {
  const float f = NoteToIncrement(c.note);
  const float first = kNote9Increment * dsp::SemitonesToRatio(dsp::Clamp(84.0f * c.timbre + 15.0f, -128.0f, 127.0f));
  const float second = first * dsp::SemitonesToRatio(48.0f * c.harmonics - 24.0f);
  // High notes settle on one grain shape.
  const float shape = 0.33f + (c.morph - 0.33f) * std::fmax(1.0f - 24.0f * f, 0.0f);
  // Harmonics 0.25 gives 0.5 here and 0.75 after the curve; from 0.5 upwards the bias is zero.
  float bias = c.harmonics < 0.5f ? 1.0f - 2.0f * c.harmonics : 0.0f;
  bias = (2.0f - bias) * bias;

  first_.Render(out, size, f, first, shape, bias);
  second_.Render(aux, size, f, second, shape, bias);
  // aux is only workspace for the second stream until this sum; formant_ overwrites it below.
  for (size_t i = 0; i < size; ++i) out[i] += aux[i];
  const float g = dsp::TanPi3(0.3f * f);
  HighPass(out, size, g, out_state_);

  formant_.Render(aux, size, f, NoteToIncrement(c.note + 96.0f * c.timbre), c.morph, c.harmonics);
  HighPass(aux, size, g, aux_state_);
}

}  // namespace vornel
