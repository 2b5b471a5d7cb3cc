/*
 * Feeds a counted burst of noise into a feedback comb and low-passes the result; a new pluck
 * restarts the count but lets the comb ring on.
 */
#include "kalvo/plucker.h"

#include "dsp/clamp.h"
#include "dsp/random.h"
#include "dsp/tan_pi.h"

namespace kalvo {

void Plucker::Clear() { *this = Plucker{}; }

void Plucker::Pluck(float length, float feedback, float cutoff) {
  burst_ = dsp::TruncClamp(length, 0, 1 << 20);
  // Halved below 255 so that both taps stay inside the ring: 1000 becomes 250, while the burst
  // still lasts 1000 samples.
  float delay = dsp::Clamp(length, 0.0f, 1.0e6f);
  while (delay >= static_cast<float>(kCombSize - 1)) delay *= 0.5f;
  delay_ = delay;
  feedback_ = feedback;
  low_pass_.Set(dsp::TanPi3(cutoff), 1.0f);
}

void Plucker::Process(float* out, size_t n) {
  const int t = static_cast<int>(delay_);
  const float fraction = delay_ - static_cast<float>(t);
  for (size_t i = 0; i < n; ++i) {
    float noise = 0.0f;
    if (burst_ > 0) {
      noise = dsp::Random::NextBipolar();
      --burst_;
    }
    // The write position moves down, so older samples lie above it.
    const float a = comb_[(write_ + t) & (kCombSize - 1)];
    const float b = comb_[(write_ + t + 1) & (kCombSize - 1)];
    const float y = feedback_ * (a + fraction * (b - a)) + noise;
    comb_[write_] = y;
    write_ = (write_ - 1) & (kCombSize - 1);
    out[i] = low_pass_.Process(y).lp;
  }
}

}  // namespace kalvo
