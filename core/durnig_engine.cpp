#include <cstring>

#include "core/engine.h"

namespace talv {
namespace {

const char* const kResonatorLabels[] = {"MODAL", "STRING", "STRINGS", "OMINOUS"};

constexpr ParamDescriptor kParams[] = {
    {"RESONATOR", "MODEL", ParamKind::Choice, 0.0f, 4, kResonatorLabels},
    {"CONTOUR", "CONTR", ParamKind::Percent, 1.0f, 0, nullptr},
    {"BOW", "BOW", ParamKind::Percent, 0.0f, 0, nullptr},
    {"BLOW", "BLOW", ParamKind::Percent, 0.0f, 0, nullptr},
    {"STRIKE", "STRIK", ParamKind::Percent, 0.8f, 0, nullptr},
    {"BOW TIMBRE", "B.TMB", ParamKind::Percent, 0.5f, 0, nullptr},
    {"FLOW", "FLOW", ParamKind::Percent, 0.5f, 0, nullptr},
    {"BLOW TIMBRE", "W.TMB", ParamKind::Percent, 0.5f, 0, nullptr},
    {"MALLET", "MALLT", ParamKind::Percent, 0.5f, 0, nullptr},
    {"STRIKE TMBR", "S.TMB", ParamKind::Percent, 0.5f, 0, nullptr},
    {"GEOMETRY", "GEOM", ParamKind::Percent, 0.3f, 0, nullptr},
    {"BRIGHTNESS", "BRITE", ParamKind::Percent, 0.5f, 0, nullptr},
    {"DAMPING", "DAMP", ParamKind::Percent, 0.35f, 0, nullptr},
    {"POSITION", "POS", ParamKind::Percent, 0.3f, 0, nullptr},
    {"SPACE", "SPACE", ParamKind::Percent, 0.35f, 0, nullptr},
    {"TUNE", "TUNE", ParamKind::Semitones, 0.5f, 0, nullptr},
};

class DurnigEngine final : public Engine {
 public:
  const char* DisplayName() const override { return "DURNIG"; }
  const char* Subtitle() const override { return "MODAL SYNTHESIZER"; }
  const char* Description() const override {
    return "BOW, BLOW AND STRIKE A VIRTUAL\nOBJECT. BUILT-IN SPACE REVERB";
  }
  std::pair<uint32_t, const char*> ColourAndTag() const override { return {0x7CC4FF, "durnig"}; }
  int ParamCount() const override { return 16; }
  const ParamDescriptor* ParamTable() const override { return kParams; }
  void Init() override {}
  void NoteOn(int, float) override {}
  void NoteOff() override {}
  // Silent until the modal synthesizer module lands.
  void Render(const float*, float* l, float* r, int frames, float) override {
    std::memset(l, 0, sizeof(float) * frames);
    std::memset(r, 0, sizeof(float) * frames);
  }
  std::string ModelText(const float* p) const override { return ChoiceLabel(kParams[0], p[0]); }
};

}  // namespace

Engine* CreateDurnigEngine() { return new DurnigEngine(); }

}  // namespace talv
