/*
 * Runs a cross-modulator as a rack voice, with a built-in oscillator or the sound of another voice
 * as modulator. ModSourceVoice tells the caller which voice is wanted, and SetExternalInput then
 * has to deliver that voice's block before Render. Render works in slices through 16-bit frames,
 * then filters the result in float and copies it to both sides.
 */
#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

#include "core/host.h"
#include "core/table_engine.h"
#include "dsp/clamp.h"
#include "dsp/float_to_short.h"
#include "dsp/low_cut.h"
#include "fendra/meta_modulator.h"

namespace talv {
namespace {

// The order must match the rows of kParams, since these values index the parameter array.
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
// The ALGORITHM knob is cut into eight equal zones, and the last two share a name.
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
    kTuneParam,
    {"FREQ SHIFTER", "EGG", ParamKind::Choice, 0.0f, 2, kOffOnLabels},
};
static_assert(std::size(kParams) == kParamCount);

// Entry i is the factor for label i of kRatioLabels; the assert checks only that the lengths
// agree.
constexpr float kRatios[] = {0.25f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 4.0f, 5.0f, 7.0f};
static_assert(std::size(kRatios) == std::size(kRatioLabels));

// The modulator takes a whole slice at once.
static_assert(kSliceFrames <= fendra::kMaxBlock);

// MOD SOURCE: the oscillator's shapes in their order, then the eight voices.
constexpr int kVoice1 = static_cast<int>(fendra::ModulatorShape::Noise) + 1;
// With 12 labels and eight voices, the first voice is choice 4.
static_assert(std::size(kSourceLabels) == kVoice1 + kVoiceCount);

class FendraEngine final : public TableEngine {
 public:
  FendraEngine() : TableEngine(kFendraInfo) {}
  std::string ModelText(const float* p) const override {
    // The frequency shifter replaces the algorithms, so its name wins. Otherwise a knob at 0.25
    // gives 8 * 0.25 = 2, "DIODE RING", and a knob at 1 gives 8, which is clamped to 7.
    if (ChoiceIndex(p[kFreqShifter], 2) > 0) return "FREQ SHIFTER";
    return kAlgorithmNames[dsp::TruncClamp(8.0f * p[kAlgorithm], 0, 7)];
  }
  bool ModSourceVoice(const float* p, int* voice) override {
    const int a = Choice(p, kModSource);
    // For an oscillator source, *voice is left untouched. Choice 4, "VOICE 1", yields voice 0.
    if (a < kVoice1) return false;
    *voice = a - kVoice1;
    return true;
  }
  void SetExternalInput(const float* left, const float* right, int frames) override {
    const int n = frames < kBlockFrames ? frames : kBlockFrames;
    for (int k = 0; k < n; ++k) {
      const float x = 0.5f * (left[k] + right[k]);
      // A sample that is not finite becomes silence here, so that it cannot reach the modulator.
      external_[k] = std::isfinite(x) ? x : 0.0f;
    }
    // Rewinds the reader. Without a new block before the next Render, the position stays where the
    // last one stopped and the modulator falls silent once the block is used up.
    read_position_ = 0;
  }

  void Init() override {
    modulator_ = std::make_unique<fendra::MetaModulator>();
    modulator_->Init(kSampleRateF);
    low_cut_.Reset();
    oscillator_.Init();
    for (float& x : external_) x = 0.0f;
  }
  // Notes do nothing here: the pitch comes with Render, and the info below asks for the amp
  // envelope.
  void NoteOn(int, float) override {}
  void NoteOff() override {}

  void Render(const float* params, float* out_l, float* out_r, int frames, float pitch) override {
    fendra::ModulationParameters& m = modulator_->parameters;
    m.frequency_shift = Choice(params, kFreqShifter) >= 1;
    m.carrier_drive = Knob(params, kCarrierLevel);
    m.modulator_drive = Knob(params, kModulatorLevel);
    // One knob sets all three fields, so it serves the algorithms and the frequency shifter alike.
    m.algorithm = m.shift = m.phase = Knob(params, kAlgorithm);
    m.timbre = Knob(params, kTimbre);
    m.shift_offset = 0.0f;
    m.note = TunedNote(params, kTune, pitch);
    // The choice is shifted by one, so SINE is shape 1 and shape 0 is never selected.
    m.carrier_shape = Choice(params, kCarrier) + 1;

    const int source = Choice(params, kModSource);
    const float ratio = kRatios[Choice(params, kModRatio)];
    const float detune = 2.0f * Knob(params, kModDetune);
    // Detune runs from 0 to 2 and the 1 taken off centres it, giving up to a semitone either way.
    // At note 69 with the knob at 0.5 and a ratio of 1, the exponent is 0 and the result is
    // kA4Increment.
    const float increment = dsp::ClampOr(std::exp2((m.note - 1.0f + detune - 69.0f) / 12.0f) * ratio * kA4Increment,
                                         0.0f, 1e6f, 0.0f);

    InPieces<kSliceFrames>(frames, [&](int done, int n) {
      float x[kSliceFrames];
      if (source < kVoice1) {
        oscillator_.Render(static_cast<fendra::ModulatorShape>(source), increment, x, n);
      } else {
        // The oscillator is still moved on by n frames while a voice is the source.
        oscillator_.Advance(increment, n);
        // The read position carries over from slice to slice, and frames past the end of the block
        // read as zero.
        for (int i = 0; i < n; ++i) x[i] = read_position_ < kBlockFrames ? 1.5f * external_[read_position_++] : 0.0f;
      }
      dsp::ShortFrame in[kSliceFrames], out[kSliceFrames];
      for (int i = 0; i < n; ++i) {
        // The left input stays silent; the modulator goes in on the right.
        in[i].l = 0;
        in[i].r = dsp::FloatToShort<-32767>(x[i], 16383.5f);
      }
      modulator_->Process(in, out, n);
      for (int i = 0; i < n; ++i) out_l[done + i] = static_cast<float>(out[i].l) / 32768.0f;
    });
    // What the algorithms leave below the audio band, a ring's difference
    // tone at 0 Hz when the modulator holds an even multiple of the carrier or
    // a slow beat near one, goes under the carrier. On the frames in float,
    // where a wave's tilted top has room: before the frames it would clip.
    // The frequency shifter moves the modulator's own spectrum and passes as
    // it is.
    if (!m.frequency_shift) {
      // The cut follows the carrier at every call, while the filter's state carries on from the
      // last one.
      dsp::TuneLowCut(low_cut_, modulator_->CarrierFrequency(), kSampleRateF);
      for (int k = 0; k < frames; ++k) out_l[k] = low_cut_.Process(out_l[k]).hp;
    }
    // The copy must come after the low cut, so that both sides get the filtered signal.
    std::copy(out_l, out_l + frames, out_r);
  }

 private:
  std::unique_ptr<fendra::MetaModulator> modulator_;
  fendra::ModulatorOscillator oscillator_;
  dsp::Svf<1> low_cut_;
  float external_[kBlockFrames] = {};
  int read_position_ = kBlockFrames;  // empty
};

}  // namespace

const EngineInfo kFendraInfo = MakeEngineInfo(
    "FENDRA", "META-MODULATOR", "CROSS-MODULATE ITS OSCILLATOR WITH\nANY OTHER VOICE IN THE RACK",
    0xFF6B6B, "fendra", kParams, true);

Engine* CreateFendraEngine() { return new FendraEngine(); }

}  // namespace talv
