#pragma once
#include <cstddef>
#include <cstdint>

#include "dsp/svf.h"
#include "dsp/waveguide_string.h"
#include "kalvo/common.h"
#include "kalvo/fm_voice.h"
#include "kalvo/modal_resonator.h"
#include "kalvo/note_tracker.h"
#include "kalvo/plucker.h"
#include "kalvo/reverb.h"
#include "kalvo/tables.h"

namespace kalvo {

// Up to four resonating voices: a note-on strums the next voice in turn
// while the others ring on. Six models: MODAL, SYMPATHETIC, INHARM STRING,
// FM VOICE, SYMP QUANT and STRING+VERB.
class PolyResonator {
 public:
  enum Model : int { kModal, kSympathetic, kInharmonicString, kFmVoice, kSympatheticQuantized, kStringVerb, kModelCount };
  static constexpr int kMaxVoices = 4;

  // `effect_memory` holds Reverb::kMemorySize entries, shared with the chord
  // synth; it is cleared here.
  void Init(int16_t* effect_memory);
  // 1, 2 or 4; a change rebuilds the voices.
  void SetPolyphony(int polyphony);
  // 0..5; a change rebuilds the voices.
  void SetModel(int model);
  // Rebuilds the voices and clears the effect memory, so that nothing the
  // other part left in it, nor what this part held before it was left,
  // plays again.
  void Restart();
  // Overwrites n <= kMaxBlock samples of out and aux; notes excite the voices.
  void Process(const PlayState& play, const ResonatorPatch& patch, float* out, float* aux, size_t n);

 private:
  struct Voice {
    float note;
    bool struck;  // once since Init; until then it follows the played note
    dsp::Svf<> exciter;
    float dc_in, dc_out;
    Plucker plucker;
    ModalResonator modal;
    FmVoice fm;
  };
  struct StringLfo {
    float y0, y1, c;
  };

  void ConfigureModel();
  void RenderModalVoice(int i, bool strummed, float frequency, const ResonatorPatch& patch,
                        float cutoff, size_t n);
  void RenderFmVoice(int i, bool strummed, float frequency, const ResonatorPatch& patch, size_t n);
  // Voice i's pluck, its DC blocked, into excitation_.
  void Pluck(int i, bool strummed, float frequency, float position, float cutoff, size_t n);
  // Returns the lowest string's frequency.
  float RenderStringVoices(bool strum, const float* pitches, const float* cutoffs, float tonic,
                           int chord, const ResonatorPatch& patch, size_t n);
  // Two poles at `cutoff` cycles per sample on both outputs; none at 0.
  void LowCut(float cutoff, float* out, float* aux, size_t n);
  void ComputeSympatheticNotes(float base, float tonic, float parameter, int count, float* notes) const;

  bool reconfigure_ = true;
  int model_ = kModal;
  int polyphony_ = 1;
  int active_ = 0;
  Voice voices_[kMaxVoices] = {};
  dsp::WaveguideString strings_[kStringCount];
  StringLfo lfos_[kStringCount] = {};
  NoteTracker tracker_;

  float excitation_[kMaxBlock] = {};
  float sympathetic_[kMaxBlock] = {};
  float plucked_[kMaxBlock] = {};
  float voice_out_[kMaxVoices][kMaxBlock] = {};
  float voice_aux_[kMaxVoices][kMaxBlock] = {};

  Reverb reverb_;
  dsp::Svf<2> low_cut_;  // out and aux of the string and FM models
  Limiter limiter_;
};

}  // namespace kalvo
