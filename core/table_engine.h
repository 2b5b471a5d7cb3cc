#pragma once
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/engine.h"
#include "core/engine_info.h"
#include "dsp/clamp.h"

namespace talv {

// TUNE and FINE, alike in every engine that has them: TUNE in semitones
// over TableEngine::kTuneSpan, FINE over a semitone, both centred at 0.5.
inline constexpr ParamDescriptor kTuneParam{"TUNE", "TUNE", ParamKind::Semitones, 0.5f, 0, nullptr};
inline constexpr ParamDescriptor kFineParam{"FINE", "FINE", ParamKind::Cents, 0.5f, 0, nullptr};

// Base of the adapters: the texts, colour, tag and parameter table come from
// the adapter's EngineInfo.
class TableEngine : public Engine {
 public:
  explicit TableEngine(const EngineInfo& info) : info_(info) {}
  const char* DisplayName() const override { return info_.name; }
  const char* Subtitle() const override { return info_.subtitle; }
  const char* Description() const override { return info_.description; }
  std::pair<uint32_t, const char*> ColourAndTag() const override { return {info_.colour, info_.tag}; }
  int ParamCount() const override { return info_.param_count; }
  const ParamDescriptor* ParamTable() const override { return info_.params; }
  bool DefaultAmpEnvelope() const override { return info_.amp_envelope; }
  bool IsDrumKit() const override { return info_.drum_kit; }
  // The label of the first parameter, the model choice of most engines.
  std::string ModelText(const float* p) const override { return ChoiceLabel(info_.params[0], p[0]); }

 protected:
  // A parameter in range before it reaches the module; a value that is not a
  // number plays the default.
  float Knob(const float* p, int i) const {
    return std::isfinite(p[i]) ? dsp::Clamp01(p[i]) : info_.params[i].default_value;
  }
  int Choice(const float* p, int i) const { return ChoiceIndex(Knob(p, i), info_.params[i].choice_count); }
  // TUNE spans four octaves, in semitones, and is centred at 0.5.
  static constexpr float kTuneSpan = 48.0f;
  float TuneSemitones(const float* p, int tune) const { return kTuneSpan * Knob(p, tune); }
  // The note to play at the voice pitch: TUNE around it and FINE a semitone,
  // both centred at 0.5.
  float TunedNote(const float* p, int tune, int fine, float pitch) const {
    return TuneSemitones(p, tune) + pitch - (kTuneSpan / 2 + 0.5f) + Knob(p, fine);
  }
  // An engine without FINE: the centre's half semitone folded into one
  // constant, as these engines have always rounded it.
  float TunedNote(const float* p, int tune, float pitch) const {
    return TuneSemitones(p, tune) + pitch - kTuneSpan / 2;
  }
  // Cuts a host request into the pieces a module takes, at most kMax frames
  // each, and calls piece(offset, n) for them in order.
  template <int kMax, typename Piece>
  static void InPieces(int frames, Piece&& piece) {
    for (int done = 0; done < frames; done += kMax) piece(done, std::min(kMax, frames - done));
  }

  const EngineInfo& info_;
};

// An adapter whose sound module has not landed yet: it shows its real texts
// and parameters, so projects and pages are complete, and renders silence.
class SilentEngine : public TableEngine {
 public:
  using TableEngine::TableEngine;
  void Init() override {}
  void NoteOn(int, float) override {}
  void NoteOff() override {}
  void Render(const float*, float* l, float* r, int frames, float) override {
    std::memset(l, 0, sizeof(float) * frames);
    std::memset(r, 0, sizeof(float) * frames);
  }
};

}  // namespace talv
