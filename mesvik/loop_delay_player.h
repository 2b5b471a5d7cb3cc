#pragma once
#include "dsp/frames.h"
#include "mesvik/record_buffer.h"
#include "mesvik/texture_parameters.h"

namespace mesvik {

// LOOP DELAY: a smoothed delay line while live, a crossfading loop of the
// recording while frozen.
class LoopDelayPlayer {
 public:
  void Init();
  template <class Sample>
  void Play(const Recording<Sample>& rec, const TextureParameters& p, dsp::FloatFrame* out,
            int count);

 private:
  float loop_phase_ = 0.0f;
  float smoothed_delay_ = 0.0f;
  float loop_start_ = 0.0f;
  float loop_duration_ = 0.0f;
  float tail_start_ = 0.0f;
  float crossfade_length_ = 1.0f;
  float previous_phase_ = 0.0f;
};

}  // namespace mesvik
