/*
 * Makes two streams of clocked noise and filters them around the note and a second frequency.
 * SteppedNoise holds a random value until its phase wraps, smoothing each jump over two samples,
 * which delays its output by one. NoiseEngine runs both streams for the whole block first, then
 * filters sample by sample with gliding controls.
 */
#include "vornel/noise_engine.h"

#include <cmath>

#include "dsp/clamp.h"
#include "dsp/ramp.h"
#include "dsp/random.h"
#include "dsp/tan_pi.h"
#include "vornel/band_limit.h"
#include "vornel/pitch.h"

namespace vornel {
void SteppedNoise::Render(bool sync, float* out, size_t n, float frequency) {
  dsp::Ramp f(frequency_, dsp::Clamp(frequency, 0.0f, 1.0f), n);
  // A full phase wraps on the very next sample, so a trigger draws a new value at once.
  if (sync) phase_ = 1.0f;
  for (size_t i = 0; i < n; ++i) {
    const float fi = f.Next();
    const float white = dsp::Clamp(4.0f * fi - 1.0f, 0.0f, 1.0f);
    const float u = dsp::Random::NextBipolar();
    float owed = 0.0f;
    phase_ += fi;
    if (phase_ >= 1.0f) {
      phase_ -= 1.0f;
      // Fraction of a sample since the wrap: phase 0.02 at clock 0.1 gives 0.2.
      const float t = phase_ / fi;
      const float jump = u - held_;
      AddStep(current_, owed, t, jump);
      held_ = u;
    }
    out[i] = current_ + (u - current_) * white;
    current_ = held_ + owed;
  }
}

void NoiseEngine::Init(ScratchAllocator* allocator) { second_row_ = allocator->Allocate<float>(kMaxBlockSize); }

void NoiseEngine::Render(const EngineControls& c, float* out, float* aux, size_t size, bool*) {
  const float f0 = NoteToIncrement(c.note);
  const float f1 = NoteToIncrement(c.note - 24.0f + 48.0f * c.harmonics);
  const float base = (c.trigger & TriggerFlags::FreeRunning) ? 0.0f : -24.0f;
  const float clock = NoteToIncrement((128.0f - base) * c.timbre + base);
  const bool sync = c.trigger & TriggerFlags::RisingEdge;
  // The aux buffer holds the first stream until the filter loop reads each sample and then
  // overwrites it.
  first_noise_.Render(sync, aux, size, clock);
  second_noise_.Render(sync, second_row_, size, clock * f1 / f0);

  dsp::Ramp rf0(f0_, f0, size);
  dsp::Ramp rf1(f1_, f1, size);
  dsp::Ramp rq(q_, 0.5f * dsp::SemitonesToRatio(120.0f * c.morph), size);
  dsp::Ramp rh(harmonics_, c.harmonics, size);
  for (size_t i = 0; i < size; ++i) {
    const float a = rf0.Next();
    const float b = rf1.Next();
    const float q = rq.Next();
    const float h = rh.Next();
    const float k = 1.0f / q;
    note_filters_.Set(dsp::TanPi11(a), k);
    second_filter_.Set(dsp::TanPi11(b), k);
    // Levels the loudness: at a = 0.01 the gain is about 1.58 for q = 0.5 but 0.07 for q = 512.
    const float gain = 1.0f / std::sqrt((20.0f + 40.0f * q) * a);
    const float x1 = gain * aux[i];
    const float x2 = gain * second_row_[i];
    // Low-pass at harmonics 0, band-pass at 0.5, inverted high-pass at 1.
    const dsp::SvfOutputs m = note_filters_.Process(x1);
    out[i] = m.lp * std::fmax(1.0f - 2.0f * h, 0.0f) + m.bp * (1.0f - 2.0f * std::fabs(h - 0.5f)) +
             m.hp * std::fmin(1.0f - 2.0f * h, 0.0f);
    aux[i] = note_filters_.Process(x1, 1).bp + second_filter_.Process(x2).bp;
  }
}

}  // namespace vornel
