#include "vornel/phase_distortion_engine.h"

#include <cmath>

#include "vornel/interval_table.h"
#include "vornel/pitch.h"
#include "vornel/sine.h"

namespace vornel {
namespace {

constexpr size_t kRowSize = 2 * kMaxBlockSize;

float Cosine(float phase) { return SineOf(phase + 0.25f); }

}  // namespace

void PhaseDistortionEngine::Init(ScratchAllocator* allocator) { rows_ = allocator->Allocate<float>(2 * kRowSize); }

void PhaseDistortionEngine::Render(const EngineControls& c, float* out, float* aux, size_t size, bool*) {
  const float f = 0.5f * NoteToIncrement(c.note);
  const float g = std::fmin(f * dsp::SemitonesToRatio(IntervalAt(c.harmonics)), 0.25f);
  const float pulse_width = 0.5f + 0.49f * c.morph;
  const float amount = 8.0f * c.timbre * c.timbre * (1.0f - 3.8f * g);
  float* synced = rows_;
  float* free = rows_ + kRowSize;
  synced_.Render(synced, 2 * size, f, g, pulse_width, 0.0f, amount);
  free_.Render(free, 2 * size, f, g, pulse_width, 0.0f, amount);
  for (size_t i = 0; i < size; ++i) {
    out[i] = 0.5f * (Cosine(synced[2 * i]) + Cosine(synced[2 * i + 1]));
    aux[i] = 0.5f * (Cosine(free[2 * i]) + Cosine(free[2 * i + 1]));
  }
  // OUT's phase bends the same way every period and leaves the cosine off
  // zero; AUX's slave runs apart from its master, its bends fall anywhere
  // in the cosine's period, and it stands on zero. The middle read from the
  // controls follows the envelopes' sweeps at once; the one measured over
  // whole periods (the oscillators run at twice the rate) corrects it.
  const float predicted = synced_.CosineMiddle();
  out_mean_.Add(out, size, 2.0f * std::fmin(f, kMaxOscillatorFrequency), predicted);
  out_centre = out_mean_.Centre(predicted);
}

}  // namespace vornel
