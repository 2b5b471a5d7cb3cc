#pragma once

namespace vornel {

// One state-variable filter section: g the tuned coefficient, k the damping
// (1/Q), h = 1/(1 + g (g + k)).
struct SvfSection {
  struct Outputs {
    float lp, bp, hp;
  };

  static float Normalisation(float g, float k) { return 1.0f / (1.0f + g * (g + k)); }

  Outputs Process(float x, float g, float k, float h) {
    const float hp = (x - s1 * (g + k) - s2) * h;
    const float bp = g * hp + s1;
    s1 = bp + g * hp;
    const float lp = g * bp + s2;
    s2 = lp + g * bp;
    return {lp, bp, hp};
  }

  float s1 = 0.0f;
  float s2 = 0.0f;
};

}  // namespace vornel
