#include <iterator>

#include "core/table_engine.h"

namespace talv {
namespace {

enum Param : int {
  kKickTune, kKickPunch, kKickTone, kKickDecay, kSnareTune, kSnareTone, kSnappy, kSnareDecay,
  kFmDrumTune, kFmAmount, kFmDecay, kFmNoise, kHatDecay, kKickLevel, kSnareLevel, kHatLevel,
  kFmLevel, kParamCount
};

constexpr ParamDescriptor kParams[] = {
    {"KICK TUNE", "K.TUN", ParamKind::Percent, 0.5f, 0, nullptr},
    {"KICK PUNCH", "K.PUN", ParamKind::Percent, 0.6f, 0, nullptr},
    {"KICK TONE", "K.TON", ParamKind::Percent, 0.5f, 0, nullptr},
    {"KICK DECAY", "K.DEC", ParamKind::Percent, 0.55f, 0, nullptr},
    {"SNARE TUNE", "S.TUN", ParamKind::Percent, 0.5f, 0, nullptr},
    {"SNARE TONE", "S.TON", ParamKind::Percent, 0.5f, 0, nullptr},
    {"SNAPPY", "SNAP", ParamKind::Percent, 0.6f, 0, nullptr},
    {"SNARE DECAY", "S.DEC", ParamKind::Percent, 0.5f, 0, nullptr},
    {"FM DRUM TUNE", "F.TUN", ParamKind::Percent, 0.35f, 0, nullptr},
    {"FM AMOUNT", "F.AMT", ParamKind::Percent, 0.5f, 0, nullptr},
    {"FM DECAY", "F.DEC", ParamKind::Percent, 0.5f, 0, nullptr},
    {"FM NOISE", "F.NSE", ParamKind::Percent, 0.5f, 0, nullptr},
    {"HAT DECAY", "H.DEC", ParamKind::Percent, 0.6f, 0, nullptr},
    {"KICK LEVEL", "K.LVL", ParamKind::Percent, 0.9f, 0, nullptr},
    {"SNARE LEVEL", "S.LVL", ParamKind::Percent, 0.8f, 0, nullptr},
    {"HAT LEVEL", "H.LVL", ParamKind::Percent, 0.6f, 0, nullptr},
    {"FM LEVEL", "F.LVL", ParamKind::Percent, 0.7f, 0, nullptr},
};
static_assert(std::size(kParams) == kParamCount);

const char* const kLaneNames[] = {"KICK", "SNARE", "HAT", "FM"};

class HolmetEngine final : public SilentEngine {
 public:
  HolmetEngine() : SilentEngine(kHolmetInfo) {}
  int LaneCount() const override { return 4; }
  const char* LaneName(int lane) const override { return kLaneNames[lane & 3]; }
  std::string ModelText(const float*) const override { return "DRUM KIT"; }
};

}  // namespace

const EngineInfo kHolmetInfo = MakeEngineInfo(
    "HOLMET", "DRUM GENERATORS", "KICK, SNARE, METAL HAT AND FM\nDRUM FROM THE HOLMET FIRMWARE",
    0xFF9F43, "holmet", kParams, false, true);

Engine* CreateHolmetEngine() { return new HolmetEngine(); }

}  // namespace talv
