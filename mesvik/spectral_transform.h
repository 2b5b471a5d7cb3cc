#pragma once
#include <cstdint>

#include "mesvik/texture_parameters.h"

namespace mesvik {

// Rebuilds each STFT frame's spectrum from a few stored magnitude frames
// (the textures, scanned by POSITION): warp, pitch shift, quantise or
// flatten, advance and randomise the phases. Freeze stops the analysis.
class SpectralTransform {
 public:
  static constexpr int kMaxGroups = 7;
  static constexpr int kMaxBins = 4096 / 2 - 16;

  // `memory` holds `groups` (2..7) groups of N/2 - 16 floats.
  void Init(float* memory, int frame_size, int groups);
  // `in` is the forward transform's output and is left overwritten; `out`
  // receives the spectrum for the inverse transform.
  void Process(const TextureParameters& p, float* in, float* out);

  int textures() const { return textures_; }

 private:
  void ToPolar(float* s);
  void UpdateTextures(float position, float refresh, const float* magnitudes);
  void WarpMagnitudes(float curve, const float* source, float* destination);
  void ShapeMagnitudes(float texture, float* m);
  void TextureSpan(float position, int* i0, int* i1, float* f) const;

  int frame_size_ = 0;
  int textures_ = 0;
  int bins_ = 0;
  float* groups_[kMaxGroups] = {};
  uint16_t* phase_ = nullptr;
  uint16_t* phase_difference_ = nullptr;
  int32_t output_phase_[kMaxBins] = {};
  // The last analysed phases: each difference is measured against these, not
  // against the phases already advanced for the next frame.
  uint16_t measured_phase_[kMaxBins] = {};
};

}  // namespace mesvik
