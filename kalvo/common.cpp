/*
 * Scales two channels by one shared gain, taken from a peak follower, and saturates them.
 */
#include "kalvo/common.h"

#include "dsp/saturate.h"

namespace kalvo {

void Limiter::Process(float gain, float* out, float* aux, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const float a = out[i] * gain;
    const float b = aux[i] * gain;
    const float abs_a = a > 0.0f ? a : -a;
    const float abs_b = b > 0.0f ? b : -b;
    const float abs_d = b - a > 0.0f ? b - a : a - b;
    float peak = abs_a > abs_b ? abs_a : abs_b;
    peak = peak > abs_d ? peak : abs_d;
    // Falls 2500 times more slowly than it rises, so the gain drops quickly on a peak and recovers
    // gradually.
    level += (peak - level) * (peak > level ? 0.05f : 0.00002f);
    const float k = level > 1.0f ? 0.8f / level : 0.8f;
    out[i] = dsp::RationalSaturate(k * a);
    aux[i] = dsp::RationalSaturate(k * b);
  }
}

}  // namespace kalvo
