#pragma once

#include "vornel/analog_oscillators.h"
#include "vornel/engine.h"

namespace vornel {

// WAVESHAPER: a sloped triangle through a morphing waveshaper and a
// wavefolder; AUX a second triangle bent into a sine and blended with the
// other fold curve.
class WaveshapingEngine final : public Engine {
 public:
  void Init(ScratchAllocator* allocator) override;
  void Render(const EngineControls& controls, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

 private:
  SlopedTriangleOscillator slope_;
  SlopedTriangleOscillator triangle_;
  float shaper_ = 0.0f;
  float fold_ = 0.0f;
  float aux_blend_ = 0.0f;
};

}  // namespace vornel
