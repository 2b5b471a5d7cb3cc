#include <iterator>

#include "core/table_engine.h"

namespace talv {
namespace {

enum Param : int {
  kRampMode, kOutputMode, kSlope, kShape, kSmoothness, kShiftLevel, kTune, kFine, kOutputs, kParamCount
};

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
static_assert(std::size(kParams) == kParamCount);

class OrlunEngine final : public SilentEngine {
 public:
  OrlunEngine() : SilentEngine(kOrlunInfo) {}
  std::string ModelText(const float* p) const override {
    return std::string(ChoiceLabel(kParams[kOutputMode], p[kOutputMode])) + " / " +
           ChoiceLabel(kParams[kRampMode], p[kRampMode]);
  }
};

}  // namespace

const EngineInfo kOrlunInfo = MakeEngineInfo(
    "ORLUN", "ORLUNIC MODULATOR 2", "FOUR LINKED SLOPES AT AUDIO RATE:\nPHASE, SPREAD, SPLIT AND GATE",
    0x4DD2FF, "orlun", kParams, true);

Engine* CreateOrlunEngine() { return new OrlunEngine(); }

}  // namespace talv
