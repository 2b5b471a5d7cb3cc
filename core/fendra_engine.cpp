#include <iterator>

#include "core/table_engine.h"
#include "dsp/clamp.h"

namespace talv {
namespace {

enum Param : int {
  kAlgorithm, kTimbre, kCarrier, kCarrierLevel, kModulatorLevel, kModSource, kModRatio,
  kModDetune, kTune, kFreqShifter, kParamCount
};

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
static_assert(std::size(kParams) == kParamCount);

class FendraEngine final : public SilentEngine {
 public:
  FendraEngine() : SilentEngine(kFendraInfo) {}
  std::string ModelText(const float* p) const override {
    if (ChoiceIndex(p[kFreqShifter], 2) > 0) return "FREQ SHIFTER";
    return kAlgorithmNames[dsp::TruncClamp(8.0f * p[kAlgorithm], 0, 7)];
  }
  bool ModSourceVoice(const float* p, int* voice) override {
    const int a = ChoiceIndex(p[kModSource], 12);
    if (a <= 3) return false;
    *voice = a <= 10 ? a - 4 : 7;
    return true;
  }
};

}  // namespace

const EngineInfo kFendraInfo = MakeEngineInfo(
    "FENDRA", "META-MODULATOR", "CROSS-MODULATE ITS OSCILLATOR WITH\nANY OTHER VOICE IN THE RACK",
    0xFF6B6B, "fendra", kParams, true);

Engine* CreateFendraEngine() { return new FendraEngine(); }

}  // namespace talv
