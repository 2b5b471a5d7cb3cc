#pragma once

#include "vornel/analog_oscillators.h"
#include "vornel/engine.h"
#include "vornel/period_mean.h"

namespace vornel {

// PHASE DIST: a cosine read through a phase that a triangle slave bends,
// at twice the rate; OUT hard-synced, AUX free-running.
class PhaseDistortionEngine final : public Engine {
 public:
  void Init(ScratchAllocator* allocator) override;
  void Reset() override { out_mean_.Reset(); }
  void Render(const EngineControls& controls, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

 private:
  PhaseShaper<true> synced_;
  PhaseShaper<false> free_;
  float* rows_ = nullptr;  // two rows of 2 * kMaxBlockSize phases
  PeriodMean out_mean_{1.0f, false};
};

}  // namespace vornel
