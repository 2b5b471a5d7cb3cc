#include "vornel/fm_engine.h"

#include <cmath>

#include "dsp/clamp.h"
#include "dsp/low_cut.h"
#include "dsp/ramp.h"
#include "vornel/interval_table.h"
#include "vornel/pitch.h"
#include "vornel/sine.h"

namespace vornel {
namespace {

constexpr int kOversampling = 4;
constexpr float kCycle = 4294967296.0f;

// Cycles per sample as a 32-bit phase increment, for 0 <= f < 1.
uint32_t Increment(float f) { return static_cast<uint32_t>(dsp::Clamp(f, 0.0f, 0.99999f) * kCycle); }

// A symmetric 8-tap low-pass decimating four sub-samples into one: half of
// it now, the other half carried into the next output sample.
float Decimate(const float* x, float& remainder) {
  const float y = remainder + 0.21547332f * x[0] + 0.16712938f * x[1] + 0.09297315f * x[2] + 0.024424151f * x[3];
  remainder = 0.024424151f * x[0] + 0.09297315f * x[1] + 0.16712938f * x[2] + 0.21547332f * x[3];
  return y;
}

}  // namespace

void FMEngine::Init(ScratchAllocator*) {}

void FMEngine::Render(const EngineControls& c, float* out, float* aux, size_t size, bool*) {
  // Both oscillators run at a quarter of their pitch: four sub-samples per
  // output sample.
  const float modulator_note = c.note - 24.0f + IntervalAt(c.harmonics);
  const float guard = dsp::Clamp(2.8f - 0.025f * modulator_note, 0.0f, 1.0f);
  const float depth = c.timbre * guard;
  dsp::Ramp carrier(carrier_frequency_, NoteToIncrement(c.note - 24.0f), size);
  dsp::Ramp modulator(modulator_frequency_, dsp::Clamp(NoteToIncrement(modulator_note), 0.0f, 0.5f), size);
  dsp::Ramp amount(amount_, 2.0f * depth * depth, size);
  dsp::Ramp feedback(feedback_, 2.0f * c.morph - 1.0f, size);
  // Sidebands fall on 0 Hz where the carrier is an even multiple of the
  // modulator, and feedback folds their sums and differences down to it or
  // to slow beats beside it: the gate would switch them as a thump. The
  // lowest tone either output plays is the sub-octave's or the modulator's.
  const float lowest = NoteToIncrement(std::fmin(c.note - 12.0f, modulator_note + 24.0f));
  dsp::TuneLowCut(low_cut_, lowest, kReferenceSampleRate);
  for (size_t i = 0; i < size; ++i) {
    const float fc = carrier.Next();
    const float fm = modulator.Next();
    const float k = amount.Next();
    const float p = feedback.Next();
    const float frequency_feedback = p < 0.0f ? 0.5f * p * p : 0.0f;
    const float phase_feedback = p > 0.0f ? p * p : 0.0f;
    const uint32_t increment = Increment(fc);
    float carrier_out[kOversampling];
    float sub_out[kOversampling];
    for (int j = 0; j < kOversampling; ++j) {
      modulator_phase_ += Increment(fm * (1.0f + frequency_feedback * smoothed_));
      const int32_t offset = dsp::TruncClamp(phase_feedback * smoothed_ * 1073741824.0f, -1073741824, 1073741824);
      const float m = SinePm(modulator_phase_ + static_cast<uint32_t>(offset));
      carrier_phase_ += increment;
      const float x = SinePm(carrier_phase_ + PhaseOffset(k * m));
      carrier_out[j] = x;
      smoothed_ += (x - smoothed_) * 0.05f;
      sub_phase_ += increment >> 1;
      sub_out[j] = SinePm(sub_phase_ + PhaseOffset(0.25f * k * x));
    }
    out[i] = low_cut_.Process(Decimate(carrier_out, out_remainder_), 0).hp;
    aux[i] = low_cut_.Process(Decimate(sub_out, aux_remainder_), 1).hp;
  }
}

}  // namespace vornel
