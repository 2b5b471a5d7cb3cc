/*
 * Builds the new-project state and the defaults of a voice, and converts values the sequencer
 * stores: parameter locks, tempo and track speed. Reset goes through DefaultVoiceParams for each
 * voice, so the engines in the rack decide the layout of the parameter array: their own parameters
 * first, then the common ones.
 */
#include "core/project.h"

#include <cmath>
#include <cstring>

#include "core/engine_info.h"
#include "core/fx_params.h"
#include "dsp/clamp.h"

namespace talv {

const char* const kSpeedLabels[5] = {"1/4X", "1/2X", "1X", "2X", "4X"};
const char* const kLfoShapeNames[kLfoShapeCount] = {"SINE",   "TRI", "SAW UP", "SAW DN",
                                                    "SQUARE", "S&H", "SMOOTH"};

ParamLock MakeLock(float value) {
  // The scale stops at 65534 because 65535 is kNoLock; a full-scale 1.0 must not read as "no
  // lock".
  const float v = dsp::Clamp01(value);
  // Nearest, so that a value edited up and back down lands where it was.
  return static_cast<ParamLock>(v * 65534.0f + 0.5f);
}

Step::Step() {
  // Zero would be a real lock that holds the parameter at its minimum.
  for (auto& lock : locks) lock = kNoLock;
}

float PlayedTempo(float bpm) { return dsp::ClampOr(bpm, 20.0f, 300.0f, 120.0f); }

double StepTicks(int speed) {
  // Same order as kSpeedLabels: index 2 is 1X at 24 ticks, and 4X takes a quarter of that, 6.
  static constexpr double kTicks[5] = {96.0, 48.0, 24.0, 12.0, 6.0};
  return kTicks[speed < 0 ? 0 : (speed > 4 ? 4 : speed)];
}

void DefaultVoiceParams(const EngineInfo& engine, VoiceParams* out) {
  *out = VoiceParams();
  const int n = engine.param_count;
  for (int i = 0; i < n; ++i) out->params[i] = engine.params[i].default_value;
  // The engine's count plus seven must fit kMaxVoiceParams, which leaves an engine at most 18
  // parameters of its own.
  for (int i = 0; i < kCommonParamCount; ++i) out->params[n + i] = CommonParamTable()[i].default_value;
  // Overrides the table's default, so this has to follow the loop above.
  out->params[n + kAmpEnvelope] = engine.amp_envelope ? 1.0f : 0.0f;
  static constexpr struct {
    uint8_t shape, sync;
    float rate;
  } kLfoDefaults[kLfoCount] = {{0, 0, 0.35f}, {0, 0, 0.55f}, {6, 0, 0.35f}, {0, 1, 0.5f}};
  for (int k = 0; k < kLfoCount; ++k) {
    out->lfos[k] = LfoSettings();
    out->lfos[k].shape = kLfoDefaults[k].shape;
    out->lfos[k].sync = kLfoDefaults[k].sync;
    out->lfos[k].rate = kLfoDefaults[k].rate;
  }
}

void Project::Reset(const RackInfo& rack) {
  std::memset(name, 0, sizeof name);
  std::strcpy(name, "UNTITLED");
  bpm = 120.0f;
  swing = 0.5f;
  master = 0.8f;
  for (int v = 0; v < kVoiceCount; ++v) {
    DefaultVoiceParams(*rack.engines[v], &voices[v]);
    mixer[v] = MixerStrip();
  }
  for (int i = 0; i < kGranularParamCount; ++i) fx.granular[i] = GranularParamTable()[i].default_value;
  for (int i = 0; i < kEchoParamCount; ++i) fx.echo[i] = TapeEchoParamTable()[i].default_value;
  for (int i = 0; i < kReverbParamCount; ++i) fx.reverb[i] = ReverbParamTable()[i].default_value;
  fx.returns[0] = 0.8f;
  fx.returns[1] = 0.7f;
  fx.returns[2] = 0.7f;
  // Built once: a fresh pattern is 512 steps of 25 locks each.
  static const Pattern kEmptyPattern;
  for (auto& p : patterns) p = kEmptyPattern;
}

}  // namespace talv
