#pragma once
#include <cstddef>
#include <cstdint>

#include "dsp/svf.h"
#include "durnig/object_voice.h"
#include "durnig/ominous_voice.h"
#include "durnig/patch.h"
#include "durnig/rates.h"
#include "durnig/space_reverb.h"

namespace durnig {

// Voice 4's sound: a virtual object that is bowed, blown and struck (or the
// OMINOUS voice in its place), spread to stereo and set in a space reverb.
// 32 kHz, blocks of at most kMaxBlock samples.
class ModalSynthesizer {
 public:
  static constexpr int kMaxBlock = kBlockSize;
  static constexpr float kSampleRate = durnig::kSampleRate;
  static constexpr int kReverbMemorySize = SpaceReverb::kMemorySize;  // int16 entries
  enum Model : int { kModal = ObjectVoice::kModal, kString, kStrings };

  // Expects a cleared object; the memory (kReverbMemorySize entries) stays
  // the caller's.
  void Init(int16_t* reverb_memory);
  // Derives the patch's variation, side modulation and reverb colour from
  // the words.
  void Seed(const uint32_t* words, size_t count);
  // Overwrites count (at most kMaxBlock) samples of both outputs.
  void Process(const PlayState& state, const float* blow_in, const float* strike_in, float* out_1,
               float* out_2, size_t count);

  ObjectPatch patch;
  int model = kModal;
  bool ominous = false;

 private:
  ObjectVoice object_;
  OminousVoice ominous_voice_;
  SpaceReverb reverb_;
  dsp::Svf<2> strings_high_pass_;  // the strings' saturated outputs' high-pass
  dsp::Svf<2> strings_low_cut_;    // and its two more poles below the audio band
  float held_note_ = 69.0f;
  float energy_ = 0.0f;
  bool reset_request_ = false;
  float raw_[kMaxBlock] = {};
  float centre_[kMaxBlock] = {};
  float sides_[kMaxBlock] = {};
};

}  // namespace durnig
