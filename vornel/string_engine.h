#pragma once
#include <cstddef>
#include <cstdint>

#include "dsp/svf.h"
#include "vornel/engine.h"
#include "vornel/excitation.h"

namespace vornel {

inline constexpr int kStringLineSize = 1024;
inline constexpr int kStringAllPassSize = 256;

// A waveguide string with a damping low-pass, and either a bridge
// nonlinearity or a dispersion all-pass inside its loop.
class InharmonicString {
 public:
  void Init(ScratchAllocator* allocator);
  void Reset();
  // amount <= 0: the bridge nonlinearity with strength -amount; > 0: dispersion.
  void Process(const float* excitation, float* out, size_t n, float f0, float amount, float brightness,
               float damping);

 private:
  template <bool kDispersion>
  void Run(const float* excitation, float* out, size_t n, float f0, float amount, float brightness, float damping);
  float ReadHermite(float delay) const;
  float ReadLinear(float delay) const;

  int write_ = 0;
  float* line_ = nullptr;
  int all_pass_write_ = 0;
  float* all_pass_ = nullptr;
  dsp::Svf<> damping_filter_;
  float dc_x_ = 0.0f, dc_y_ = 0.0f;
  float loop_delay_ = 100.0f;
  float noise_ = 0.0f;
  float bridge_ = 0.0f;
  float phase_ = 0.0f;
  float last_ = 0.0f, previous_ = 0.0f;
};

// One plucked voice: a noise burst (or dust while free-running) through a
// low-pass into its string.
class InharmonicStringVoice {
 public:
  void Init(ScratchAllocator* allocator) { string_.Init(allocator); }
  void Reset();
  void Render(bool sustain, bool strike, float* excitation, float* out, float* aux, size_t n, float accent,
              float f0, float structure, float brightness, float morph);

 private:
  dsp::Svf<> excitation_filter_{0.03142751f, 0.01f};
  uint64_t burst_left_ = 0;
  InharmonicString string_;
};

// INHARM STRING: three string voices struck in rotation.
class StringEngine : public Engine {
 public:
  void Init(ScratchAllocator* allocator) override;
  void Reset() override;
  void Render(const EngineControls& controls, float* out, float* aux, size_t size, bool*) override;

 private:
  static constexpr int kVoices = 3;
  static constexpr int kHistory = 16;

  float* excitation_ = nullptr;
  InharmonicStringVoice voices_[kVoices];
  float frequency_[kVoices] = {0.01f, 0.01f, 0.01f};
  int active_ = 2;
  float* history_ = nullptr;
  int history_write_ = 0;
};

}  // namespace vornel
