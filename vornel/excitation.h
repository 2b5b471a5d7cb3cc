#pragma once
#include <cstddef>

#include "dsp/random.h"
#include "dsp/svf.h"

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

// Low-passes the excitation in place and adds the result into aux.
inline void LowPassExcitation(dsp::Svf<>& filter, float* e, float* aux, size_t n) {
  for (size_t k = 0; k < n; ++k) {
    e[k] = filter.Process(e[k]).lp;
    aux[k] += e[k];
  }
}

}  // namespace vornel
