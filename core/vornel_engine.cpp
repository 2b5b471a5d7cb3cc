#include <cstring>

#include "core/engine.h"

namespace talv {
namespace {

const char* const kModelLabels[] = {
    "CLASSIC VCF", "PHASE DIST", "6-OP FM I",   "6-OP FM II",   "6-OP FM III",   "WAVE TERRAIN",
    "STRING MACH", "CHIPTUNE",   "VIRTUAL ANLG", "WAVESHAPER",  "2-OP FM",       "FORMANT GRAIN",
    "ADDITIVE",    "WAVETABLE",  "CHORDS",       "SPEECH",      "SWARM",         "FILT NOISE",
    "PARTICLES",   "INHARM STRING", "MODAL",     "ANALOG KICK", "ANALOG SNARE",  "ANALOG HAT"};
const char* const kTriggerLabels[] = {"LPG", "DRONE"};

constexpr ParamDescriptor kParams[] = {
    {"MODEL", "MODEL", ParamKind::Choice, 8.0f / 23.0f, 24, kModelLabels},
    {"HARMONICS", "HARM", ParamKind::Percent, 0.5f, 0, nullptr},
    {"TIMBRE", "TIMBR", ParamKind::Percent, 0.5f, 0, nullptr},
    {"MORPH", "MORPH", ParamKind::Percent, 0.5f, 0, nullptr},
    {"TUNE", "TUNE", ParamKind::Semitones, 0.5f, 0, nullptr},
    {"FINE", "FINE", ParamKind::Cents, 0.5f, 0, nullptr},
    {"LPG DECAY", "DECAY", ParamKind::Percent, 0.5f, 0, nullptr},
    {"LPG COLOUR", "COLOR", ParamKind::Percent, 0.5f, 0, nullptr},
    {"TIMBRE ENV", "T.ENV", ParamKind::Bipolar, 0.5f, 0, nullptr},
    {"MORPH ENV", "M.ENV", ParamKind::Bipolar, 0.5f, 0, nullptr},
    {"PITCH ENV", "F.ENV", ParamKind::Bipolar, 0.5f, 0, nullptr},
    {"OUT/AUX", "AUX", ParamKind::Percent, 0.0f, 0, nullptr},
    {"TRIGGER", "TRIG", ParamKind::Choice, 0.0f, 2, kTriggerLabels},
};

class VornelEngine final : public Engine {
 public:
  const char* DisplayName() const override { return "VORNEL"; }
  const char* Subtitle() const override { return "MACRO OSCILLATOR 2"; }
  const char* Description() const override {
    return "24 MODELS: VA, FM, GRAIN, CHORDS,\nSPEECH, MODAL AND ANALOG DRUMS";
  }
  std::pair<uint32_t, const char*> ColourAndTag() const override { return {0x5EE8C8, "vornel"}; }
  int ParamCount() const override { return 13; }
  const ParamDescriptor* ParamTable() const override { return kParams; }
  void Init() override {}
  void NoteOn(int, float) override {}
  void NoteOff() override {}
  // Silent until the macro voice module lands.
  void Render(const float*, float* l, float* r, int frames, float) override {
    std::memset(l, 0, sizeof(float) * frames);
    std::memset(r, 0, sizeof(float) * frames);
  }
  bool DefaultAmpEnvelope() const override { return false; }
  std::string ModelText(const float* p) const override { return ChoiceLabel(kParams[0], p[0]); }
};

}  // namespace

Engine* CreateVornelEngine() { return new VornelEngine(); }

}  // namespace talv
