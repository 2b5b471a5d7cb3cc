#include <cmath>
#include <iterator>
#include <memory>
#include <numbers>

#include "core/host.h"
#include "core/table_engine.h"
#include "dsp/clamp.h"
#include "fendra/meta_modulator.h"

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

constexpr float kRatios[] = {0.25f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 4.0f, 5.0f, 7.0f};
static_assert(std::size(kRatios) == std::size(kRatioLabels));

// The modulator takes a whole slice at once.
static_assert(kSliceFrames <= fendra::kMaxBlock);

enum Source : int { kOscSine, kOscSaw, kOscSquare, kNoise, kVoice1 };
constexpr uint32_t kNoiseSeed = 0x2545F491u;

class FendraEngine final : public TableEngine {
 public:
  FendraEngine() : TableEngine(kFendraInfo) {}
  std::string ModelText(const float* p) const override {
    if (ChoiceIndex(p[kFreqShifter], 2) > 0) return "FREQ SHIFTER";
    return kAlgorithmNames[dsp::TruncClamp(8.0f * p[kAlgorithm], 0, 7)];
  }
  bool ModSourceVoice(const float* p, int* voice) override {
    const int a = Choice(p, kModSource);
    if (a <= 3) return false;
    *voice = a <= 10 ? a - 4 : 7;
    return true;
  }
  void SetExternalInput(const float* left, const float* right, int frames) override {
    const int n = frames < kBlockFrames ? frames : kBlockFrames;
    for (int k = 0; k < n; ++k) {
      const float x = 0.5f * (left[k] + right[k]);
      external_[k] = std::isfinite(x) ? x : 0.0f;
    }
    read_position_ = 0;
  }

  void Init() override {
    modulator_ = std::make_unique<fendra::MetaModulator>();
    modulator_->Init(kSampleRateF);
    phase_ = 0.0f;
    noise_ = kNoiseSeed;
    for (float& x : external_) x = 0.0f;
  }
  void NoteOn(int, float) override {}
  void NoteOff() override {}

  void Render(const float* params, float* out_l, float* out_r, int frames, float pitch) override {
    fendra::ModulationParameters& m = modulator_->parameters;
    m.frequency_shift = Choice(params, kFreqShifter) >= 1;
    m.carrier_drive = Knob(params, kCarrierLevel);
    m.modulator_drive = Knob(params, kModulatorLevel);
    m.algorithm = m.shift = m.phase = Knob(params, kAlgorithm);
    m.timbre = Knob(params, kTimbre);
    m.shift_offset = 0.0f;
    m.note = TunedNote(params, kTune, pitch);
    m.carrier_shape = Choice(params, kCarrier) + 1;

    const int source = Choice(params, kModSource);
    const float ratio = kRatios[Choice(params, kModRatio)];
    const float detune = 2.0f * Knob(params, kModDetune);
    const float increment = dsp::ClampOr(std::exp2((m.note - 1.0f + detune - 69.0f) / 12.0f) * ratio * kA4Increment,
                                         0.0f, 1e6f, 0.0f);

    InPieces<kSliceFrames>(frames, [&](int done, int n) {
      dsp::ShortFrame in[kSliceFrames], out[kSliceFrames];
      for (int i = 0; i < n; ++i) {
        phase_ += increment;
        // An increment of a whole cycle or more still leaves a phase in 0..1.
        phase_ -= std::floor(phase_);
        float x;
        switch (source) {
          case kOscSine: x = std::sin(2.0f * std::numbers::pi_v<float> * phase_); break;
          case kOscSaw: x = 2.0f * phase_ - 1.0f; break;
          case kOscSquare: x = phase_ < 0.5f ? 1.0f : -1.0f; break;
          case kNoise:
            noise_ ^= noise_ << 13;
            noise_ ^= noise_ >> 17;
            noise_ ^= noise_ << 5;
            x = static_cast<float>(noise_ >> 8) * (1.0f / 8388608.0f) - 1.0f;
            break;
          default: x = read_position_ < kBlockFrames ? 1.5f * external_[read_position_++] : 0.0f; break;
        }
        in[i].l = 0;
        in[i].r = static_cast<int16_t>(dsp::TruncClamp(x * 16383.5f, -32767, 32767));
      }
      modulator_->Process(in, out, n);
      for (int i = 0; i < n; ++i) out_l[done + i] = out_r[done + i] = static_cast<float>(out[i].l) / 32768.0f;
    });
  }

 private:

  std::unique_ptr<fendra::MetaModulator> modulator_;
  float phase_ = 0.0f;
  uint32_t noise_ = kNoiseSeed;
  float external_[kBlockFrames] = {};
  int read_position_ = kBlockFrames;  // empty
};

}  // namespace

const EngineInfo kFendraInfo = MakeEngineInfo(
    "FENDRA", "META-MODULATOR", "CROSS-MODULATE ITS OSCILLATOR WITH\nANY OTHER VOICE IN THE RACK",
    0xFF6B6B, "fendra", kParams, true);

Engine* CreateFendraEngine() { return new FendraEngine(); }

}  // namespace talv
