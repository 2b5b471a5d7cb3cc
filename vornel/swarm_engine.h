#pragma once

#include "vornel/engine.h"

namespace vornel {

// One of the swarm's eight voices: a saw (OUT) and a sine (AUX) drifting in
// pitch, in grains or continuous. Lives in scratch memory, 64 bytes.
struct SwarmMember {
  void Reset(int index);
  void Render(bool triggered, bool sync, float* out, float* aux, size_t n, float frequency, float rate,
              float spread, float size);

  float spread_factor;
  float drift_value;
  float drift_step;
  float burst_phase;
  float rate_multiplier;
  float envelope;
  float previous_size;
  float envelope_decay;
  float saw_phase;
  float saw_current;
  float saw_frequency;
  float saw_amplitude;
  float sine_x;
  float sine_y;
  float sine_coefficient;
  float sine_amplitude;

 private:
  void RandomUpdate(bool triggered, float multiplier);
};

// SWARM: eight drifting, enveloped saws (OUT) with matching sines (AUX).
class SwarmEngine final : public Engine {
 public:
  void Init(ScratchAllocator* allocator) override;
  void Reset() override;
  void Render(const EngineControls& controls, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

 private:
  static constexpr int kMembers = 8;

  SwarmMember* members_ = nullptr;
};

}  // namespace vornel
