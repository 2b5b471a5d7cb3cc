#pragma once

namespace durnig {

// Two-integrator state-variable filter in trapezoidal form: g = tan(pi f),
// r the damping, h = 1 / (1 + g (g + r)).
struct Svf {
  struct Outputs {
    float low;
    float band;
    float high;
  };

  void Tune(float gain, float damping) {
    g = gain;
    r = damping;
    h = 1.0f / (1.0f + g * (g + r));
  }
  Outputs Tick(float x) {
    const float hp = (x - (g + r) * s1 - s2) * h;
    const float bp = g * hp + s1;
    s1 = g * hp + bp;
    const float lp = g * bp + s2;
    s2 = g * bp + lp;
    return {lp, bp, hp};
  }

  float g = 0.0f;
  float r = 0.0f;
  float h = 0.0f;
  float s1 = 0.0f;
  float s2 = 0.0f;
};

}  // namespace durnig
