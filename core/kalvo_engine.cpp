#include <cstring>

#include "core/engine.h"

namespace talv {
namespace {

const char* const kResonatorLabels[] = {
    "MODAL",     "SYMPATHETIC", "INHARM STRING", "FM VOICE",     "SYMP QUANT",  "STRING+VERB",
    "DP FORMANT", "DP CHORUS",  "DP REVERB",     "DP FORMANT 2", "DP ENSEMBLE", "DP REVERB 2"};
const char* const kPolyLabels[] = {"1", "2", "4"};

constexpr ParamDescriptor kParams[] = {
    {"RESONATOR", "MODEL", ParamKind::Choice, 0.0f, 12, kResonatorLabels},
    {"POLYPHONY", "POLY", ParamKind::Choice, 0.5f, 3, kPolyLabels},
    {"STRUCTURE", "STRUC", ParamKind::Percent, 0.45f, 0, nullptr},
    {"BRIGHTNESS", "BRITE", ParamKind::Percent, 0.55f, 0, nullptr},
    {"DAMPING", "DAMP", ParamKind::Percent, 0.55f, 0, nullptr},
    {"POSITION", "POS", ParamKind::Percent, 0.35f, 0, nullptr},
    {"TUNE", "TUNE", ParamKind::Semitones, 0.5f, 0, nullptr},
    {"ODD/EVEN", "WIDTH", ParamKind::Percent, 0.8f, 0, nullptr},
};

class KalvoEngine final : public Engine {
 public:
  const char* DisplayName() const override { return "KALVO"; }
  const char* Subtitle() const override { return "RESONATOR"; }
  const char* Description() const override {
    return "MODAL BARS, SYMPATHETIC STRINGS,\nFM VOICE + DISASTROUS PEACE";
  }
  std::pair<uint32_t, const char*> ColourAndTag() const override { return {0xC77DFF, "kalvo"}; }
  int ParamCount() const override { return 8; }
  const ParamDescriptor* ParamTable() const override { return kParams; }
  void Init() override {}
  void NoteOn(int, float) override {}
  void NoteOff() override {}
  // Silent until the resonator module lands.
  void Render(const float*, float* l, float* r, int frames, float) override {
    std::memset(l, 0, sizeof(float) * frames);
    std::memset(r, 0, sizeof(float) * frames);
  }
  std::string ModelText(const float* p) const override { return ChoiceLabel(kParams[0], p[0]); }
};

}  // namespace

Engine* CreateKalvoEngine() { return new KalvoEngine(); }

}  // namespace talv
