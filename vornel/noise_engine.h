#pragma once

#include "vornel/engine.h"
#include "dsp/svf.h"

namespace vornel {

// Sample-and-hold noise clocked at a frequency, its steps band-limited; white
// noise once the clock passes half the rate.
class SteppedNoise {
 public:
  void Render(bool sync, float* out, size_t n, float frequency);

 private:
  float phase_ = 0.0f;
  float held_ = 0.0f;
  float current_ = 0.0f;
  float frequency_ = 0.001f;
};

// FILT NOISE: clocked noise through a resonant filter morphing from low-pass
// to band-pass to high-pass (OUT); two band-passes, at the note and at a
// second frequency (AUX).
class NoiseEngine final : public Engine {
 public:
  void Init(ScratchAllocator* allocator) override;
  void Render(const EngineControls& controls, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

 private:
  SteppedNoise first_noise_;
  SteppedNoise second_noise_;
  // At the note: channel 0 filters OUT, channel 1 is AUX's first band-pass.
  dsp::Svf<2> note_filters_;
  dsp::Svf<> second_filter_;  // AUX's band-pass at the second frequency
  float f0_ = 0.0f;
  float f1_ = 0.0f;
  float q_ = 0.0f;
  float harmonics_ = 0.0f;
  float* second_row_ = nullptr;  // kMaxBlockSize floats
};

}  // namespace vornel
