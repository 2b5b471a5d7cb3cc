#pragma once
#include <array>
#include <cstdint>
#include <limits>

#include "core/engine.h"
#include "core/project.h"
#include "core/relaxed.h"
#include "core/scope_ring.h"

namespace talv {

enum EnvelopeStage : int { kEnvIdle = 0, kEnvAttack = 1, kEnvDecay = 2, kEnvRelease = 3 };

constexpr int kMaxVoiceEvents = 64;

struct LfoState {
  float phase = 0.0f;
  float value = 0.0f;
  float previous_random = 0.0f;
  float current_random = 0.0f;
  uint32_t random_state = 0;
  // The rate, worked out again only when what it comes from changes: every
  // LFO of every voice runs each slice, playing or not.
  float rate_hz = 0.0f;
  float rate_of = std::numeric_limits<float>::quiet_NaN();
  float bpm_of = 0.0f;
  uint8_t sync_of = 0;
  // The shape and phase offset of the block being rendered.
  uint8_t shape = 0;
  float offset = 0.0f;
};

struct VoiceEvent {
  uint8_t slice;
  uint8_t kind;  // 1 note on, 0 note off
  int16_t note;
  float velocity;
};

// Memory of the one-pole high-pass that couples one engine output.
struct DcBlocker {
  float input = 0.0f;
  float output = 0.0f;
};

// A voice with nothing to say stops rendering its engine until something
// could make it sound again (voice_render.cpp).
enum class Sleep : uint8_t {
  kAwake,
  kSilent,  // the engine's own output died away
  kMuted,   // the amp envelope holds a steadily droning engine at zero
};

struct VoiceSleep {
  Sleep state = Sleep::kAwake;
  // Blocks in a row that would let the voice fall silent or muted asleep.
  int silent_blocks = 0;
  int muted_blocks = 0;
  // The engine's peak over the first and the last second of a muted run: a
  // ring dying behind the closed envelope is no drone.
  float muted_first = 0.0f;
  float muted_last = 0.0f;
  // What it fell asleep at: locks over stored values, the effective values
  // and pitch.
  float base[kMaxVoiceParams] = {};
  float params[kMaxVoiceParams] = {};
  float pitch = 0.0f;
  // The whole last block slept: the voice's output is all zeros.
  bool slept_block = false;
};

// Runtime state of one voice; the pages read meter, scope, note_flash,
// live_params, active_locks and the LFO values with relaxed loads while the
// audio thread stores them.
struct VoiceState {
  static constexpr int kScopeRing = 512;

  Engine* engine = nullptr;
  float env_level = 0.0f;
  int env_stage = kEnvIdle;
  LfoState lfo[kLfoCount];
  float target_note = 60.0f;
  float current_note = 60.0f;
  float pitch_bend = 0.0f;
  float velocity = 0.8f;
  bool gate = false;
  int held_notes[8] = {};
  int held_count = 0;
  ParamLock active_locks[kMaxVoiceParams];
  float live_params[kMaxVoiceParams] = {};
  float out_left[kBlockFrames] = {};
  float out_right[kBlockFrames] = {};
  float prev_left[kBlockFrames] = {};
  float prev_right[kBlockFrames] = {};
  float meter = 0.0f;
  float scope[128] = {};
  ScopeRing<kScopeRing, 128, 2> scope_ring;
  double pending_off_tick = -1.0;
  int sounding_note = -1;
  float note_flash = 0.0f;
  float last_gain = 0.0f;
  // Never cleared, not even on a model change or a project load: a blocker
  // that restarted would let a standing offset through as a thump.
  DcBlocker dc_left, dc_right;
  int64_t last_step = -1;
  bool step_passed = true;
  VoiceSleep sleep;
  // Blocks in a row that slept whole.
  int slept_blocks = 0;
  // prev_left and prev_right hold only zeros (written by the mixer).
  bool prev_zero = true;
};

// A copy the interface can hand to code that reads plain floats.
inline std::array<float, kMaxVoiceParams> LiveParams(const VoiceState& voice) {
  std::array<float, kMaxVoiceParams> out;
  for (int p = 0; p < kMaxVoiceParams; ++p) out[p] = Load(voice.live_params[p]);
  return out;
}

}  // namespace talv
