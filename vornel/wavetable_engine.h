#pragma once
#include <cstdint>

#include "vornel/engine.h"

namespace vornel {

// WAVETABLE: an 8 x 8 x 8 cube of waves over four banks, read band-limited by
// differentiating integrated waves.
class WavetableEngine final : public Engine {
 public:
  void Init(ScratchAllocator* allocator) override;
  void LoadData(const uint8_t* data) override;
  void Reset() override;
  void Render(const EngineControls& controls, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

 private:
  static constexpr int kCells = 7;  // cells per axis between 8 waves

  float phase_ = 0.0f;
  float x_ = 0.0f, y_ = 0.0f, z_ = 0.0f;
  float lag_x_ = 0.0f, lag_y_ = 0.0f, lag_z_ = 0.0f;
  float ramp_x_ = 0.0f, ramp_y_ = 0.0f, ramp_z_ = 0.0f;
  float ramp_frequency_ = 0.0011488889f;
  float previous_value_ = 0.0f;
  float previous_output_ = 0.0f;
  // The differentiator restarts from the first value read after an entry:
  // what it kept is from another time and would click.
  bool restart_ = true;
  const int16_t** waves_ = nullptr;  // 4 banks x 64, wave x + 8 y + 64 bank
};

}  // namespace vornel
