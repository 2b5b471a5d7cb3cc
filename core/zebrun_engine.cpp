#include <cstdio>
#include <cstring>

#include "core/engine.h"

namespace talv {
namespace {

const char* const kWaveLabels[] = {"SINE", "TRIANGLE", "SQUARE", "SAW", "PULSE 75", "PULSE 90"};

constexpr ParamDescriptor kParams[] = {
    {"PARTIAL 2 RATIO", "H2", ParamKind::Percent, 0.45f, 0, nullptr},
    {"PARTIAL 3 RATIO", "H3", ParamKind::Percent, 0.55f, 0, nullptr},
    {"PARTIAL 4 RATIO", "H4", ParamKind::Percent, 0.65f, 0, nullptr},
    {"PARTIAL 5 RATIO", "H5", ParamKind::Percent, 0.75f, 0, nullptr},
    {"PARTIAL 6 RATIO", "H6", ParamKind::Percent, 0.85f, 0, nullptr},
    {"PARTIAL 2 LEVEL", "L2", ParamKind::Percent, 0.6f, 0, nullptr},
    {"PARTIAL 3 LEVEL", "L3", ParamKind::Percent, 0.4f, 0, nullptr},
    {"PARTIAL 4 LEVEL", "L4", ParamKind::Percent, 0.3f, 0, nullptr},
    {"PARTIAL 5 LEVEL", "L5", ParamKind::Percent, 0.2f, 0, nullptr},
    {"PARTIAL 6 LEVEL", "L6", ParamKind::Percent, 0.1f, 0, nullptr},
    {"FUNDAMENTAL WAVE", "WAVE1", ParamKind::Choice, 0.0f, 6, kWaveLabels},
    {"PARTIAL WAVE", "WAVE2", ParamKind::Choice, 0.0f, 6, kWaveLabels},
    {"TUNE", "TUNE", ParamKind::Semitones, 0.5f, 0, nullptr},
    {"PARTIAL PLUCK", "PLUCK", ParamKind::Percent, 0.0f, 0, nullptr},
};

// Silent until its oscillator lands.
class ZebrunEngine final : public Engine {
 public:
  const char* DisplayName() const override { return "ZEBRUN"; }
  const char* Subtitle() const override { return "HARMONIC OSCILLATOR"; }
  const char* Description() const override {
    return "SIX-PARTIAL HARMONIC OSCILLATOR,\nTHE SEGMENT GENERATOR EASTER EGG";
  }
  std::pair<uint32_t, const char*> ColourAndTag() const override { return {0x9CFF57, "zebrun"}; }
  int ParamCount() const override { return 14; }
  const ParamDescriptor* ParamTable() const override { return kParams; }
  int Hint() const override { return 5; }
  void Init() override {}
  void NoteOn(int, float) override {}
  void NoteOff() override {}
  void Render(const float*, float* l, float* r, int frames, float) override {
    std::memset(l, 0, sizeof(float) * frames);
    std::memset(r, 0, sizeof(float) * frames);
  }
  bool DefaultAmpEnvelope() const override { return true; }
  std::string ModelText(const float* p) const override {
    char text[48];
    std::snprintf(text, sizeof text, "%s + %s", ChoiceLabel(kParams[10], p[10]),
                  ChoiceLabel(kParams[11], p[11]));
    return text;
  }
};

}  // namespace

Engine* CreateZebrunEngine() { return new ZebrunEngine(); }

}  // namespace talv
