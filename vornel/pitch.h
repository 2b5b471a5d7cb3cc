#pragma once
#include "dsp/clamp.h"
#include "dsp/semitones.h"
#include "vornel/engine.h"

namespace vornel {

// Note 9 (13.75 Hz) in cycles per sample at the reference rate.
inline constexpr float kNote9Increment = 13.75f / kReferenceSampleRate;

// Frequency ratio of a note against note 9, the note clamped so the lookup
// stays inside its tables. Frequencies derived from a note scale this.
inline float NoteRatio(float note) { return dsp::SemitonesToRatio(dsp::Clamp(note - 9.0f, -128.0f, 127.0f)); }

// Oscillator phase increment of a note, in cycles per sample.
inline float NoteToIncrement(float note) { return kNote9Increment * NoteRatio(note); }

}  // namespace vornel
