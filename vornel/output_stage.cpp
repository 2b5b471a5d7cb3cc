#include "vornel/output_stage.h"

#include <cmath>

#include "dsp/float_to_short.h"
#include "dsp/tan_pi.h"

namespace vornel {
namespace {

// trunc(y) + 1 within int16, defined for every float.
int16_t Clip(float y) { return dsp::FloatToShort(y, 1.0f, 1); }

}  // namespace

void OutputStage::Process(bool bypass_gate, float* in, int16_t* out, size_t size, size_t stride,
                          float gain, float gate_gain, float gate_frequency, float gate_hf) {
  if (gain < 0.0f) {
    const float g = -gain;
    for (size_t i = 0; i < size; ++i) {
      const float s = in[i] * g;
      const float e = std::fabs(s) - limiter_level_;
      limiter_level_ += (e > 0.0f ? 0.05f : 0.00002f) * e;
      in[i] = limiter_level_ > 1.0f ? 0.8f * s / limiter_level_ : 0.8f * s;
    }
    gain = 1.0f;
  }
  const float k = -kFullScale * gain;
  if (bypass_gate) {
    for (size_t i = 0; i < size; ++i) out[i * stride] = Clip(k * in[i]);
    return;
  }
  gate_.Set(dsp::TanPi3(gate_frequency), 2.5f);
  // Only the gate's gain ramps: the scale k belongs to the engine, and a model
  // change must not play the new engine's first block at the old one's gain.
  const float increment = (gate_gain - ramped_gain_) / static_cast<float>(size);
  for (size_t i = 0; i < size; ++i) {
    ramped_gain_ += increment;
    const float x = in[i] * k * ramped_gain_;
    const float low = gate_.Process(x).lp;
    out[i * stride] = Clip(low + gate_hf * (x - low));
  }
}

}  // namespace vornel
