#include <iterator>

#include "core/table_engine.h"

namespace talv {
namespace {

enum Param : int {
  kResonator, kPolyphony, kStructure, kBrightness, kDamping, kPosition, kTune, kOddEven, kParamCount
};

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
static_assert(std::size(kParams) == kParamCount);

class KalvoEngine final : public SilentEngine {
 public:
  KalvoEngine() : SilentEngine(kKalvoInfo) {}
};

}  // namespace

const EngineInfo kKalvoInfo = MakeEngineInfo(
    "KALVO", "RESONATOR", "MODAL BARS, SYMPATHETIC STRINGS,\nFM VOICE + STRING ENSEMBLE", 0xC77DFF,
    "kalvo", kParams, false);

Engine* CreateKalvoEngine() { return new KalvoEngine(); }

}  // namespace talv
