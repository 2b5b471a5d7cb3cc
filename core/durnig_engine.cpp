#include <iterator>

#include "core/table_engine.h"

namespace talv {
namespace {

enum Param : int {
  kResonator, kContour, kBow, kBlow, kStrike, kBowTimbre, kFlow, kBlowTimbre, kMallet,
  kStrikeTimbre, kGeometry, kBrightness, kDamping, kPosition, kSpace, kTune, kParamCount
};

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
static_assert(std::size(kParams) == kParamCount);

class DurnigEngine final : public SilentEngine {
 public:
  DurnigEngine() : SilentEngine(kDurnigInfo) {}
};

}  // namespace

const EngineInfo kDurnigInfo = MakeEngineInfo(
    "DURNIG", "MODAL SYNTHESIZER", "BOW, BLOW AND STRIKE A VIRTUAL\nOBJECT. BUILT-IN SPACE REVERB",
    0x7CC4FF, "durnig", kParams, false);

Engine* CreateDurnigEngine() { return new DurnigEngine(); }

}  // namespace talv
