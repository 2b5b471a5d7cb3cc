#pragma once
#include <cstddef>
#include <cstdint>

#include "dsp/clamp.h"
#include "dsp/semitones.h"

namespace kalvo {

inline constexpr float kSampleRate = 48000.0f;
// The longest block any kalvo part renders in one pass.
inline constexpr int kMaxBlock = 24;

// What the engine writes for every block; both parts read it.
struct ResonatorPatch {
  float structure;   // 0..0.9995
  float brightness;  // 0..1
  float damping;     // 0..0.9995
  float position;    // 0..0.9995
};

struct PlayState {
  uint8_t strum;      // 1 in the first block after a note-on
  float transpose;    // semitones
  float note;         // semitones
  int32_t chord;      // 0..10
};

// The note, TUNE and modulation together can leave any range; every voice
// pitch is held where it plus a chord offset (-12..+24) stays inside the
// semitone tables.
inline constexpr float kLowestPitch = -40.0f;
inline constexpr float kHighestPitch = 150.0f;
inline float ClampPitch(float pitch) { return dsp::Clamp(pitch, kLowestPitch, kHighestPitch); }

// Cycles per sample of a pitch in semitones; 69 plays 440 Hz.
inline float PitchToFrequency(float pitch) {
  return (440.0f / kSampleRate) * dsp::SemitonesToRatio(pitch - 69.0f);
}

// Follows the louder of the two outputs and their difference, then scales
// and saturates both.
struct Limiter {
  float level = 0.5f;
  void Process(float gain, float* out, float* aux, size_t n);
};

}  // namespace kalvo
