#include <iterator>

#include "core/host.h"
#include "core/table_engine.h"
#include "dsp/gate_flags.h"
#include "holmet/drum_voices.h"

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

constexpr int kLanes = 4;
enum Lane : int { kKick, kSnare, kHat, kFm };
// Every note-on gives its lane a trigger pulse this long.
constexpr int kPulseFrames = 48;

class HolmetEngine final : public TableEngine {
 public:
  HolmetEngine() : TableEngine(kHolmetInfo) {}
  int LaneCount() const override { return kLanes; }
  const char* LaneName(int lane) const override { return kLaneNames[lane & 3]; }
  std::string ModelText(const float*) const override { return "DRUM KIT"; }

  void Init() override {
    kick_.Init();
    snare_.Init();
    hat_.Init();
    fm_.Init();
    for (int lane = 0; lane < kLanes; ++lane) {
      countdown_[lane] = 0;
      previous_[lane] = dsp::kGateLow;
      retrigger_[lane] = false;
      velocity_[lane] = 1.0f;
    }
    hat_envelope_ = 0.0f;
  }

  void NoteOn(int lanes, float velocity) override {
    for (int lane = 0; lane < kLanes; ++lane) {
      if (!((lanes >> lane) & 1)) continue;
      velocity_[lane] = velocity;
      // A hit while the last pulse is still high would only lengthen it:
      // drop the gate for one sample so that it rises again. Hits within
      // one slice arrive together and stay one hit.
      if (previous_[lane] & dsp::kGateHigh) retrigger_[lane] = true;
      countdown_[lane] = kPulseFrames;
      if (lane == kHat) hat_envelope_ = 1.0f;
    }
  }
  void NoteOff() override {}

  void Render(const float* params, float* out_l, float* out_r, int frames, float) override {
    SetWords(params);
    const float t = 1.0f + 1.0f / (-38400.0f * Square(Knob(params, kHatDecay)) - 480.0f);
    float w[kLanes];
    for (int lane = 0; lane < kLanes; ++lane) w[lane] = velocity_[lane] * Knob(params, kKickLevel + lane) / 32768.0f;

    InPieces<kSliceFrames>(frames, [&](int done, int n) {
      for (int lane = 0; lane < kLanes; ++lane) Gates(lane, n);
      kick_.Process(gates_[kKick], drums_[kKick], n);
      snare_.Process(gates_[kSnare], drums_[kSnare], n);
      hat_.Process(gates_[kHat], drums_[kHat], n);
      fm_.Process(gates_[kFm], drums_[kFm], n);
      for (int i = 0; i < n; ++i) {
        hat_envelope_ *= t;
        const float centre = w[kKick] * drums_[kKick][i] + w[kFm] * drums_[kFm][i];
        const float snare = w[kSnare] * drums_[kSnare][i];
        const float hat = w[kHat] * hat_envelope_ * drums_[kHat][i];
        out_l[done + i] = 0.7f * (1.1f * snare + 0.8f * hat + centre);
        out_r[done + i] = 0.7f * (0.9f * snare + 1.2f * hat + centre);
      }
    });
  }

 private:
  static float Square(float x) { return x * x; }
  uint16_t U(const float* p, int i) const { return static_cast<uint16_t>(Knob(p, i) * 65535.0f); }
  int16_t S(const float* p, int i) const { return static_cast<int16_t>(65535.0f * Knob(p, i) - 32767.5f); }

  void SetWords(const float* p) {
    kick_.SetFrequency(S(p, kKickTune));
    kick_.SetPunch(U(p, kKickPunch));
    kick_.SetTone(U(p, kKickTone));
    kick_.SetDecay(U(p, kKickDecay));
    snare_.SetFrequency(S(p, kSnareTune));
    snare_.SetTone(U(p, kSnareTone));
    snare_.SetSnappy(U(p, kSnappy));
    snare_.SetDecay(U(p, kSnareDecay));
    fm_.SetFrequency(U(p, kFmDrumTune));
    fm_.SetFmAmount(U(p, kFmAmount));
    fm_.SetDecay(U(p, kFmDecay));
    fm_.SetNoise(U(p, kFmNoise));
  }

  void Gates(int lane, int n) {
    dsp::GateFlags p = previous_[lane];
    for (int i = 0; i < n; ++i) {
      const bool high = countdown_[lane] >= 1 && !retrigger_[lane];
      if (high) --countdown_[lane];
      retrigger_[lane] = false;
      p = dsp::NextGateFlags(p, high);
      gates_[lane][i] = p;
    }
    previous_[lane] = p;
  }

  holmet::KickDrum kick_{};
  holmet::SnareDrum snare_{};
  holmet::MetalHat hat_{};
  holmet::FmDrum fm_{};
  int countdown_[kLanes] = {};
  dsp::GateFlags previous_[kLanes] = {};
  bool retrigger_[kLanes] = {};
  float velocity_[kLanes] = {1.0f, 1.0f, 1.0f, 1.0f};
  float hat_envelope_ = 0.0f;
  dsp::GateFlags gates_[kLanes][kSliceFrames] = {};
  int16_t drums_[kLanes][kSliceFrames] = {};
};

}  // namespace

const EngineInfo kHolmetInfo = MakeEngineInfo(
    "HOLMET", "DRUM GENERATORS", "KICK, SNARE, METAL HAT AND FM\nDRUM FROM THE HOLMET FIRMWARE",
    0xFF9F43, "holmet", kParams, false, true);

Engine* CreateHolmetEngine() { return new HolmetEngine(); }

}  // namespace talv
