#pragma once
#include <cstddef>

namespace vornel {

// The middle a periodic wave stands on. An engine predicts it from its
// controls, which follows a jump of them at once; windows of whole periods
// of the note measure it (a window takes in the wave's mean and nothing of
// the wave itself; the sample at a window's end is split between it and the
// next) and correct the prediction: what it misses is added, and where the
// engine's prediction is only a likeness, its scale is learnt too. Each
// correction glides in over a window's length, so that the middle moves
// smoothly and holds nothing of the windows' rate.
class PeriodMean {
 public:
  PeriodMean(float periods, bool learn_scale) : periods_(periods), learn_scale_(learn_scale) {}

  // Forgets what was measured: another engine has played in between.
  void Reset();
  // n samples of the wave at `frequency` cycles per sample, with the middle
  // predicted for them. A new note starts a new window once the engine has
  // reached it.
  void Add(const float* x, size_t n, float frequency, float predicted = 0.0f);
  float Centre(float predicted = 0.0f) const { return scale_.value * predicted + rest_.value; }

 private:
  // A window takes in whole periods until it holds this many samples: where
  // its ends fall between samples moves a short window's mean by what the
  // wave holds near the top of the band. Windows of notes far below the
  // audio band close after kMaxWindow samples.
  static constexpr float kMinWindow = 480.0f;
  static constexpr float kMaxWindow = 65536.0f;
  // A change of frequency by more than this share from one block to the
  // next is a new note: the periods of the window begun under the old one
  // would not add up to whole periods of either.
  static constexpr float kNewNote = 0.01f;
  // The scale is learnt from windows whose predicted middle is at least
  // this far off zero, and within these bounds.
  static constexpr float kLeastPredicted = 0.05f;
  static constexpr float kMaxScale = 1.5f;

  // Starts a window at this frequency.
  void Open(float frequency);

  // A value moving in equal steps to its target.
  struct Glide {
    void Towards(float to, float samples) {
      target = to;
      step = (to - value) / samples;
    }
    void Advance(size_t n);
    float value, target, step;
  };

  float periods_;
  bool learn_scale_;
  float frequency_ = 0.0f;  // of the last block
  float phase_ = 0.0f;      // periods into the window
  float end_ = periods_;    // the window closes at this phase
  float count_ = 0.0f;
  float sum_ = 0.0f;
  float predicted_sum_ = 0.0f;
  Glide scale_ = {1.0f, 1.0f, 0.0f};
  Glide rest_ = {0.0f, 0.0f, 0.0f};
};

}  // namespace vornel
