/*
 * Plays a four-lane drum kit through the table engine interface. NoteOn triggers the lanes named
 * in a bit mask and stores their velocity; Render then hands every knob to the kit, works out the
 * lane gains and the hat's decay factor, and renders in pieces the kit can take. Knobs are found
 * by their index in the parameter table, so the enum, the table and the lane order have to move
 * together.
 */
#include <iterator>

#include "core/host.h"
#include "core/table_engine.h"
#include "holmet/drum_kit.h"

namespace talv {
namespace {

// Each value is an index into kParams. The four levels must stay adjacent and in lane order,
// because Render reaches them as kKickLevel + lane.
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
// Catches a missing or extra row, but not two rows in the wrong order.
static_assert(std::size(kParams) == kParamCount);

const char* const kLaneNames[] = {"KICK", "SNARE", "HAT", "FM"};

constexpr int kLanes = holmet::kLaneCount;
static_assert(std::size(kLaneNames) == kLanes);

// The hat envelope's time constant in samples: 10 ms at HAT DECAY 0, rising
// with its square by 0.8 s to 0.81 s at 1.
constexpr float kHatDecayShortest = kSampleRateF / 100;
constexpr float kHatDecayRange = kSampleRateF * 4 / 5;

class HolmetEngine final : public TableEngine {
 public:
  HolmetEngine() : TableEngine(kHolmetInfo) {}
  int LaneCount() const override { return kLanes; }
  // The mask keeps the index within the four names: lane 4 reads as KICK again.
  const char* LaneName(int lane) const override { return kLaneNames[lane & 3]; }
  std::string ModelText(const float*) const override { return "DRUM KIT"; }

  void Init() override {
    kit_.Init();
    for (float& v : velocity_) v = 1.0f;
  }

  // Bit n stands for lane n, so a mask of 5 strikes KICK and HAT. Lanes outside the mask keep
  // their velocity and ring on.
  void NoteOn(int lanes, float velocity) override {
    for (int lane = 0; lane < kLanes; ++lane) {
      if (!((lanes >> lane) & 1)) continue;
      velocity_[lane] = velocity;
      kit_.Trigger(lane);
    }
  }
  // Nothing to release: a struck drum runs out by its own decay.
  void NoteOff() override {}

  void Render(const float* params, float* out_l, float* out_r, int frames, float) override {
    SetWords(params);
    const float hat_samples = kHatDecayRange * Square(Knob(params, kHatDecay)) + kHatDecayShortest;
    // Multiplying by t once a sample falls to 1/e after hat_samples. HAT DECAY at 0.6 gives 38,400
    // * 0.36 + 480 = 14,304 samples, about 0.3 s. The added 480 keeps the divisor away from zero.
    const float t = 1.0f - 1.0f / hat_samples;
    float w[kLanes];
    // Velocity acts as a gain at render time, so a new hit also rescales what is left of that
    // lane's previous one. Dividing by 32768 takes 16-bit scale to float within the same gain.
    for (int lane = 0; lane < kLanes; ++lane) w[lane] = velocity_[lane] * Knob(params, kKickLevel + lane) / 32768.0f;
    InPieces<holmet::DrumKit::kMaxBlock>(frames, [&](int done, int n) {
      kit_.Render(w, t, out_l + done, out_r + done, static_cast<size_t>(n));
    });
  }

 private:
  static float Square(float x) { return x * x; }
  // Truncates: 0.5 becomes 32767 and 1 becomes 65535. The knob has to lie within 0..1, or the
  // result would not fit the word.
  uint16_t U(const float* p, int i) const { return static_cast<uint16_t>(Knob(p, i) * 65535.0f); }
  // The signed form is centred: 0 gives -32767, 0.5 gives 0 and 1 gives 32767.
  int16_t S(const float* p, int i) const { return static_cast<int16_t>(65535.0f * Knob(p, i) - 32767.5f); }

  void SetWords(const float* p) {
    kit_.kick.SetFrequency(S(p, kKickTune));
    kit_.kick.SetPunch(U(p, kKickPunch));
    kit_.kick.SetTone(U(p, kKickTone));
    kit_.kick.SetDecay(U(p, kKickDecay));
    kit_.snare.SetFrequency(S(p, kSnareTune));
    kit_.snare.SetTone(U(p, kSnareTone));
    kit_.snare.SetSnappy(U(p, kSnappy));
    kit_.snare.SetDecay(U(p, kSnareDecay));
    // Unlike the kick and snare, this drum takes its frequency as an unsigned word, so its knob
    // has no zero at the centre.
    kit_.fm.SetFrequency(U(p, kFmDrumTune));
    kit_.fm.SetFmAmount(U(p, kFmAmount));
    kit_.fm.SetDecay(U(p, kFmDecay));
    kit_.fm.SetNoise(U(p, kFmNoise));
  }

  holmet::DrumKit kit_;
  float velocity_[kLanes] = {1.0f, 1.0f, 1.0f, 1.0f};
};

}  // namespace

const EngineInfo kHolmetInfo = MakeEngineInfo(
    "HOLMET", "DRUM GENERATORS", "KICK, SNARE, METAL HAT AND FM\nDRUM FROM THE HOLMET FIRMWARE",
    0xFF9F43, "holmet", kParams, false, true);

Engine* CreateHolmetEngine() { return new HolmetEngine(); }

}  // namespace talv
