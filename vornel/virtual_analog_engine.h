#pragma once

#include "vornel/analog_oscillators.h"
#include "vornel/engine.h"

namespace vornel {

// VIRTUAL ANLG: a hard-synced square and a ramp-and-hold voice mixed (OUT);
// AUX is the difference of a detuned pair of synced oscillators.
class VirtualAnalogEngine final : public Engine {
 public:
  void Init(ScratchAllocator* allocator) override;
  void Render(const EngineControls& controls, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

 private:
  MorphOscillator<true> a_;
  MorphOscillator<true> b_;
  MorphOscillator<true> square_;
  RampHoldOscillator ramp_;
  float square_gain_ = 0.0f;
  float ramp_gain_ = 0.0f;
  float* square_buffer_ = nullptr;
};

}  // namespace vornel
