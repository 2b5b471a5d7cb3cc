#pragma once
#include <string>

#include "core/table_engine.h"
#include "core/zebrun_oscillator.h"

namespace talv {

// Six-partial harmonic oscillator: a fundamental plus five partials at
// selectable ratios, each a band-limited oscillator of one of six waves, with
// an optional pluck that lets the partials die away after each note.
class ZebrunEngine final : public TableEngine {
 public:
  static constexpr int kOscillatorCount = 6;
  static constexpr int kMaxFrames = 24;

  enum Param : int {
    kRatio2 = 0,  // ratios of partials 2..6 at 0..4
    kLevel2 = 5,  // levels of partials 2..6 at 5..9
    kFundamentalWave = 10,
    kPartialWave = 11,
    kTune = 12,
    kPluck = 13,
    kParamCount = 14,
  };

  // Frequency ratio of a partial for a RATIO value.
  static float PartialRatio(float x);

  ZebrunEngine() : TableEngine(kZebrunInfo) {}
  int Hint() const override { return 5; }
  void Init() override;
  void NoteOn(int note, float velocity) override;
  void NoteOff() override {}
  void Render(const float* params, float* out_left, float* out_right, int frames,
              float pitch) override;
  std::string ModelText(const float* params) const override;

  ZebrunOscillator oscillators[kOscillatorCount] = {};
  float levels[kOscillatorCount] = {};  // smoothed partial levels
  float gains[kOscillatorCount] = {};   // gain reached at the end of the last call
  float plucks[kOscillatorCount] = {};  // pluck envelopes, 1 = full

 private:
  void RenderSlice(const float* params, float* out_left, float* out_right, int frames,
                   float pitch);
};

}  // namespace talv
