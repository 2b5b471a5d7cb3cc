#pragma once
#include <cstdint>

#include "core/host.h"
#include "core/lfo_settings.h"
#include "core/param_descriptor.h"

namespace talv {

using ParamLock = uint16_t;
constexpr ParamLock kNoLock = 0xFFFF;

inline float LockValue(ParamLock lock) { return static_cast<float>(lock) / 65534.0f; }
ParamLock MakeLock(float value);

enum class LfoShape : uint8_t { Sine = 0, Tri, SawUp, SawDown, Square, SampleHold, Smooth };
constexpr int kLfoShapeCount = 7;

constexpr int kPatternCount = 16;
constexpr int kMaxSteps = 64;
constexpr int kLfoCount = 4;
constexpr int kLfoTargetPitch = 100;
constexpr int kLfoTargetAmp = 101;

struct VoiceParams {
  float params[kMaxVoiceParams] = {};
  LfoSettings lfos[kLfoCount];
};

struct MixerStrip {
  float level = 0.75f;
  float pan = 0.5f;
  float send_a = 0.0f;
  float send_b = 0.0f;
  float send_c = 0.15f;
  uint8_t mute = 0;
  uint8_t solo = 0;
};

constexpr int kGranularParamCount = 12;
constexpr int kEchoParamCount = 5;
constexpr int kReverbParamCount = 4;
constexpr int kReturnCount = 3;

struct FxSettings {
  float granular[kGranularParamCount] = {};
  float echo[kEchoParamCount] = {};
  float reverb[kReverbParamCount] = {};
  float returns[kReturnCount] = {0.8f, 0.7f, 0.7f};
};

struct Step {
  uint8_t on = 0;
  uint8_t note = 60;
  uint8_t velocity = 100;
  uint8_t length = 4;
  uint8_t probability = 100;
  uint8_t ratchet = 1;
  int8_t micro = 0;
  ParamLock locks[kMaxVoiceParams];
  Step();
};

struct Track {
  uint8_t length = 16;
  uint8_t speed = 2;
  Step steps[kMaxSteps];
};

struct Pattern {
  Track tracks[kVoiceCount];
};

struct EngineInfo;
struct RackInfo;

struct Project {
  char name[24] = "UNTITLED";
  float bpm = 120.0f;
  float swing = 0.5f;
  float master = 0.8f;
  VoiceParams voices[kVoiceCount];
  MixerStrip mixer[kVoiceCount];
  FxSettings fx;
  Pattern patterns[kPatternCount];

  // The new-project state; voice defaults come from the engines of `rack`.
  // Callers hold the engine's project mutex and stop the transport around it.
  void Reset(const RackInfo& rack);
  // The built-in demo "FIRST LIGHT"; same callers' rules as Reset.
  void LoadDemo(const RackInfo& rack);
};

struct Settings {
  int midi_in_mode = 0;
  int midi_clock_in = 0;
  int midi_clock_out = 1;
  int midi_notes_out = 0;
  int record_stems = 0;
  int record_bits = 24;
  int swap_ab = 0;
  int last_project = 0;
};

// The defaults of a voice hosting `engine`.
void DefaultVoiceParams(const EngineInfo& engine, VoiceParams* out);

// The tempo the engine plays for a stored one: a file may hold any finite
// tempo, the engine keeps to 20..300 BPM and plays 120 for a NaN.
float PlayedTempo(float bpm);

// Step length in ticks for a track speed 0..4 (larger counts as 4).
double StepTicks(int speed);
extern const char* const kSpeedLabels[5];
extern const char* const kLfoShapeNames[kLfoShapeCount];

}  // namespace talv
