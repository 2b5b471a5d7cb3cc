#pragma once
#include <cstdint>

namespace durnig {

// What the adapter writes before each block, all 0..1 unless stated.
struct ObjectPatch {
  float contour = 1.0f;
  float bow_level = 0.0f;
  float bow_timbre = 0.5f;
  float blow_level = 0.0f;
  float flow = 0.5f;
  float blow_timbre = 0.5f;
  float strike_level = 0.8f;
  float mallet = 0.5f;
  float strike_timbre = 0.5f;
  float exciter_variation = 0.0f;  // from the seed
  float geometry = 0.2f;
  float brightness = 0.5f;
  float damping = 0.25f;
  float position = 0.3f;
  float modulation_rate = 1.5625e-5f;  // cycles per sample, from the seed
  float modulation_offset = 0.1f;      // from the seed
  float reverb_diffusion = 0.625f;     // from the seed
  float reverb_low_pass = 0.7f;        // from the seed
  float space = 0.5f;                  // 0..2
};

struct PlayState {
  uint8_t gate = 0;
  float note = 69.0f;  // semitones, MIDI numbering
  float pitch_modulation = 0.0f;  // semitones added to the note
  float strength = 0.0f;  // 0..1
};

}  // namespace durnig
