#pragma once
#include <cstddef>
#include <cstdint>

#include "kalvo/chord_oscillators.h"
#include "kalvo/common.h"
#include "kalvo/ensemble_effects.h"
#include "kalvo/note_tracker.h"
#include "kalvo/reverb.h"

namespace kalvo {

// A string-ensemble synthesizer: up to four voices each play a chord, every
// note from three band-limited oscillators at 1, 2 and 4 times its
// frequency, through one effect (formant, chorus, reverb or ensemble).
class ChordSynth {
 public:
  enum Effect : int { kFormant, kChorus, kReverb, kFormant2, kEnsemble, kReverb2, kEffectCount };
  static constexpr int kMaxVoices = 4;
  static constexpr int kSlotCount = 12;

  // `effect_memory` holds Reverb::kMemorySize entries, shared with the poly
  // resonator; it is cleared here.
  void Init(int16_t* effect_memory);
  // 1, 2 or 4.
  void SetPolyphony(int polyphony);
  // 0..5; a change to another family (formant, chorus, reverb) clears the
  // effect memory before the next effect runs.
  void SetEffect(int effect);
  // Silences the voices and clears the effects and their memory, so that
  // nothing the other part left in it, nor what this part held before it was
  // left, plays again.
  void Restart();
  // Overwrites n <= kMaxBlock samples of out and aux.
  void Process(const PlayState& play, const ResonatorPatch& patch, float* out, float* aux, size_t n);

 private:
  struct Envelope {
    int segment = 2;  // 0 attack, 1 decay, 2 finished
    float phase = 0.0f;
    float start = 0.0f;
    float value = 0.0f;
  };
  struct Voice {
    float note = 0.0f;
    int chord = 0;
    bool struck = false;  // once since Init; until then it follows the played note
    Envelope envelope;
  };
  struct Slot {
    TriangleSawOscillator base;
    SquareSawOscillator octave;
    SquareSawOscillator two_octaves;
  };
  struct BandPass {
    float s1, s2;
  };

  float RenderEnvelope(Envelope& e, bool strum, float attack_step, float decay_step, float floor) const;
  void RenderVoice(int i, float envelope, const PlayState& play, float brightness, float* out,
                   float* aux, size_t n);
  void ApplyFormant(float position, float scale, float q, float* out, float* aux, size_t n);
  void ClearEffects();

  int polyphony_ = 1;
  int active_ = 0;
  int effect_ = kEnsemble;
  bool clear_memory_ = false;
  int acquisition_ = 0;
  NoteTracker tracker_;
  Voice voices_[kMaxVoices] = {};
  Slot slots_[kSlotCount] = {};

  int16_t* memory_ = nullptr;
  BandPass formants_[3] = {};
  Chorus chorus_;
  Ensemble ensemble_;
  Reverb reverb_;
  Limiter limiter_;
};

}  // namespace kalvo
