#pragma once
#include <cstddef>
#include <cstdint>

#include "vornel/lpc_synth.h"
#include "vornel/lpc_word_bank.h"

namespace vornel {

// Plays coded frames through the lattice at about 8 kHz and brings them up
// to the voice rate: the built-in vowels (bank -1), scanned or struck with a
// consonant, or one word of a bank per trigger.
class WordSpeaker {
 public:
  void Init(LinearPredictiveWordBank* bank) { bank_ = bank; }
  void Render(bool free_running, bool rising, int bank, float* excitation, float* speech, size_t n, float f0,
              float prosody, float speed, float position, float timbre, float gain);

 private:
  const LpcFrame& Frame(int bank, int i) const;
  int FrameCount(int bank) const;

  float clock_ = 0.0f;
  float held_[2] = {};  // excitation, speech
  float next_[2] = {};
  float gain_ = 0.0f;
  LinearPredictiveSynth synth_;
  int32_t current_ = -1;  // -1: scanning with the position
  int32_t end_ = -1;
  uint64_t samples_left_ = 0;
  LinearPredictiveWordBank* bank_ = nullptr;
};

}  // namespace vornel
