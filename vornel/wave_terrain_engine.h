#pragma once

#include "vornel/engine.h"
#include "vornel/period_mean.h"

namespace vornel {

// WAVE TERRAIN: a circular orbit scanned over a height field; five formula
// terrains and three made of the stored waves.
class WaveTerrainEngine final : public Engine {
 public:
  void Init(ScratchAllocator* allocator) override;
  void Reset() override;
  void Render(const EngineControls& controls, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

  // Height of terrain k (0..7) at x, y in -1..1.
  static float Terrain(int k, float x, float y);

 private:
  float x_ = 1.0f;
  float y_ = 0.0f;
  float rotation_ = 0.0f;
  float radius_ = 0.0f;
  float offset_ = 0.0f;
  float terrain_ = 0.0f;
  float* orbit_ = nullptr;  // 2 * kMaxBlockSize x values, then as many y values

  // Where OUT and AUX stand for an orbit of a radius, offset and terrain
  // index, read at points around it.
  struct Middle {
    float at[3];
    float out, aux;
  };
  static Middle Read(const float (&at)[3]);
  void Predict(const float (&at)[3]);
  Middle read_ = {{-1.0f, 0.0f, 0.0f}, 0.0f, 0.0f};  // no radius: none read yet
  // The line through the last two reads: the way from the one before to
  // read_ (0 after a jump), 1 / its length squared and what the middles
  // rose along it.
  float way_[3] = {};
  float per_way_ = 0.0f;
  float rise_[2] = {};
  float reach_ = 0.0f;  // read again once the orbit has gone this far
  float last_at_[3] = {-1.0f, 0.0f, 0.0f};  // the orbit of the last block
  float predicted_[2] = {};
  // The orbit goes round once a period.
  PeriodMean out_mean_{1.0f, false};
  PeriodMean aux_mean_{1.0f, false};
};

}  // namespace vornel
