#pragma once
#include <string>

#include "core/engine.h"

namespace talv {

// Six-partial harmonic oscillator: a fundamental plus five partials at
// selectable ratios, each a band-limited oscillator of one of six waves, with
// an optional pluck that lets the partials die away after each note.
class ZebrunEngine final : public Engine {
 public:
  static constexpr int kOscillatorCount = 6;
  static constexpr int kMaxFrames = 24;
  static constexpr int kParamCount = 14;

  enum Param : int {
    kRatio2 = 0,  // ratios of partials 2..6 at 0..4
    kLevel2 = 5,  // levels of partials 2..6 at 5..9
    kFundamentalWave = 10,
    kPartialWave = 11,
    kTune = 12,
    kPluck = 13,
  };

  struct Oscillator {
    float phase = 0.0f;
    // The previous step's sample in 0..1, emitted one step late so that an
    // edge found on this step can still correct it.
    float pending = 0.0f;
    // Pulse: phase at or above the width. Triangle: phase below one half.
    bool high = false;
    float frequency = 0.0f;  // cycles per sample reached at the end of the last call
    float width = 0.0f;      // pulse width reached at the end of the last call
  };

  // One oscillator for frames (1..kMaxFrames) samples into out, in -1..1.
  // Frequency and width ramp from the oscillator's stored values; sine and
  // saw ignore the width argument and the triangle keeps the stored width.
  using WaveRenderer = void (*)(Oscillator& osc, float frequency, float width, int frames,
                                float* out);
  static void RenderSine(Oscillator& osc, float frequency, float width, int frames, float* out);
  static void RenderTriangle(Oscillator& osc, float frequency, float width, int frames,
                             float* out);
  static void RenderPulse(Oscillator& osc, float frequency, float width, int frames, float* out);
  static void RenderSaw(Oscillator& osc, float frequency, float width, int frames, float* out);

  // Frequency ratio of a partial for a RATIO value.
  static float PartialRatio(float x);

  const char* DisplayName() const override { return "ZEBRUN"; }
  const char* Subtitle() const override { return "HARMONIC OSCILLATOR"; }
  const char* Description() const override {
    return "SIX-PARTIAL HARMONIC OSCILLATOR,\nTHE SEGMENT GENERATOR EASTER EGG";
  }
  std::pair<uint32_t, const char*> ColourAndTag() const override { return {0x9CFF57, "zebrun"}; }
  int ParamCount() const override { return kParamCount; }
  const ParamDescriptor* ParamTable() const override;
  int Hint() const override { return 5; }
  void Init() override;
  void NoteOn(int note, float velocity) override;
  void NoteOff() override {}
  void Render(const float* params, float* out_left, float* out_right, int frames,
              float pitch) override;
  bool DefaultAmpEnvelope() const override { return true; }
  std::string ModelText(const float* params) const override;

  Oscillator oscillators[kOscillatorCount] = {};
  float levels[kOscillatorCount] = {};  // smoothed partial levels
  float gains[kOscillatorCount] = {};   // gain reached at the end of the last call
  float plucks[kOscillatorCount] = {};  // pluck envelopes, 1 = full

 private:
  void RenderSlice(const float* params, float* out_left, float* out_right, int frames,
                   float pitch);
};

}  // namespace talv
