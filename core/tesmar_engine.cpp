#include <cstring>

#include "core/engine.h"

namespace talv {
namespace {

const char* const kShapeLabels[] = {
    "CSAW",       "MORPH",     "SAW/SQR",     "FOLD",        "SQR PULSE",   "SUB SQR",
    "SUB SAW",    "SYNC SQR",  "SYNC SAW",    "TRI SAW x3",  "SQR x3",      "TRI x3",
    "SIN x3",     "RING",      "SAW SWARM",   "SAW COMB",    "TOY",         "ZERO LPF",
    "ZERO PKF",   "ZERO BPF",  "ZERO HPF",    "VOSIM",       "VOWEL",       "VOWEL FOF",
    "HARMONICS",  "FM",        "FEEDBACK FM", "CHAOTIC FM",  "PLUCKED",     "BOWED",
    "BLOWN",      "FLUTED",    "STRUCK BELL", "STRUCK DRUM", "KICK",        "CYMBAL",
    "SNARE",      "WAVETABLES", "WAVE MAP",   "WAVE LINE",   "WAVE PARA",   "FILT NOISE",
    "TWIN HOLMET", "CLOCKED NSE", "GRANULAR", "PARTICLES",   "DIGI MOD"};

constexpr ParamDescriptor kParams[] = {
    {"SHAPE", "SHAPE", ParamKind::Choice, 0.0f, 47, kShapeLabels},
    {"TIMBRE", "TIMBR", ParamKind::Percent, 0.5f, 0, nullptr},
    {"COLOR", "COLOR", ParamKind::Percent, 0.5f, 0, nullptr},
    {"TUNE", "TUNE", ParamKind::Semitones, 0.5f, 0, nullptr},
    {"FINE", "FINE", ParamKind::Cents, 0.5f, 0, nullptr},
    {"VCO DRIFT", "DRIFT", ParamKind::Percent, 0.0f, 0, nullptr},
    {"SIGNATURE", "SIGN", ParamKind::Percent, 0.0f, 0, nullptr},
    {"BIT DEPTH", "BITS", ParamKind::Percent, 1.0f, 0, nullptr},
    {"SAMPLE RATE", "RATE", ParamKind::Percent, 1.0f, 0, nullptr},
};

class TesmarEngine final : public Engine {
 public:
  const char* DisplayName() const override { return "TESMAR"; }
  const char* Subtitle() const override { return "MACRO OSCILLATOR"; }
  const char* Description() const override {
    return "47 DIGITAL SHAPES: CSAW, VOSIM,\nPHYSICAL MODELS, CHAOS AND NOISE";
  }
  std::pair<uint32_t, const char*> ColourAndTag() const override { return {0xF2B84B, "tesmar"}; }
  int ParamCount() const override { return 9; }
  const ParamDescriptor* ParamTable() const override { return kParams; }
  void Init() override {}
  void NoteOn(int, float) override {}
  void NoteOff() override {}
  // Silent until the macro oscillator module lands.
  void Render(const float*, float* l, float* r, int frames, float) override {
    std::memset(l, 0, sizeof(float) * frames);
    std::memset(r, 0, sizeof(float) * frames);
  }
  bool DefaultAmpEnvelope() const override { return true; }
  std::string ModelText(const float* p) const override { return ChoiceLabel(kParams[0], p[0]); }
};

}  // namespace

Engine* CreateTesmarEngine() { return new TesmarEngine(); }

}  // namespace talv
