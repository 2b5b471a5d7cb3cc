#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <string_view>

#include "core/table_engine.h"
#include "vornel/macro_voice.h"

namespace talv {
namespace {

enum Param : int {
  kModel, kHarmonics, kTimbre, kMorph, kTune, kFine, kLpgDecay, kLpgColour,
  kTimbreEnv, kMorphEnv, kPitchEnv, kOutAux, kTrigger, kParamCount
};

// The MODEL labels are the names of the voice's model list.
constexpr auto kModelLabels = [] {
  std::array<const char*, vornel::kModelCount> labels{};
  for (int m = 0; m < vornel::kModelCount; ++m) labels[m] = vornel::kModels[m].name;
  return labels;
}();
constexpr int kDefaultModel = 8;
static_assert(std::string_view(kModelLabels[kDefaultModel]) == "VIRTUAL ANLG");
const char* const kTriggerLabels[] = {"LPG", "DRONE"};

constexpr ParamDescriptor kParams[] = {
    {"MODEL", "MODEL", ParamKind::Choice, static_cast<float>(kDefaultModel) / (vornel::kModelCount - 1),
     vornel::kModelCount, kModelLabels.data()},
    {"HARMONICS", "HARM", ParamKind::Percent, 0.5f, 0, nullptr},
    {"TIMBRE", "TIMBR", ParamKind::Percent, 0.5f, 0, nullptr},
    {"MORPH", "MORPH", ParamKind::Percent, 0.5f, 0, nullptr},
    kTuneParam,
    kFineParam,
    {"LPG DECAY", "DECAY", ParamKind::Percent, 0.5f, 0, nullptr},
    {"LPG COLOUR", "COLOR", ParamKind::Percent, 0.5f, 0, nullptr},
    {"TIMBRE ENV", "T.ENV", ParamKind::Bipolar, 0.5f, 0, nullptr},
    {"MORPH ENV", "M.ENV", ParamKind::Bipolar, 0.5f, 0, nullptr},
    {"PITCH ENV", "F.ENV", ParamKind::Bipolar, 0.5f, 0, nullptr},
    {"OUT/AUX", "AUX", ParamKind::Percent, 0.0f, 0, nullptr},
    {"TRIGGER", "TRIG", ParamKind::Choice, 0.0f, 2, kTriggerLabels},
};
static_assert(std::size(kParams) == kParamCount);

// Voice 1: the macro voice at 48 kHz, one 24-sample block per slice.
class VornelEngine final : public TableEngine {
 public:
  VornelEngine() : TableEngine(kVornelInfo) {}

  void Init() override {
    std::memset(scratch_, 0, sizeof scratch_);
    vornel::ScratchAllocator allocator(scratch_, sizeof scratch_);
    voice_.Init(&allocator);
    trigger_countdown_ = 0;
    velocity_ = 1.0f;
    settings_ = {};
    inputs_ = {};
    centre_ = 0.0f;
  }

  // A note-on holds the trigger high for three slices; the pitch comes with
  // every Render.
  void NoteOn(int, float velocity) override {
    trigger_countdown_ = 3;
    velocity_ = velocity;
  }
  void NoteOff() override {}
  // Through the low-pass gate a silent voice stays silent until the next
  // trigger; models that shape their own level bypass the gate, and the
  // model choice's hysteresis may still play a neighbour.
  bool SoundsWithoutNote(const float* p) const override {
    if (Choice(p, kTrigger) != 0) return true;
    const int m = Choice(p, kModel);
    for (int k = std::max(m - 1, 0); k <= std::min(m + 1, vornel::kModelCount - 1); ++k)
      if (vornel::kModels[k].already_enveloped) return true;
    return false;
  }

  void Render(const float* p, float* out_l, float* out_r, int frames, float pitch) override {
    InPieces<vornel::kMaxBlockSize>(frames, [&](int done, int n) {
      RenderSlice(p, out_l + done, out_r + done, n, pitch);
    });
  }

 private:
  void RenderSlice(const float* p, float* out_l, float* out_r, int n, float pitch) {
    settings_.note = TunedNote(p, kTune, kFine, pitch);
    settings_.harmonics = Knob(p, kHarmonics);
    settings_.timbre = Knob(p, kTimbre);
    settings_.morph = Knob(p, kMorph);
    settings_.frequency_modulation_amount = 2.0f * Knob(p, kPitchEnv) - 1.0f;
    settings_.timbre_modulation_amount = 2.0f * Knob(p, kTimbreEnv) - 1.0f;
    settings_.morph_modulation_amount = 2.0f * Knob(p, kMorphEnv) - 1.0f;
    settings_.model = Choice(p, kModel);
    settings_.decay = Knob(p, kLpgDecay);
    settings_.lpg_colour = Knob(p, kLpgColour);

    const bool lpg = Choice(p, kTrigger) == 0;
    inputs_.trigger_connected = lpg;
    inputs_.level_connected = false;
    inputs_.trigger = trigger_countdown_ > 0 && lpg ? 1.0f : 0.0f;
    if (trigger_countdown_ > 0) --trigger_countdown_;

    int16_t frames16[2 * vornel::kMaxBlockSize];
    voice_.Render(settings_, inputs_, frames16, static_cast<size_t>(n));

    // With the low-pass gate the velocity sets the note's level, from 0.35 of
    // full scale at 0; a drone plays at full scale.
    const float g = vornel::kFrameToFloat * (lpg ? 0.35f + 0.65f * velocity_ : 1.0f);
    const float aux_mix = Knob(p, kOutAux);
    // A model whose waves stand off zero is centred here, its middle ramped
    // across the slice: the gate opening on a note leaves no offset for the
    // voice's coupling to let through as a thump.
    const float centre = voice_.out_centre() + (voice_.aux_centre() - voice_.out_centre()) * aux_mix;
    const float step = (centre - centre_) / static_cast<float>(n);
    for (int k = 0; k < n; ++k) {
      const float main = frames16[2 * k];
      const float aux = frames16[2 * k + 1];
      const float middle = centre_ + step * static_cast<float>(k + 1);
      out_l[k] = out_r[k] = g * (main + (aux - main) * aux_mix - middle);
    }
    centre_ = centre;
  }

  vornel::MacroVoice voice_;
  vornel::VoiceSettings settings_ = {};
  vornel::VoiceInputs inputs_ = {};
  alignas(vornel::kScratchAlignment) uint8_t scratch_[vornel::kScratchSize];
  int trigger_countdown_ = 0;
  float velocity_ = 1.0f;
  float centre_ = 0.0f;  // the frames' middle at the last slice's end
};

}  // namespace

const EngineInfo kVornelInfo = MakeEngineInfo(
    "VORNEL", "MACRO OSCILLATOR 2", "24 MODELS: VA, FM, GRAIN, CHORDS,\nSPEECH, MODAL AND ANALOG DRUMS",
    0x5EE8C8, "vornel", kParams, false);

Engine* CreateVornelEngine() { return new VornelEngine(); }

}  // namespace talv
