#include <cmath>

#include "core/silent_engine.h"

namespace talv {
namespace {

const char* const kCarrierLabels[] = {"SINE", "TRIANGLE", "SAW"};
const char* const kSourceLabels[] = {"OSC SINE", "OSC SAW", "OSC SQUARE", "NOISE",
                                     "VOICE 1",  "VOICE 2", "VOICE 3",    "VOICE 4",
                                     "VOICE 5",  "VOICE 6", "VOICE 7",    "VOICE 8"};
const char* const kRatioLabels[] = {"1/4", "1/2", "1", "3/2", "2", "5/2", "3", "4", "5", "7"};
const char* const kOffOnLabels[] = {"OFF", "ON"};
const char* const kAlgorithmNames[] = {"CROSSFADE",   "CROSSFOLD", "DIODE RING", "DIGITAL RING",
                                       "XOR / BITS",  "COMPARATOR", "VOCODER",   "VOCODER"};

constexpr ParamDescriptor kParams[] = {
    {"ALGORITHM", "ALGO", ParamKind::Percent, 0.25f, 0, nullptr},
    {"TIMBRE", "TIMBR", ParamKind::Percent, 0.5f, 0, nullptr},
    {"CARRIER", "CARR", ParamKind::Choice, 0.0f, 3, kCarrierLabels},
    {"CARRIER LVL", "LVL 1", ParamKind::Percent, 0.7f, 0, nullptr},
    {"MODULATR LVL", "LVL 2", ParamKind::Percent, 0.7f, 0, nullptr},
    {"MOD SOURCE", "MOD", ParamKind::Choice, 0.0f, 12, kSourceLabels},
    {"MOD RATIO", "RATIO", ParamKind::Choice, 4.0f / 9.0f, 10, kRatioLabels},
    {"MOD DETUNE", "DETUN", ParamKind::Bipolar, 0.5f, 0, nullptr},
    {"TUNE", "TUNE", ParamKind::Semitones, 0.5f, 0, nullptr},
    {"FREQ SHIFTER", "EGG", ParamKind::Choice, 0.0f, 2, kOffOnLabels},
};

constexpr EngineInfo kInfo = {"FENDRA", "META-MODULATOR",
                             "CROSS-MODULATE ITS OSCILLATOR WITH\nANY OTHER VOICE IN THE RACK",
                             0xFF6B6B, "fendra", kParams, 10, true};

class FendraEngine final : public SilentEngine {
 public:
  FendraEngine() : SilentEngine(kInfo) {}
  std::string ModelText(const float* p) const override {
    if (ChoiceIndex(p[9], 2) > 0) return "FREQ SHIFTER";
    const float a = std::isfinite(p[0]) ? p[0] : 0.0f;
    int algo = static_cast<int>(std::fmin(std::fmax(8.0f * a, 0.0f), 7.0f));
    return kAlgorithmNames[algo];
  }
  bool ModSourceVoice(const float* p, int* voice) override {
    const int a = ChoiceIndex(p[5], 12);
    if (a <= 3) return false;
    *voice = a <= 10 ? a - 4 : 7;
    return true;
  }
};

}  // namespace

Engine* CreateFendraEngine() { return new FendraEngine(); }

}  // namespace talv
