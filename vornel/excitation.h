#pragma once
#include <cstddef>

#include "dsp/random.h"

// What the modal and string engines strike their resonators with.
namespace vornel {

// Sparse random impulses, denser with `amount` (its fourth power), each
// scaled by gain / density so the level holds as they thin out.
inline void Dust(float* e, size_t n, float amount, float gain) {
  const float a2 = amount * amount;
  const float density = a2 * a2 * 0.99995f + 0.00005f;
  const float scale = (4.0f - 3.0f * density) * gain;
  for (size_t k = 0; k < n; ++k) {
    const float u = dsp::Random::NextFloat();
    e[k] = u < density ? scale * u / density : 0.0f;
  }
}

// A two-pole state-variable low-pass (coefficient g, damping r) run over the
// excitation in place; the filtered excitation is also added into aux.
struct ExcitationLowPass {
  float s1 = 0.0f;
  float s2 = 0.0f;

  void Process(float* e, float* aux, size_t n, float g, float r) {
    const float feedback = g + r;
    const float h = 1.0f / (1.0f + g * feedback);
    for (size_t k = 0; k < n; ++k) {
      const float v = h * g * (e[k] - feedback * s1 - s2);
      const float band = v + s1;
      const float low = band * g + s2;
      s2 = low + band * g;
      s1 = band + v;
      e[k] = low;
      aux[k] += low;
    }
  }
};

}  // namespace vornel
