#pragma once
#include <cstdint>

#include "dsp/svf.h"
#include "vornel/engine.h"

namespace vornel {

// 2-OP FM: a sine carrier phase-modulated by a sine modulator with frequency
// or phase feedback, four times oversampled; AUX a sine an octave down
// modulated by the carrier.
class FMEngine final : public Engine {
 public:
  void Init(ScratchAllocator* allocator) override;
  void Render(const EngineControls& controls, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

 private:
  uint32_t carrier_phase_ = 0;
  uint32_t modulator_phase_ = 0;
  uint32_t sub_phase_ = 0;
  float carrier_frequency_ = 0.0011488889f;
  float modulator_frequency_ = 0.0011488889f;
  float amount_ = 0.0f;
  float feedback_ = 0.0f;
  float smoothed_ = 0.0f;  // the carrier, smoothed: the feedback signal
  float out_remainder_ = 0.0f;
  float aux_remainder_ = 0.0f;
  dsp::Svf<2> low_cut_;  // OUT, AUX
};

}  // namespace vornel
