#pragma once
#include <cstddef>
#include <cstdint>

#include "vornel/engine.h"
#include "vornel/hysteresis_selector.h"
#include "vornel/lpc_word_bank.h"
#include "vornel/phoneme_formant_synth.h"
#include "vornel/pulse_formant_synth.h"
#include "vornel/word_speaker.h"

namespace vornel {

// SPEECH: the lower third of HARMONICS crossfades two formant synthesizers
// into LPC vowels; the upper two thirds choose the built-in vowels or one of
// the word banks, a word per trigger picked by MORPH.
class SpeechEngine : public Engine {
 public:
  void Init(ScratchAllocator* allocator) override;
  void Reset() override;
  void Render(const EngineControls& controls, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

  // Written by the voice before each render.
  float prosody_amount = 0.0f;
  float speed = 0.0f;

 private:
  PulseFormantSynth pulse_;
  PhonemeFormantSynth phoneme_;
  WordSpeaker speaker_;
  LinearPredictiveWordBank bank_;
  HysteresisSelector bank_selector_{6, 0.1f, 6.0f, -0.5f, 0};
  float* buffer_a_ = nullptr;
  float* buffer_b_ = nullptr;
};

}  // namespace vornel
