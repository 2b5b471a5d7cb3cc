/*
 * Plays a mono oscillator voice rendered at twice the host rate. Render pulls samples through a
 * decimator, whose source callback renders a new block once the last one is used up; leftover
 * samples carry over to the next call. Parameters, pitch and strikes therefore take effect at
 * block boundaries inside the voice, not at the start of a host request. Each block passes through
 * the oscillator, signature, crusher, centring and gain before the decimator reads it.
 */
#include <cmath>
#include <cstdint>
#include <iterator>

#include "core/host.h"
#include "core/resamplers.h"
#include "core/table_engine.h"
#include "dsp/clamp.h"
#include "dsp/random.h"
#include "tesmar/voice_stages.h"

namespace talv {
namespace {

// These index both kParams and the incoming parameter array, so the order here and in the table
// must stay the same.
enum Param : int {
  kShape, kTimbre, kColor, kTune, kFine, kVcoDrift, kSignature, kBitDepth, kSampleRate, kParamCount
};

// A label's position is the number handed to the oscillator as its shape, so reordering the labels
// alone would misname the sounds.
const char* const kShapeLabels[] = {
    "CSAW",       "MORPH",     "SAW/SQR",     "FOLD",        "SQR PULSE",   "SUB SQR",
    "SUB SAW",    "SYNC SQR",  "SYNC SAW",    "TRI SAW x3",  "SQR x3",      "TRI x3",
    "SIN x3",     "RING",      "SAW SWARM",   "SAW COMB",    "TOY",         "ZERO LPF",
    "ZERO PKF",   "ZERO BPF",  "ZERO HPF",    "VOSIM",       "VOWEL",       "VOWEL FOF",
    "HARMONICS",  "FM",        "FEEDBACK FM", "CHAOTIC FM",  "PLUCKED",     "BOWED",
    "BLOWN",      "FLUTED",    "STRUCK BELL", "STRUCK DRUM", "KICK",        "CYMBAL",
    "SNARE",      "WAVETABLES", "WAVE MAP",   "WAVE LINE",   "WAVE PARA",   "FILT NOISE",
    "TWIN HOLMET", "CLOCKED NSE", "GRANULAR", "PARTICLES",   "DIGI MOD"};
static_assert(std::size(kShapeLabels) == tesmar::kMacroShapeCount);

constexpr ParamDescriptor kParams[] = {
    {"SHAPE", "SHAPE", ParamKind::Choice, 0.0f, 47, kShapeLabels},
    {"TIMBRE", "TIMBR", ParamKind::Percent, 0.5f, 0, nullptr},
    {"COLOR", "COLOR", ParamKind::Percent, 0.5f, 0, nullptr},
    kTuneParam,
    kFineParam,
    {"VCO DRIFT", "DRIFT", ParamKind::Percent, 0.0f, 0, nullptr},
    {"SIGNATURE", "SIGN", ParamKind::Percent, 0.0f, 0, nullptr},
    {"BIT DEPTH", "BITS", ParamKind::Percent, 1.0f, 0, nullptr},
    {"SAMPLE RATE", "RATE", ParamKind::Percent, 1.0f, 0, nullptr},
};
static_assert(std::size(kParams) == kParamCount);

// The oscillator renders at twice the host rate, one block at a time.
constexpr int kOversampling = tesmar::MacroOscillator::kSampleRate / kSampleRate;
// The division above drops any remainder; this check fails unless the oscillator rate is a whole
// multiple of the host rate.
static_assert(kOversampling * kSampleRate == tesmar::MacroOscillator::kSampleRate);
constexpr int kRenderFrames = tesmar::kMaxBlock;
constexpr float kOutputGain = 0.9f;

class TesmarEngine final : public TableEngine {
 public:
  TesmarEngine() : TableEngine(kTesmarInfo) {}

  void Init() override;
  // Only marks the strike, which the next block carries out; several notes before that block merge
  // into one strike. The pitch comes with Render, and the velocity is not used.
  void NoteOn(int, float) override { pending_strike_ = true; }
  void NoteOff() override {}
  void Render(const float* params, float* out_left, float* out_right, int frames, float pitch) override;

 private:
  void RenderOscillator();

  tesmar::MacroOscillator oscillator_;
  tesmar::PitchDrift drift_;
  tesmar::Crusher crusher_;
  bool pending_strike_ = false;
  // Borrowed from the caller of Render and read only while that call runs; the zero table keeps
  // the pointer valid before the first one.
  const float* params_ = kNoParams;
  float pitch_ = 60.0f;
  Decimator2To1 decimator_;
  float rendered_[kRenderFrames] = {};
  int read_ = kRenderFrames;  // the next rendered sample; all used at kRenderFrames
  float centre_ = 0.0f;       // the oscillator's middle in the last block

  static constexpr float kNoParams[kParamCount] = {};
};

void TesmarEngine::Init() {
  oscillator_.Init();
  drift_.Init();
  crusher_.Init();
  pending_strike_ = false;
  decimator_.Init();
  // Marks the block as used up, so the first sample pulled after Init renders a new one instead of
  // playing old samples.
  read_ = kRenderFrames;
  centre_ = 0.0f;
}

void TesmarEngine::Render(const float* params, float* out_left, float* out_right, int frames,
                          float pitch) {
  params_ = params;
  pitch_ = pitch;
  for (int k = 0; k < frames; ++k) {
    // The decimator takes two samples per output frame, so a block covers half as many host
    // frames. Both channels get the same sample.
    decimator_.Step(out_left[k], out_right[k], [this](float& left, float& right) {
      if (read_ == kRenderFrames) RenderOscillator();
      left = right = rendered_[read_++];
    });
  }
}

void TesmarEngine::RenderOscillator() {
  const float* p = params_;
  // Rounded in float, as saved projects have always played: the choice
  // reader rounds in double and picks the neighbouring shape at a few values.
  constexpr int kLastShape = tesmar::kMacroShapeCount - 1;
  // Adding 0.5 before truncation rounds to the nearest shape: a knob at 0.25 gives 11.5 + 0.5,
  // shape 12.
  const int shape = dsp::TruncClamp(static_cast<float>(kLastShape) * Knob(p, kShape) + 0.5f, 0, kLastShape);
  const bool new_shape = shape != oscillator_.shape();
  // A change of shape strikes even without a note, and the test must come before SetShape, which
  // makes the two numbers equal.
  if (new_shape) oscillator_.Strike();
  oscillator_.SetShape(shape);

  // The drift advances every block even with its knob at zero, so turning the knob up joins a
  // drift already in motion.
  drift_.Step(dsp::Random::NextWord());
  oscillator_.SetParameters(static_cast<int16_t>(dsp::TruncClamp(Knob(p, kTimbre) * 32767.0f, 0, 32767)),
                            static_cast<int16_t>(dsp::TruncClamp(Knob(p, kColor) * 32767.0f, 0, 32767)));
  const float note = TunedNote(p, kTune, kFine, pitch_);
  const int32_t drift = drift_.Offset(dsp::TruncClamp(16.0f * Knob(p, kVcoDrift), 0, 16));
  // Pitch counts 128 units per semitone. With TUNE and FINE centred, pitch 60 gives note 60 and
  // 7680 units; the second clamp, after the drift is added, keeps the sum within int16_t.
  const int32_t pitch = dsp::TruncClamp(128.0f * note, -65536, 65536) + drift;
  oscillator_.SetPitch(static_cast<int16_t>(dsp::Clamp(pitch, 0, 16383)));
  // The strike waits until shape, parameters and pitch are set, so the new note starts with its
  // own values.
  if (pending_strike_) {
    pending_strike_ = false;
    oscillator_.Strike();
  }

  static constexpr uint8_t kNoSync[kRenderFrames] = {};
  int16_t samples[kRenderFrames];
  oscillator_.Render(kNoSync, samples, kRenderFrames);

  const float signature = Knob(p, kSignature);
  // Squaring gives the lower part of the knob finer control: 0.5 yields 1023 of 4095.
  tesmar::ApplySignature(dsp::TruncClamp(signature * signature * 4095.0f, 0, 4095), samples, kRenderFrames);
  const float rate = Knob(p, kSampleRate);
  // The step halves for each sixth of the knob below the top: 0.5 gives 1/8 and 0 gives 1/64.
  // Close to the top it is exactly 1.
  const float hold_step = rate >= 0.999f ? 1.0f : std::exp2(6.0f * rate - 6.0f);
  crusher_.Process(samples, rendered_, kRenderFrames, 14.0f * Knob(p, kBitDepth), hold_step);
  // Shapes whose waves stand off zero by an amount that moves with the note
  // and the sound are centred here, ramped across the block: a change
  // leaves no step for the voice's DC coupling to turn into a thump. A new
  // shape starts from its own middle.
  const float centre = static_cast<float>(oscillator_.centre()) / 32768.0f;
  if (new_shape) centre_ = centre;
  // Since k + 1 runs up to kRenderFrames, the last sample has the full new centre subtracted, and
  // the next block's ramp starts from there.
  const float step = (centre - centre_) / kRenderFrames;
  for (int k = 0; k < kRenderFrames; ++k)
    rendered_[k] = (rendered_[k] - (centre_ + step * static_cast<float>(k + 1))) * kOutputGain;
  centre_ = centre;
  read_ = 0;
}

}  // namespace

const EngineInfo kTesmarInfo = MakeEngineInfo(
    "TESMAR", "MACRO OSCILLATOR", "47 DIGITAL SHAPES: CSAW, VOSIM,\nPHYSICAL MODELS, CHAOS AND NOISE",
    0xF2B84B, "tesmar", kParams, true);

// Ownership passes to the caller. The engine keeps a reference to kTesmarInfo, which lives as long
// as the program.
Engine* CreateTesmarEngine() { return new TesmarEngine(); }

}  // namespace talv
