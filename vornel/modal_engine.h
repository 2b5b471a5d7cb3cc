#pragma once
#include <cstddef>

#include "dsp/svf.h"
#include "vornel/engine.h"
#include "vornel/excitation.h"

namespace vornel {

inline constexpr int kModeCount = 24;

// 24 tuned band-pass modes whose partial ratios are stretched by the
// structure control.
class ModeBank {
 public:
  void Init(int count, float position);
  void Process(const float* excitation, float* out, size_t n, float f0, float structure, float brightness,
               float damping);

 private:
  static constexpr int kGroups = kModeCount / 4;
  int count_ = kModeCount;
  float amplitude_[kModeCount] = {};
  float band_[kGroups][4] = {};
  float low_[kGroups][4] = {};
};

// The excitation (a filtered strike, or dust while free-running) and the
// modes it rings.
class ModalBody {
 public:
  void Reset();
  void Render(bool sustain, bool strike, float* excitation, float* out, float* aux, size_t n, float accent,
              float f0, float structure, float timbre, float morph);

 private:
  dsp::Svf<> excitation_filter_;
  ModeBank modes_;
};

// MODAL: strikes or continuously excites the mode bank.
class ModalEngine : public Engine {
 public:
  void Init(ScratchAllocator* allocator) override;
  void Reset() override;
  void Render(const EngineControls& controls, float* out, float* aux, size_t size, bool*) override;

 private:
  float* excitation_ = nullptr;
  float harmonics_ = 0.0f;  // smoothed
  ModalBody body_;
};

}  // namespace vornel
