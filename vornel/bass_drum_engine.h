#pragma once
#include <cstddef>
#include <cstdint>

#include "dsp/svf.h"
#include "vornel/drum_parts.h"
#include "vornel/engine.h"

namespace vornel {

// A bridged-resonator kick whose pitch an attack pulse sweeps.
class AnalogKickVoice {
 public:
  void Render(bool free, bool sync, float* out, size_t n, float accent, float f, float tone, float decay,
              float attack, float self_modulation);

 private:
  drum::DelayedPulse pulse_;
  int32_t pitch_counter_ = 0;
  float smoothed_pulse_ = 0.0f;
  float smoothed_gate_ = 0.0f;
  float pitch_pulse_ = 0.0f;
  float previous_low_ = 0.0f;
  float output_ = 0.0f;
  float level_ = 0.0f;
  float phase_ = 0.0f;
  dsp::Svf<> resonator_;
};

// A folded-triangle kick with a pitch envelope, a click and drift.
class SyntheticKickVoice {
 public:
  void Render(bool free, bool sync, float* out, size_t n, float accent, float f, float tone, float decay,
              float dirt, float fm_amount, float fm_decay);

 private:
  float frequency_ = 0.0f;
  float phase_ = 0.0f;
  float drift_ = 0.0f;
  float pitch_envelope_ = 0.0f, smoothed_pitch_envelope_ = 0.0f;
  float body_ = 0.0f, smoothed_body_ = 0.0f;
  float click_ = 0.0f, smoothed_click_ = 0.0f;
  float level_ = 0.0f;
  float output_ = 0.0f;
  float gate_ = 0.0f, smoothed_gate_ = 0.0f;
  dsp::Svf<> click_filter_{0.33935836f, 0.5f};  // fixed
  float click_noise_ = 0.0f, smoothed_click_noise_ = 0.0f;
  int32_t click_counter_ = 0;
  int32_t hold_counter_ = 0;
};

// ANALOG KICK: the analog voice through a drive stage on OUT, the synthetic
// one on AUX.
class BassDrumEngine : public Engine {
 public:
  void Init(ScratchAllocator*) override {}
  void Render(const EngineControls& controls, float* out, float* aux, size_t size, bool*) override;

 private:
  AnalogKickVoice analog_;
  SyntheticKickVoice synthetic_;
  float pre_gain_ = 0.0f;
  float post_gain_ = 0.0f;
};

}  // namespace vornel
