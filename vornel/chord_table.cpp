/*
 * Turns a table of chords in semitones into frequency ratios and lays the selected chord out in
 * two ways: folded into one octave and sorted, or spread over five voices by inversion. Init takes
 * the scratch buffers and Reset fills them, so both must run before a chord is read. Fold works on
 * the current selection and must run again after it changes.
 */
#include "vornel/chord_table.h"

#include <algorithm>

#include "dsp/clamp.h"
#include "dsp/semitones.h"

namespace vornel {
namespace {

struct Chord {
  float semitones[ChordTable::kNotes];
  // Leaves out octave doubles and detuned copies: 0, 7, 7.01, 12 counts as 2.
  int32_t notes;
};

// Octave, fifth, sus4, minor, minor 7, minor 9, minor 11, 6/9, major 9,
// major 7, major; detuned doubles thicken the thin ones.
constexpr Chord kChordNotes[ChordTable::kChords] = {
    {{0.0f, 0.01f, 11.99f, 12.0f}, 1}, {{0.0f, 7.0f, 7.01f, 12.0f}, 2}, {{0.0f, 5.0f, 7.0f, 12.0f}, 3},
    {{0.0f, 3.0f, 7.0f, 12.0f}, 3},    {{0.0f, 3.0f, 7.0f, 10.0f}, 4},  {{0.0f, 3.0f, 10.0f, 14.0f}, 4},
    {{0.0f, 3.0f, 10.0f, 17.0f}, 4},   {{0.0f, 2.0f, 9.0f, 16.0f}, 4},  {{0.0f, 4.0f, 11.0f, 14.0f}, 4},
    {{0.0f, 4.0f, 7.0f, 11.0f}, 4},    {{0.0f, 4.0f, 7.0f, 12.0f}, 3},
};

}  // namespace

void ChordTable::Init(ScratchAllocator* allocator) {
  ratios_ = allocator->Allocate<float>(kChords * kNotes);
  note_counts_ = allocator->Allocate<int32_t>(kChords);
  folded_ = allocator->Allocate<float>(kNotes);
}

void ChordTable::Reset() {
  for (int c = 0; c < kChords; ++c) {
    for (int n = 0; n < kNotes; ++n) ratios_[c * kNotes + n] = dsp::SemitonesToRatio(kChordNotes[c].semitones[n]);
    note_counts_[c] = kChordNotes[c].notes;
  }
  Fold();
}

void ChordTable::Fold() {
  const float* chord = ratios();
  for (int n = 0; n < kNotes; ++n) {
    // A ratio of exactly 2 stays. Folding can break the order, hence the sort: 16 semitones become
    // 4 and land below 9.
    float r = chord[n];
    while (r > 2.0f) r *= 0.5f;
    folded_[n] = r;
  }
  std::sort(folded_, folded_ + kNotes);
}

uint32_t ChordTable::ComputeVoicing(float inversion, float* ratios_out, float* amplitudes) const {
  const float* chord = ratios();
  const float x = 20.0f * inversion;
  const int k = dsp::TruncClamp(x, 0, 20);
  const float moving = x - static_cast<float>(k);
  const int q = k / 4;
  const int in_motion = k % 4;
  uint32_t mask = 0;
  for (int i = 0; i < kNotes; ++i) {
    // Everything starts two octaves down, and each note doubles once for every four steps of k,
    // note 0 first.
    const float ratio = chord[i] * static_cast<float>(1 << ((k + 3 - i) / 4)) * 0.25f;
    const int home = (kVoices + i - q) % kVoices;
    const int below = home == 0 ? kVoices - 1 : home - 1;
    auto place = [&](int voice, float r, float amplitude) {
      ratios_out[voice] = r;
      amplitudes[voice] = amplitude;
      if (i == 0) mask |= 1u << voice;
    };
    if (i < in_motion) {
      place(below, ratio, 0.25f);
    } else if (i > in_motion) {
      place(home, ratio, 0.25f);
    } else {
      // The moving note fades between two voices while the others hold, so the amplitudes sum to 1
      // and all five voices are written. Inversion 0.125 gives k = 2 and moving = 0.5: note 2
      // sounds at 0.125 on voice 2 and, an octave up, on voice 1.
      place(home, ratio, 0.25f - 0.25f * moving);
      place(below, 2.0f * ratio, 0.25f * moving);
    }
  }
  return mask;
}

}  // namespace vornel
