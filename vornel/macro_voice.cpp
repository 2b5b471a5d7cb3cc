/*
 * Turns one block of knob settings and patched inputs into interleaved 16-bit frames. Render
 * conditions the trigger, picks an engine, folds the modulation into its controls, runs it into
 * two float buffers and sends each through its own output stage. State carries the envelopes,
 * trigger history and gate values between calls, so the envelope rates here count blocks, not
 * samples. Init must come first, because Render looks engines up in the registry built there.
 */
#include "vornel/macro_voice.h"

#include <cmath>

#include "dsp/clamp.h"
#include "dsp/semitones.h"
#include "vornel/pitch.h"

namespace vornel {
namespace {

constexpr int kTriggerDelayMask = 4;  // read back what was written 4 calls ago
constexpr int kTriggerRingMask = 7;

// How much a modulation amount lets through: a small dead zone around 0.
float Attenuation(float amount) { return 1.05f * amount * std::fmax(std::fabs(amount) - 0.05f, 0.05f); }

float Fourth(float x) {
  const float x2 = x * x;
  return x2 * x2;
}

}  // namespace

void MacroVoice::Init(ScratchAllocator* allocator) {
  registry_.Build(engines_);
  for (int i = 0; i < kModelCount; ++i) {
    // Rewinding before each Init lays the engines over the same scratch memory, so its contents
    // belong to one engine at a time and don't survive a switch.
    allocator->Rewind();
    registry_.engines[i]->Init(allocator);
  }
  model_selector_.index = 0;
  // This puts previous_model back to -1, which is no valid index, so the next Render loads and
  // resets its engine.
  state_ = State{};
  out_stage_ = OutputStage{};
  aux_stage_ = OutputStage{};
  centre_[0] = centre_[1] = 0.0f;
}

void MacroVoice::Render(const VoiceSettings& settings, const VoiceInputs& inputs, int16_t* frames,
                        size_t size) {
  State& s = state_;

  // The trigger is seen four calls late, through a Schmitt stage.
  s.trigger_delay[s.trigger_write] = inputs.trigger;
  // The write index counts down, so flipping the bit of value 4 finds the slot filled four calls
  // earlier: index 2 reads slot 6, and the calls between wrote 5, 4 and 3.
  const float delayed = s.trigger_delay[s.trigger_write ^ kTriggerDelayMask];
  s.trigger_write = (s.trigger_write - 1) & kTriggerRingMask;
  bool rising = false;
  if (s.trigger_high) {
    // Values from 0.1 to 0.3 leave the state as it is, so a wavering input can't retrigger.
    s.trigger_high = !(delayed < 0.1f);
  } else if (delayed > 0.3f) {
    s.trigger_high = rising = true;
    if (!inputs.level_connected) s.gate_attack = true;
    s.decay_envelope = 1.0f;
    // Holding the offset from edge to edge keeps the model from changing in mid-note.
    s.latched_model_offset = inputs.model_offset;
  }
  const bool triggered = inputs.trigger_connected;
  if (!triggered) s.latched_model_offset = inputs.model_offset;

  const int model = model_selector_.Process(s.latched_model_offset, settings.model);
  Engine* engine = registry_.engines[model];
  if (model != s.previous_model) {
    engine->LoadData(registry_.data[model]);
    // Another engine may have overwritten the shared scratch memory, so Reset has to run before
    // this one renders.
    engine->Reset();
    s.previous_model = model;
    out_stage_.ResetLimiter();
  }

  // Averaging with the last block softens jumps: a step from 0 to 12 gives 6, then 12.
  const float note_offset = 0.5f * (inputs.note_offset + s.previous_note_offset);
  s.previous_note_offset = inputs.note_offset;

  int32_t trigger_flags = TriggerFlags::FreeRunning;
  if (triggered) trigger_flags = (s.trigger_high ? TriggerFlags::High : 0) | (rising ? TriggerFlags::RisingEdge : 0);

  const float r1 = dsp::SemitonesToRatio(-96.0f * settings.decay);
  // At decay 0 the ratio is 1 and the envelope loses a tenth per block; at decay 1 it is 1/256, a
  // loss of about 0.04%.
  s.decay_envelope *= 1.0f - 0.1f * r1;

  const float accent =
      inputs.level_connected ? dsp::Clamp(1.3f * inputs.level / (std::fabs(inputs.level) + 0.3f), 0.0f, 1.0f)
                             : 0.8f;
  const float harmonics = dsp::Clamp(settings.harmonics + inputs.harmonics, 0.0f, 1.0f);

  float pitch_morph_scale = 1.0f;
  float timbre_scale = 1.0f;
  if (model == kChiptuneModel) {
    // With a trigger the timbre envelope shapes the arpeggio's notes instead.
    const bool shaped = triggered && !inputs.timbre_connected;
    engines_.chiptune.envelope_shape =
        shaped ? settings.timbre_modulation_amount : ChiptuneEngine::kNoEnvelope;
    timbre_scale = shaped ? 0.0f : 1.0f;
  } else if (model == kSpeechModel) {
    // The scale is 1 up to harmonics 1/6 and reaches 0 at 1/3.
    pitch_morph_scale = dsp::Clamp(2.0f - 6.0f * harmonics, 0.0f, 1.0f);
    engines_.speech.prosody_amount =
        triggered && !inputs.frequency_connected ? settings.frequency_modulation_amount : 0.0f;
    engines_.speech.speed = triggered && !inputs.morph_connected ? settings.morph_modulation_amount : 0.0f;
  }

  const float envelope = s.decay_envelope;
  // With neither input patched the source is a constant 1, so the amount becomes a fine tune:
  // fully up it adds 1.05 * 0.95, about one semitone.
  const float pitch_source = inputs.frequency_connected ? inputs.frequency
                             : triggered ? 48.0f * pitch_morph_scale * envelope * envelope
                                         : 1.0f;
  const float note = dsp::Clamp(
      settings.note + note_offset + Attenuation(settings.frequency_modulation_amount) * pitch_source, -119.0f,
      120.0f);
  const float timbre_source = inputs.timbre_connected ? inputs.timbre : triggered ? timbre_scale * envelope : 0.0f;
  const float timbre =
      dsp::Clamp(settings.timbre + Attenuation(settings.timbre_modulation_amount) * timbre_source, 0.0f, 1.0f);
  const float morph_source =
      inputs.morph_connected ? inputs.morph : triggered ? pitch_morph_scale * envelope : 0.0f;
  const float morph =
      dsp::Clamp(settings.morph + Attenuation(settings.morph_modulation_amount) * morph_source, 0.0f, 1.0f);

  const EngineControls controls = {trigger_flags, note, timbre, morph, harmonics, accent};
  bool already_enveloped = engine->already_enveloped;
  engine->Render(controls, out_buffer_, aux_buffer_, size, &already_enveloped);

  const bool bypass = already_enveloped || !(inputs.trigger_connected || inputs.level_connected);
  if (bypass) {
    s.gate_attack = false;
    s.gate_value = 0.0f;
    s.gate_gain = 1.0f;
    s.gate_frequency = 0.5f;
    s.gate_hf = 0.0f;
  } else {
    UpdateGate(settings, inputs, note, r1, accent);
  }
  out_stage_.Process(bypass, out_buffer_, frames, size, 2, engine->out_gain, s.gate_gain, s.gate_frequency,
                     s.gate_hf);
  aux_stage_.Process(bypass, aux_buffer_, frames + 1, size, 2, engine->aux_gain, s.gate_gain,
                     s.gate_frequency, s.gate_hf);
  // Passed reads the gain that Process ramped to, so it has to follow both calls.
  centre_[0] = out_stage_.Passed(bypass, engine->out_gain, engine->out_centre);
  centre_[1] = aux_stage_.Passed(bypass, engine->aux_gain, engine->aux_centre);
}

// The low-pass gate's envelope, once per block: an attack whose speed follows
// the note, then a decay that slows as the gate closes.
void MacroVoice::UpdateGate(const VoiceSettings& settings, const VoiceInputs& inputs, float note, float r1,
                            float accent) {
  State& s = state_;
  const float colour = settings.lpg_colour;
  const float r2 = dsp::SemitonesToRatio(12.0f * colour - 72.0f * settings.decay);
  const float fast = 0.05f * r1;
  // The decay coefficient blends from fast at v = 1 to 0.005 * r2 at v = 0. With decay and colour
  // at 0 that is 0.05 falling to 0.005.
  const float u = 0.005f * r2 - fast;
  float target = 0.0f;
  float v = s.gate_value;
  if (inputs.level_connected) {
    target = accent;
  } else if (s.gate_attack) {
    v += 24.0f * NoteToIncrement(note);
    if (v >= 1.0f) {
      v = 1.0f;
      s.gate_attack = false;
    } else {
      // Target equals v during the attack, so the smoothing below leaves the ramp alone. On
      // reaching 1 the target stays 0 and decay starts in the same block.
      target = v;
    }
  }
  const float c = target > v ? 0.6f : fast + (1.0f - Fourth(v)) * u;
  s.gate_value = v + c * (target - v);
  s.gate_gain = s.gate_value;
  s.gate_frequency = 0.003f + 0.04f * colour + 0.3f * Fourth(v);
  const float closed = (1.0f - v) * (1.0f - v);
  // Share of the highs let past the filter: colour squared when closed, colour cubed when open, so
  // 0.25 and 0.125 at colour 0.5.
  s.gate_hf = colour * colour * ((1.0f - closed) * colour + closed);
}

}  // namespace vornel
