#pragma once
#include <cstdint>

#include "vornel/hysteresis_selector.h"
#include "vornel/scratch_allocator.h"

namespace vornel {

// The chords the chord models share, and how an inversion spreads a chord's
// four notes over five voices.
class ChordTable {
 public:
  static constexpr int kChords = 11;
  static constexpr int kNotes = 4;
  static constexpr int kVoices = 5;

  void Init(ScratchAllocator* allocator);
  // Rebuilds the ratio table in scratch memory and folds the selected chord.
  void Reset();
  int Select(float harmonics) { return selector_.Process(1.02f * harmonics); }
  // The selected chord's ratios folded below 2 and sorted, into the folded
  // chord.
  void Fold();
  // Spreads the selected chord over five voices for inversion 0..1: each
  // voice's ratio and amplitude (voices that get nothing keep theirs); the
  // result has the bits of the voices that hold the root.
  uint32_t ComputeVoicing(float inversion, float* ratios, float* amplitudes) const;

  const float* ratios() const { return ratios_ + kNotes * selector_.index; }
  int note_count() const { return note_counts_[selector_.index]; }
  const float* folded() const { return folded_; }

 private:
  HysteresisSelector selector_{kChords, 0.075f, static_cast<float>(kChords), -0.5f};
  float* ratios_ = nullptr;         // kChords x kNotes
  int32_t* note_counts_ = nullptr;  // kChords
  float* folded_ = nullptr;         // kNotes
};

}  // namespace vornel
