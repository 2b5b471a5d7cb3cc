#pragma once

#include "vornel/engine.h"

namespace vornel {

// Twelve harmonics of one sine by the Chebyshev recurrence, from harmonic 1
// or (added into the buffer) from harmonic 13.
class PartialBank {
 public:
  static constexpr int kPartials = 12;

  void Render(const float* amplitudes, float* out, size_t n, float frequency);  // 1..12
  void RenderUpper(const float* amplitudes, float* out, size_t n, float frequency);  // 13..24

 private:
  template <bool kUpper>
  void RenderPartials(const float* amplitudes, float* out, size_t n, float frequency);

  float phase_ = 0.0f;
  float frequency_ = 0.0f;
  float amplitudes_[kPartials] = {};
};

// ADDITIVE: 24 harmonics under a movable, rippled spectral bump (OUT) and an
// eight-drawbar organ spectrum (AUX).
class AdditiveEngine final : public Engine {
 public:
  void Init(ScratchAllocator* allocator) override;
  void Reset() override;
  void Render(const EngineControls& controls, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

 private:
  static constexpr int kMainPartials = 24;
  static constexpr int kAuxSlots = 12;

  PartialBank lower_;
  PartialBank upper_;
  PartialBank organ_;
  float* amplitudes_ = nullptr;  // kMainPartials for OUT, then kAuxSlots
};

}  // namespace vornel
