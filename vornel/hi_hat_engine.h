#pragma once
#include <cstddef>
#include <cstdint>

#include "dsp/svf.h"
#include "vornel/drum_parts.h"
#include "vornel/engine.h"

namespace vornel {

// Six square waves at inharmonic ratios.
class MetalSquares {
 public:
  void Render(float* out, size_t n, float frequency);

 private:
  uint32_t phase_[6] = {};
};

// Three ring-modulated pairs of band-limited square and saw oscillators.
class MetalRingMod {
 public:
  void Render(float* out, float* row1, float* row2, size_t n, float frequency);

  struct Oscillator {
    float phase = 0.0f;
    float next = 0.0f;
    float frequency = 0.001f;
    bool high = false;
  };

 private:
  Oscillator square_[3];
  Oscillator saw_[3];
};

// A metallic source through a band-pass, clocked noise, a VCA and a
// high-pass. The analog form shapes the VCA; the synthetic one decays in
// two stages.
template <bool kSynthetic>
class HatVoice {
 public:
  void Render(bool free, bool sync, float* out, size_t n, float accent, float f, float tone, float decay,
              float noisiness, float* row1, float* row2);

 private:
  float envelope_ = 0.0f;
  float noise_phase_ = 0.0f;
  float held_noise_ = 0.0f;
  float level_ = 0.0f;
  MetalSquares squares_;
  MetalRingMod ring_mod_;
  dsp::Svf<> band_pass_;
  dsp::Svf<> high_pass_;
};
using AnalogHatVoice = HatVoice<false>;
using SyntheticHatVoice = HatVoice<true>;

// ANALOG HAT: six squares on OUT, ring-modulated pairs on AUX.
class HiHatEngine : public Engine {
 public:
  void Init(ScratchAllocator* allocator) override;
  void Render(const EngineControls& controls, float* out, float* aux, size_t size, bool*) override;

 private:
  AnalogHatVoice analog_;
  SyntheticHatVoice synthetic_;
  float* row1_ = nullptr;
  float* row2_ = nullptr;
};

}  // namespace vornel
