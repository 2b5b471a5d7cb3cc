#include <cstring>
#include <iterator>

#include "core/table_engine.h"
#include "dsp/clamp.h"
#include "kalvo/resonator.h"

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
    kTuneParam,
    {"ODD/EVEN", "WIDTH", ParamKind::Percent, 0.8f, 0, nullptr},
};
static_assert(std::size(kParams) == kParamCount);

constexpr int kPolyModels = kalvo::PolyResonator::kModelCount;
static_assert(kParams[kResonator].choice_count == kPolyModels + kalvo::ChordSynth::kEffectCount);

// Voice 3: the poly resonator plays RESONATOR choices 0-5, the chord synth
// 6-11. Both halves share one effect memory, which this object owns.
class KalvoEngine final : public TableEngine {
 public:
  KalvoEngine() : TableEngine(kKalvoInfo) {}

  void Init() override {
    std::memset(memory_, 0, sizeof(memory_));
    poly_.Init(memory_);
    chords_.Init(memory_);
    chord_half_ = false;
    pending_strum_ = false;
    velocity_gain_ = 1.0f;
  }

  void NoteOn(int, float velocity) override {
    pending_strum_ = true;
    velocity_gain_ = 0.4f + 0.6f * dsp::Clamp01(velocity);
  }
  void NoteOff() override {}

  // Only a strum excites the resonators.
  bool SoundsWithoutNote(const float*) const override { return false; }

  void Render(const float* params, float* out_left, float* out_right, int frames,
              float pitch) override {
    InPieces<kalvo::kMaxBlock>(frames, [&](int done, int n) {
      RenderBlock(params, out_left + done, out_right + done, n, pitch);
    });
  }

 private:
  void RenderBlock(const float* params, float* out_left, float* out_right, int n, float pitch) {
    const int model = Choice(params, kResonator);
    const int polyphony = 1 << Choice(params, kPolyphony);
    poly_.SetPolyphony(polyphony);
    chords_.SetPolyphony(polyphony);
    const bool chord_half = model >= kPolyModels;
    if (chord_half)
      chords_.SetEffect(model - kPolyModels);
    else
      poly_.SetModel(model);
    // The halves share the effect memory and each would resume what it held
    // when it was left: entering one starts it afresh.
    if (chord_half != chord_half_) {
      if (chord_half)
        chords_.Restart();
      else
        poly_.Restart();
      chord_half_ = chord_half;
    }

    kalvo::ResonatorPatch patch;
    patch.structure = dsp::Clamp(Knob(params, kStructure), 0.0f, kMaxControl);
    patch.brightness = Knob(params, kBrightness);
    patch.damping = dsp::Clamp(Knob(params, kDamping), 0.0f, kMaxControl);
    patch.position = dsp::Clamp(Knob(params, kPosition), 0.0f, kMaxControl);

    kalvo::PlayState play{};
    play.strum = pending_strum_ ? 1 : 0;
    pending_strum_ = false;
    // TUNE reaches the resonator apart from the note: it also moves the voices
    // still ringing and the tonic of the quantised strings. The note goes an
    // octave down and TUNE's span starts an octave higher: the two add up to
    // the tuned note of every other engine.
    play.transpose = TuneSemitones(params, kTune) - (kTuneSpan / 2 - kOctave);
    play.note = pitch - kOctave;
    play.chord = dsp::TruncClamp(10.0f * patch.structure + 0.5f, 0, 10);

    float main[kalvo::kMaxBlock];
    float aux[kalvo::kMaxBlock];
    if (chord_half)
      chords_.Process(play, patch, main, aux, n);
    else
      poly_.Process(play, patch, main, aux, n);

    const float g = velocity_gain_;
    const float width = Knob(params, kOddEven);
    for (int i = 0; i < n; ++i) {
      const float w = 0.5f * g * (main[i] + aux[i]);
      out_left[i] = w + width * (g * main[i] - w);
      out_right[i] = w + width * (g * aux[i] - w);
    }
  }

  static constexpr float kMaxControl = 0.9995f;
  static constexpr float kOctave = 12.0f;  // semitones

  int16_t memory_[kalvo::Reverb::kMemorySize] = {};
  kalvo::PolyResonator poly_;
  kalvo::ChordSynth chords_;
  bool chord_half_ = false;
  bool pending_strum_ = false;
  float velocity_gain_ = 1.0f;
};

}  // namespace

const EngineInfo kKalvoInfo = MakeEngineInfo(
    "KALVO", "RESONATOR", "MODAL BARS, SYMPATHETIC STRINGS,\nFM VOICE + STRING ENSEMBLE", 0xC77DFF,
    "kalvo", kParams, false);

Engine* CreateKalvoEngine() { return new KalvoEngine(); }

}  // namespace talv
