#pragma once
#include <cstdint>

#include "dsp/frames.h"
#include "mesvik/record_buffer.h"
#include "mesvik/texture_parameters.h"

namespace mesvik {

struct Grain {
  int start = 0;
  int size = 0;
  uint32_t phase = 0;      // 16.16 samples from start
  uint32_t increment = 0;  // 16.16
  int pre_delay = 0;
  float window_warp = 0.0f;
  float trapezoid_slope = 0.0f;
  float envelope_phase = 2.0f;  // 0..2; 2 is over
  float envelope_increment = 0.0f;
  float gain_left = 0.0f;
  float gain_right = 0.0f;
  bool active = false;
  int quality = 2;  // 2: Hermite read, windowed; 1: linear read, triangle

  template <class Sample>
  void OverlapAdd(const Recording<Sample>& rec, dsp::FloatFrame* out, float* envelope, int count);
};

// GRANULAR: schedules grains from the recording at random or at regular
// intervals and overlap-adds them, normalised by how many overlap.
class GrainPlayer {
 public:
  static constexpr int kMaxGrains = 64;
  static constexpr int kMaxBlock = 32;

  void Init(int channels, int max_grains);
  template <class Sample>
  void Play(const Recording<Sample>& rec, const TextureParameters& p, dsp::FloatFrame* out,
            int count);

  int active_grains() const { return max_grains_ - free_count_; }

 private:
  void ScheduleGrain(Grain& g, const TextureParameters& p, int pre_delay, int buffer_size,
                     int write_position, int quality);

  int max_grains_ = 0;
  int quality_threshold_ = 0;
  int channels_ = 2;
  float smoothed_count_ = 0.0f;
  float output_gain_ = 1.0f;
  float size_hint_ = 1024.0f;
  float since_last_ = 0.0f;
  int free_count_ = 0;
  Grain grains_[kMaxGrains];
  int free_[kMaxGrains] = {};
  float envelope_[kMaxBlock] = {};
};

}  // namespace mesvik
