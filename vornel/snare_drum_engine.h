#pragma once
#include <cstddef>
#include <cstdint>

#include "dsp/svf.h"
#include "vornel/drum_parts.h"
#include "vornel/engine.h"

namespace vornel {

// Five struck resonant modes and rectified noise for the snares.
class AnalogSnareVoice {
 public:
  void Render(bool free, bool sync, float* out, size_t n, float accent, float f, float tone, float decay,
              float snappy);

 private:
  static constexpr int kModes = 5;
  drum::DelayedPulse pulse_;
  float smoothed_pulse_ = 0.0f;
  float noise_envelope_ = 0.0f;
  float level_ = 0.0f;
  dsp::Svf<> modes_[kModes];
  dsp::Svf<> noise_;
  float phase_[kModes] = {};
};

// Two cross-folded triangles and filtered noise.
class SyntheticSnareVoice {
 public:
  void Render(bool free, bool sync, float* out, size_t n, float accent, float f, float tone, float decay,
              float snappy);

 private:
  float phase_[2] = {};
  float body_ = 0.0f;
  float noise_amplitude_ = 0.0f;
  float pitch_envelope_ = 0.0f;
  float level_ = 0.0f;
  int32_t hold_counter_ = 0;
  dsp::Svf<> noise_band_;
  drum::OnePole noise_low_;
  drum::OnePole body_low_;
};

// ANALOG SNARE: the analog voice on OUT, the synthetic one on AUX.
class SnareDrumEngine : public Engine {
 public:
  void Init(ScratchAllocator*) override {}
  void Render(const EngineControls& controls, float* out, float* aux, size_t size, bool*) override;

 private:
  AnalogSnareVoice analog_;
  SyntheticSnareVoice synthetic_;
};

}  // namespace vornel
