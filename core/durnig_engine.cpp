/*
 * Runs a modal synthesizer as a rack voice. Note calls only record the gate and velocity; Render
 * keeps the current parameters and pitch and lets the bridge call RenderChunk whenever it needs
 * another block. RenderChunk turns that stored state into a patch and a play state, then runs the
 * synthesizer. Init has to come before Render, since it creates the synthesizer.
 */
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>

#include "core/chunk_bridge.h"
#include "core/table_engine.h"
#include "durnig/modal_synthesizer.h"

namespace talv {
namespace {

// These values index both kParams and the parameter array passed to Render, so their order must
// follow the table rows. The assert below compares only the count and would not notice two swapped
// rows.
enum Param : int {
  kResonator, kContour, kBow, kBlow, kStrike, kBowTimbre, kFlow, kBlowTimbre, kMallet,
  kStrikeTimbre, kGeometry, kBrightness, kDamping, kPosition, kSpace, kTune, kParamCount
};

// The first three labels are model numbers of the synthesizer; the fourth turns on its separate
// ominous mode.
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
    kTuneParam,
};
static_assert(std::size(kParams) == kParamCount);

constexpr int kChunk = durnig::ModalSynthesizer::kMaxBlock;
// The seed is fixed, so each Init starts the synthesizer from the same one.
constexpr uint32_t kSeedWords[] = {0x01234567u, 0x89ABCDEFu, 0x2468ACE0u};
// Stands in for both audio inputs of the synthesizer, as this voice takes no outside sound.
constexpr float kSilence[kChunk] = {};

// Voice 4: the modal synthesizer at 32 kHz, one 16-sample block whenever the
// upsampler to the host rate needs more.
class DurnigEngine final : public TableEngine {
 public:
  DurnigEngine() : TableEngine(kDurnigInfo) {}

  void Init() override {
    // The reverb memory is cleared before the new synthesizer receives it. It belongs to the
    // engine and is declared ahead of synth_, so it outlives it.
    std::memset(reverb_memory_, 0, sizeof(reverb_memory_));
    synth_ = std::make_unique<durnig::ModalSynthesizer>();
    synth_->Init(reverb_memory_);
    synth_->Seed(kSeedWords, std::size(kSeedWords));
    bridge_.Init();
  }
  // The note number is ignored because the pitch arrives with each Render call.
  void NoteOn(int, float velocity) override {
    gate_ = true;
    velocity_ = velocity;
  }
  // The velocity is kept, so the strength passed on does not change when the gate closes.
  void NoteOff() override { gate_ = false; }
  // The exciters follow the note's gate; the ominous voice is not vouched for.
  bool SoundsWithoutNote(const float* params) const override { return Choice(params, kResonator) > 2; }
  void Render(const float* params, float* out_left, float* out_right, int frames,
              float pitch) override {
    // Both members must be set before the bridge runs, because RenderChunk reads them.
    params_ = params;
    pitch_ = pitch;
    bridge_.Run(nullptr, nullptr, out_left, out_right, frames,
                [this](const Bridge::Inputs&, dsp::FloatFrame* out) { RenderChunk(out); });
  }

 private:
  using Bridge = ChunkBridge<kChunk, 0>;

  void RenderChunk(dsp::FloatFrame* out) {
    durnig::ModalSynthesizer& s = *synth_;
    const int m = Choice(params_, kResonator);
    s.ominous = m > 2;
    // The model is left alone in ominous mode: choice 2 sets model 2, while choice 3 sets only the
    // flag.
    if (!s.ominous) s.model = m;
    durnig::ObjectPatch& p = s.patch;
    p.contour = Knob(params_, kContour);
    p.bow_level = Knob(params_, kBow);
    p.bow_timbre = Knob(params_, kBowTimbre);
    p.blow_level = Knob(params_, kBlow);
    p.flow = Knob(params_, kFlow);
    p.blow_timbre = Knob(params_, kBlowTimbre);
    p.strike_level = Knob(params_, kStrike);
    p.mallet = Knob(params_, kMallet);
    p.strike_timbre = Knob(params_, kStrikeTimbre);
    p.geometry = Knob(params_, kGeometry);
    p.brightness = Knob(params_, kBrightness);
    p.damping = Knob(params_, kDamping);
    p.position = Knob(params_, kPosition);
    // Space is the one knob that is doubled: 0.35 becomes 0.7.
    p.space = 2.0f * Knob(params_, kSpace);
    durnig::PlayState state;
    state.gate = gate_ ? 1 : 0;
    state.note = TunedNote(params_, kTune, pitch_);
    state.pitch_modulation = 0.0f;
    state.strength = velocity_;
    float main[kChunk];
    float aux[kChunk];
    s.Process(state, kSilence, kSilence, main, aux, kChunk);
    // The main output becomes the left channel and aux the right.
    for (int i = 0; i < kChunk; ++i) out[i] = {main[i], aux[i]};
  }

  int16_t reverb_memory_[durnig::ModalSynthesizer::kReverbMemorySize] = {};
  std::unique_ptr<durnig::ModalSynthesizer> synth_;
  Bridge bridge_;
  const float* params_ = nullptr;
  float pitch_ = 60.0f;
  bool gate_ = false;
  float velocity_ = 0.8f;
};

}  // namespace

const EngineInfo kDurnigInfo = MakeEngineInfo(
    "DURNIG", "MODAL SYNTHESIZER", "BOW, BLOW AND STRIKE A VIRTUAL\nOBJECT. BUILT-IN SPACE REVERB",
    0x7CC4FF, "durnig", kParams, false);

Engine* CreateDurnigEngine() { return new DurnigEngine(); }

}  // namespace talv
