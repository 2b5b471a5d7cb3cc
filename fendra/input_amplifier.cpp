/*
 * Follows the input's power to gate it, then applies a drive gain and a matching make-up gain,
 * both gliding across the block from where the last one ended.
 */
#include "fendra/input_amplifier.h"

#include "dsp/saturate.h"

namespace fendra {

void InputAmplifier::Process(float drive, float saturation, const dsp::ShortFrame* in, float* out, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const float x = static_cast<float>(in[i].r) * (1.0f / 32768.0f);
    const float x2 = x * x;
    // Rises a thousand times faster than it falls, so onsets open the gate quickly and tails
    // survive.
    power_ += (x2 - power_) * (x2 > power_ ? 0.1f : 0.0001f);
    const float gate = power_ > 0.0001f ? 1.0f : 10000.0f * power_;
    out[i] = gate * x;
  }
  const float d = drive;
  const float d2 = d * d;
  const float g = 0.5f * d - 0.5f * d * d2 + 24.0f * d * d2 * d2 * d2;
  const float pre = 0.33f + (2.0f - d) * d * (g - 0.33f);
  // A full-scale input comes out of the saturator at full scale whatever the drive.
  const float post = 1.0f / dsp::RationalClip(pre);
  const float step = 1.0f / static_cast<float>(n);
  const float pre_step = (pre - pre_gain_) * step, post_step = (post - post_gain_) * step;
  for (size_t i = 0; i < n; ++i) {
    pre_gain_ += pre_step;
    post_gain_ += post_step;
    const float y = pre_gain_ * out[i];
    out[i] = y + saturation * (post_gain_ * dsp::RationalClip(y) - y);
  }
  // Storing the exact targets drops the rounding error of the summed steps.
  pre_gain_ = pre;
  post_gain_ = post;
}

}  // namespace fendra
