#pragma once

#include "dsp/svf.h"
#include "vornel/analog_oscillators.h"
#include "vornel/engine.h"

namespace vornel {

// CLASSIC VCF: saw-square-pulse oscillator and a square sub an octave down
// through a saturating resonant low-pass of two or four poles; AUX is the
// first stage's high-pass.
class VirtualAnalogVCFEngine final : public Engine {
 public:
  void Init(ScratchAllocator* allocator) override;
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
};

}  // namespace vornel
