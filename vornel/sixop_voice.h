#pragma once
#include <cstddef>
#include <cstdint>

#include "vornel/fm_algorithms.h"
#include "vornel/sixop_patch.h"

namespace vornel {

struct FmVoiceParameters {
  bool sustain = false;  // evaluate the envelopes at a fixed position instead of running them
  bool gate = false;
  float note = 48.0f;
  float velocity = 0.5f;
  float brightness = 0.5f;
  float envelope_control = 0.5f;
  float pitch_mod = 0.0f;  // octaves
  float amp_mod = 0.0f;
};

// Four-stage envelope; the operator form rises along a curve and never
// starts a rise below the audible floor.
class FmEnvelope {
 public:
  void Init(bool operator_curve);
  void Set(const float* rates, const float* levels);
  float Step(bool gate, float rate_factor, float attack, float release);
  float ValueAt(float t, float sustain_point) const;

 private:
  float Value() const;
  float StageValue(float from, float to, float phase) const;

  static constexpr float kFromPreviousLevel = -100.0f;

  bool operator_curve_ = false;
  int32_t stage_ = 3;
  float phase_ = 1.0f;
  // At rest an envelope reads its release level: an idle voice stays silent
  // instead of sitting on the floor of a rise.
  float start_ = kFromPreviousLevel;
  float rate_[4] = {0.001f, 0.001f, 0.001f, 0.001f};
  float level_[4] = {1.0f, 0.5f, 0.25f, 0.0f};
};

class FmLfo {
 public:
  void Init(float sample_rate);
  void Set(const SixOpPatch& patch);
  void Reset();
  void Step(float samples);
  void Scrub(float samples);
  float pitch_mod() const;
  float amp_mod() const;

 private:
  void UpdateValue();

  float phase_ = 0.0f;
  float frequency_ = 0.1f;
  float delay_ = 0.0f;
  float delay_rate_1_ = 0.1f;
  float delay_rate_2_ = 0.1f;
  float value_ = 0.0f;
  float random_value_ = 0.0f;
  float one_over_sample_rate_ = 1.0f;
  float amp_depth_ = 0.0f;
  float pitch_depth_ = 0.0f;
  uint8_t waveform_ = 0;
  bool key_sync_ = false;
  int32_t last_cycle_ = 0;
};

class SixOpVoice {
 public:
  void Init(const CompiledFmAlgorithms* algorithms, float sample_rate);
  void SetPatch(const SixOpPatch* patch);
  void ClearPatch() { patch_ = nullptr; }
  const SixOpPatch* patch() const { return patch_; }
  FmLfo& lfo() { return lfo_; }
  // Adds m samples into bus 0; buses 1 and 2 are scratch.
  void Render(const FmVoiceParameters& parameters, float* const* buses, size_t m);

 private:
  void SetUpFromPatch();

  const SixOpPatch* patch_ = nullptr;
  bool patch_changed_ = false;
  FmLfo lfo_;
  const CompiledFmAlgorithms* algorithms_ = nullptr;
  float sample_rate_ = 1.0f;
  float one_over_sample_rate_ = 1.0f;
  float a0_ = 0.0f;
  bool previous_gate_ = false;
  bool key_on_pending_ = false;  // a key-on that came with a set-up render
  FmOperator ops_[kFmOperatorCount] = {};
  FmEnvelope envelopes_[kFmOperatorCount];
  FmEnvelope pitch_envelope_;
  float velocity_term_ = 0.0f;  // set by Init from the factory velocity
  float latched_note_ = 48.0f;
  float ratios_[kFmOperatorCount] = {};
  float level_limits_[kFmOperatorCount] = {};
  float feedback_state_[2] = {};
};

}  // namespace vornel
