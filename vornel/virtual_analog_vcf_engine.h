#pragma once

#include "dsp/svf.h"
#include "vornel/analog_oscillators.h"
#include "vornel/engine.h"
#include "vornel/period_mean.h"

namespace vornel {

// CLASSIC VCF: saw-square-pulse oscillator and a square sub an octave down
// through a saturating resonant low-pass of two or four poles; AUX is the
// first stage's high-pass.
class VirtualAnalogVCFEngine final : public Engine {
 public:
  void Init(ScratchAllocator* allocator) override;
  void Reset() override;
  void Render(const EngineControls& controls, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

 private:
  MorphOscillator<false> main_;
  MorphOscillator<false> sub_;
  dsp::Svf<> first_;
  dsp::Svf<> second_;
  float cutoff_ = 0.0f;
  float pole_mix_ = 0.0f;
  float resonance_ = 0.0f;
  float drive_ = 0.0f;
  float sub_level_ = 0.0f;
  // Two periods: the sub plays an octave down. OUT's scale is learnt: the
  // pulse's held levels are a likeness (see PulseMiddle).
  PeriodMean out_mean_{2.0f, true};
  PeriodMean aux_mean_{2.0f, false};
};

}  // namespace vornel
