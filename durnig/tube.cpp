/*
 * Runs a feedback loop through a delay line: the returning wave meets breath taken from the
 * buffer, is bent by a quadratic, goes back at half level and is smoothed into that same buffer.
 * State carries over between calls.
 */
#include "durnig/tube.h"

#include "dsp/clamp.h"

namespace durnig {

void Tube::Process(float* buffer, size_t count, float frequency, float envelope, float damping,
                   float timbre, float gain) {
  // A period of 2500 samples exceeds the line's 2048 and is halved to 1250, sounding an octave up.
  float delay = 1.0f / frequency;
  while (delay >= static_cast<float>(kDelaySize)) delay *= 0.5f;
  const int whole = static_cast<int>(delay);
  const float fraction = delay - static_cast<float>(whole);
  float coefficient = frequency * (1.0f + 256.0f * timbre * timbre);
  coefficient = coefficient < 0.995f ? coefficient : 0.995f;
  envelope = envelope < 1.0f ? envelope : 1.0f;
  const float k = 3.6f - 1.8f * damping;
  for (size_t i = 0; i < count; ++i) {
    const float breath = buffer[i] * k + 0.8f;
    // position_ runs downwards, so higher indices are older; a whole delay of 2047 also reads the
    // slot about to be overwritten.
    const float a = line_[(position_ + whole) & (kDelaySize - 1)];
    const float b = line_[(position_ + whole + 1) & (kDelaySize - 1)];
    const float in = a + (b - a) * fraction;
    const float p = -0.95f * (in * envelope + previous_in_) - breath;
    const float out = dsp::Clamp(p * (0.8f - 0.2f * p) + breath, -5.0f, 5.0f);
    line_[position_] = 0.5f * out;
    position_ = (position_ - 1) & (kDelaySize - 1);
    lp_ += coefficient * (out - lp_);
    buffer[i] += gain * envelope * lp_;
    previous_in_ = in;
  }
}

}  // namespace durnig
