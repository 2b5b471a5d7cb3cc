#pragma once
#include <cstddef>
#include <cstdint>

#include "dsp/gate_flags.h"
#include "dsp/svf.h"

namespace durnig {

// One of the object's three exciters (bow, blow, strike). The owner writes
// model, parameter, timbre and variation before each block.
class Exciter {
 public:
  enum Model : int {
    kNoiseSample,     // looped breath recording (blow)
    kStrikeSample,    // the nine hits, crossfaded by parameter
    kImpulse,
    kDelayedImpulse,  // a small pre-impulse, then the impulse
    kBounces,         // impulses getting closer while the gate is held
    kSignNoise,       // random-sign noise (bow)
    kModelCount
  };

  void Init();
  // Overwrites count samples of out.
  void Process(dsp::GateFlags flags, float* out, size_t count);
  // What the voice takes off the resonator's damping after this block.
  float damping() const { return damping_out_; }

  int model = kImpulse;
  float parameter = 0.0f;
  float timbre = 0.0f;
  float variation = 0.0f;

 private:
  void ProcessNoiseSample(float* out, size_t count);
  void ProcessStrikeSample(dsp::GateFlags flags, float* out, size_t count);
  void ProcessImpulse(dsp::GateFlags flags, float* out, size_t count);
  void ProcessDelayedImpulse(dsp::GateFlags flags, float* out, size_t count);
  void ProcessBounces(dsp::GateFlags flags, float* out, size_t count);
  void ProcessSignNoise(dsp::GateFlags flags, float* out, size_t count);
  void LowPass(float* out, size_t count);
  void ReleaseDamping(dsp::GateFlags flags);

  dsp::Svf<> filter_;
  float level_ = 0.0f;
  float damping_state_ = 0.0f;
  float damping_out_ = 0.0f;
  uint32_t phase_ = 0;
  int32_t countdown_ = 0;
  float bounce_amplitude_ = 0.0f;
  float interval_ = 0.0f;
};

}  // namespace durnig
