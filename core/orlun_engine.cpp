#include <cstring>

#include "core/engine.h"

namespace talv {
namespace {

const char* const kRampLabels[] = {"AD", "LOOPING", "AR"};
const char* const kOutputLabels[] = {"GATES", "AMPLITUDE", "PHASE", "FREQUENCY"};
const char* const kOutputsLabels[] = {"OUT 1", "OUT 2", "OUT 3", "OUT 4", "1+3 / 2+4", "ALL"};

constexpr ParamDescriptor kParams[] = {
    {"RAMP MODE", "RAMP", ParamKind::Choice, 0.5f, 3, kRampLabels},
    {"OUTPUT MODE", "OUTMD", ParamKind::Choice, 2.0f / 3.0f, 4, kOutputLabels},
    {"SLOPE", "SLOPE", ParamKind::Percent, 0.5f, 0, nullptr},
    {"SHAPE", "SHAPE", ParamKind::Percent, 0.5f, 0, nullptr},
    {"SMOOTHNESS", "SMOTH", ParamKind::Percent, 0.5f, 0, nullptr},
    {"SHIFT/LEVEL", "SHIFT", ParamKind::Percent, 0.3f, 0, nullptr},
    {"TUNE", "TUNE", ParamKind::Semitones, 0.5f, 0, nullptr},
    {"FINE", "FINE", ParamKind::Cents, 0.5f, 0, nullptr},
    {"OUTPUTS", "OUTS", ParamKind::Choice, 0.8f, 6, kOutputsLabels},
};

class OrlunEngine final : public Engine {
 public:
  const char* DisplayName() const override { return "ORLUN"; }
  const char* Subtitle() const override { return "ORLUNIC MODULATOR 2"; }
  const char* Description() const override {
    return "FOUR LINKED SLOPES AT AUDIO RATE:\nPHASE, SPREAD, SPLIT AND GATE";
  }
  std::pair<uint32_t, const char*> ColourAndTag() const override { return {0x4DD2FF, "orlun"}; }
  int ParamCount() const override { return 9; }
  const ParamDescriptor* ParamTable() const override { return kParams; }
  void Init() override {}
  void NoteOn(int, float) override {}
  void NoteOff() override {}
  // Silent until the slope generator module lands.
  void Render(const float*, float* l, float* r, int frames, float) override {
    std::memset(l, 0, sizeof(float) * frames);
    std::memset(r, 0, sizeof(float) * frames);
  }
  bool DefaultAmpEnvelope() const override { return true; }
  std::string ModelText(const float* p) const override {
    return std::string(ChoiceLabel(kParams[1], p[1])) + " / " + ChoiceLabel(kParams[0], p[0]);
  }
};

}  // namespace

Engine* CreateOrlunEngine() { return new OrlunEngine(); }

}  // namespace talv
