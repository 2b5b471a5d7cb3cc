#pragma once

#include "vornel/engine.h"

namespace vornel {

// Windowed sine grains restarted at the fundamental, their carrier at a
// formant frequency.
class GrainStream {
 public:
  void Render(float* out, size_t n, float fundamental, float formant, float shape, float bias);

 private:
  float master_phase_ = 0.0f;
  float carrier_phase_ = 0.0f;
  float next_sample_ = 0.0f;
  float fundamental_ = 0.0f;
  float formant_ = 0.0f;
  float shape_ = 0.0f;
  float bias_ = 0.0f;
};

// A formant oscillator restarted twice per period under a half-cosine
// window.
class HalfPeriodFormant {
 public:
  void Render(float* out, size_t n, float fundamental, float formant, float morph, float harmonics);
  static float Value(float master, float half_phase, float formant_phase, float morph, float harmonics);

 private:
  float master_phase_ = 0.0f;
  float half_phase_ = 0.0f;
  float formant_phase_ = 0.0f;
  float next_sample_ = 0.0f;
  float fundamental_ = 0.0f;
  float formant_ = 0.0f;
  float morph_ = 0.0f;
  float harmonics_ = 0.0f;
};

// FORMANT GRAIN: two grain streams with formants from timbre and harmonics
// (OUT); a half-period formant oscillator (AUX).
class GrainEngine final : public Engine {
 public:
  void Init(ScratchAllocator* allocator) override;
  void Render(const EngineControls& controls, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

 private:
  GrainStream first_;
  GrainStream second_;
  HalfPeriodFormant formant_;
  float out_state_ = 0.0f;  // high-pass integrators
  float aux_state_ = 0.0f;
};

}  // namespace vornel
