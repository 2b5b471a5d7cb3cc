#pragma once
#include <cstdint>

#include "mesvik/texture_parameters.h"

namespace mesvik {

// Rebuilds each STFT frame's spectrum from a few stored magnitude frames
// (the textures, scanned by POSITION): warp, pitch shift, quantise or
// flatten, advance and randomise the phases. Freeze stops the analysis.
//
// A frame is either processed whole (Process) or in stages spread over
// several calls: Begin, then every stage's items in order, a range at a
// time (RunStage). Begin takes the parameters and, from the thread's
// generator, every random word the frame will use, so that the frame
// draws exactly what it would have drawn processed whole at that moment.
class SpectralTransform {
 public:
  static constexpr int kMaxGroups = 7;
  static constexpr int kMaxBins = 4096 / 2 - 16;
  static constexpr int kStages = 11;

  // `memory` holds `groups` (2..7) groups of N/2 - 16 floats.
  void Init(float* memory, int frame_size, int groups);
  // `in` is the forward transform's output and is left overwritten; `out`
  // receives the spectrum for the inverse transform.
  void Process(const TextureParameters& p, float* in, float* out);

  void Begin(const TextureParameters& p, float* in, float* out);
  // Items of a stage of the frame begun last.
  int StageItems(int stage) const;
  // Rough time of one item of a stage.
  static int StageCost(int stage);
  void RunStage(int stage, int begin, int end);

  int textures() const { return textures_; }

 private:
  enum class Shape { kNone, kQuantise, kFlatten };

  void ToPolar(int begin, int end);
  void UpdateTextures(int begin, int end);
  void ReadTexture(int begin, int end);
  void WarpMagnitudes(int begin, int end);
  void ShiftPitch(int begin, int end);
  void ShapeMagnitudes(int begin, int end);
  void ReturnToRectangular(int begin, int end);
  void TextureSpan(float position, int* i0, int* i1, float* f) const;
  uint32_t NextWord();

  int frame_size_ = 0;
  int textures_ = 0;
  int bins_ = 0;
  float* groups_[kMaxGroups] = {};
  uint16_t* phase_ = nullptr;
  uint16_t* phase_difference_ = nullptr;
  // The last analysed phases: each difference is measured against these, not
  // against the phases already advanced for the next frame.
  uint16_t measured_phase_[kMaxBins] = {};

  // The frame in progress: its buffers and what its parameters give.
  float* in_ = nullptr;
  float* out_ = nullptr;
  bool analyse_ = false;
  float ratio_ = 1.0f;
  int read_a_ = 0;
  int read_b_ = 0;
  float read_fraction_ = 0.0f;
  float weight_b_ = 0.0f;
  float refresh_ = 0.0f;
  float warp_[4] = {};
  float warp_x_ = 0.0f;
  float shift_position_ = 1.0f;
  Shape shape_ = Shape::kNone;
  float texture_ = 0.0f;
  float peak_ = 0.0f;
  int32_t noise_gain_ = 0;
  uint32_t next_word_ = 0;  // the frame's next random word
};

}  // namespace mesvik
