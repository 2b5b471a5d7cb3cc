#pragma once
#include <cstddef>
#include <cstdint>

#include "vornel/engine.h"
#include "vornel/engine_registry.h"
#include "vornel/engine_set.h"
#include "vornel/hysteresis_selector.h"
#include "vornel/output_stage.h"
#include "vornel/scratch_allocator.h"

namespace vornel {

// The knobs, written by the host before every Render.
struct VoiceSettings {
  float note;
  float harmonics;
  float timbre;
  float morph;
  float frequency_modulation_amount;  // -1..1
  float timbre_modulation_amount;
  float morph_modulation_amount;
  int32_t model;  // 0..23
  float decay;
  float lpg_colour;
};

// Patched modulation, written by the host before every Render.
struct VoiceInputs {
  float model_offset;
  float note_offset;
  float frequency;
  float harmonics;
  float timbre;
  float morph;
  float trigger;
  float level;
  bool frequency_connected;
  bool timbre_connected;
  bool morph_connected;
  bool trigger_connected;
  bool level_connected;
};

// The frames hold the signal negated, as the output stages convert it; a
// host scales them by this to floats of full scale 1.
inline constexpr float kFrameToFloat = -1.0f / 32768.0f;

// The whole voice: model choice, trigger, decay envelope, the chosen engine
// and two output stages into interleaved 16-bit frames (main, auxiliary).
class MacroVoice {
 public:
  void Init(ScratchAllocator* allocator);
  void Render(const VoiceSettings& settings, const VoiceInputs& inputs, int16_t* frames, size_t size);

  int model() const { return state_.previous_model; }
  // Where the last block's frames have their middle at its end, main and
  // auxiliary, in frame units: the engine's middle as the gate passed it,
  // for the host to take off in float (the frames could not hold such a
  // wave centred).
  float out_centre() const { return centre_[0]; }
  float aux_centre() const { return centre_[1]; }

 private:
  void UpdateGate(const VoiceSettings& settings, const VoiceInputs& inputs, float note, float r1,
                  float accent);

  EngineSet engines_;
  EngineRegistry registry_;
  HysteresisSelector model_selector_{kModelCount, 0.05f, static_cast<float>(kModelCount - 1), 0.0f};

  // Everything Init puts back to its start.
  struct State {
    int previous_model = -1;
    float latched_model_offset = 0.0f;
    float previous_note_offset = 0.0f;
    bool trigger_high = false;
    float decay_envelope = 0.0f;
    float gate_value = 0.0f;
    float gate_gain = 1.0f;
    float gate_frequency = 0.5f;
    float gate_hf = 0.0f;
    bool gate_attack = false;
    float trigger_delay[8] = {};
    int trigger_write = 0;
  } state_;
  OutputStage out_stage_;
  OutputStage aux_stage_;
  float centre_[2] = {};
  float out_buffer_[kMaxBlockSize] = {};
  float aux_buffer_[kMaxBlockSize] = {};
};

}  // namespace vornel
