#pragma once
#include <cstdint>

#include "dsp/svf.h"
#include "vornel/engine.h"

namespace vornel {

// A random impulse source ringing its own band-pass resonator, retuned at
// random around the note on each burst.
class ParticleVoice {
 public:
  // Adds the resonator into out and the raw impulses into aux.
  void Render(bool sync, float* out, float* aux, size_t n, float density, float gain, float frequency,
              float spread, float q);

 private:
  float gain_ = 0.0f;
  dsp::Svf<> resonator_;
};

// A small diffusing reverb in 16-bit memory: four all-passes into a
// modulated loop.
class DiffusionReverb {
 public:
  static constexpr int kSize = 8192;

  void Init(int16_t* memory) { memory_ = memory; }
  void Reset();
  void Process(float* in_out, size_t n, float amount, float time);

 private:
  float Read(int offset) const;
  float ReadInterpolated(int offset, float delay) const;
  void Write(int offset, float value);

  int32_t write_ = 0;
  int16_t* memory_ = nullptr;
  float lfo_previous_ = 0.49999967f;
  float lfo_value_ = 0.5f;
  float lfo_coefficient_ = 1.9999987f;
  float lowpass_ = 0.0f;
};

// PARTICLES: random impulses through six resonators, low-passed and diffused
// (OUT); the raw impulses (AUX).
class ParticleEngine final : public Engine {
 public:
  void Init(ScratchAllocator* allocator) override;
  void Reset() override;
  void Render(const EngineControls& controls, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

 private:
  static constexpr int kVoices = 6;

  ParticleVoice voices_[kVoices];
  DiffusionReverb reverb_;
  dsp::Svf<> lowpass_;
};

}  // namespace vornel
