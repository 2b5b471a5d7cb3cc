/*
 * Supplies the paired signals for a single-sideband shift: an all-pass network splits the input
 * into two chains, and a table oscillator renders two waves from one phase. Both keep state
 * between calls, so Init must come first.
 */
#include "fendra/quadrature.h"

#include "dsp/clamp.h"

namespace fendra {

void HilbertTransformer::Init() {
  for (int i = 0; i < kHilbertSections; ++i) sections_[i] = {0.0f, 0.0f, -kHilbertCoefficients[i]};
}

void HilbertTransformer::Process(float x, float* a, float* b) {
  float chain[2] = {x, x};
  for (int i = 0; i < kHilbertSections; ++i) {
    Section& s = sections_[i];
    float& v = chain[i & 1];
    // A first-order all-pass changes phase but not level; writing y back to v feeds the next
    // section of the same parity.
    const float y = s.previous_input + s.coefficient * (v - s.previous_output);
    s.previous_input = v;
    s.previous_output = y;
    v = y;
  }
  *a = chain[0];
  *b = chain[1];
}

void QuadratureOscillator::Init(float sample_rate) {
  sample_period_ = 1.0f / sample_rate;
  phase_ = 0.0f;
  increment_ = 0.0f;
  morph_ = 0.0f;
}

void QuadratureOscillator::Render(float morph, float frequency, float* in_phase, float* quadrature, size_t n) {
  // At most a quarter cycle per sample, so a single addition or subtraction wraps the phase.
  const float target = dsp::Clamp(frequency * sample_period_, -0.25f, 0.25f);
  const float step = 1.0f / static_cast<float>(n);
  const float increment_step = (target - increment_) * step, morph_step = (morph - morph_) * step;
  for (size_t i = 0; i < n; ++i) {
    increment_ += increment_step;
    morph_ += morph_step;
    phase_ += increment_;
    if (phase_ <= 0.0f) {
      phase_ += 1.0f;
    } else if (phase_ >= 1.0f) {
      phase_ -= 1.0f;
    }
    // Staying below 2 keeps pair + 1 within the three pairs: morph 0.75 gives about 1.5, halfway
    // from pair 1 to pair 2.
    const float m = morph_ * 1.9999f;
    const int pair = dsp::TruncClamp(m, 0, 1);
    const float blend = m - static_cast<float>(pair);
    const float position = phase_ * 1024.0f;
    // A phase of 0 wraps to 1, where k stays 1023 and f is 1, reading entry 1024.
    const int k = dsp::TruncClamp(position, 0, 1023);
    const float f = position - static_cast<float>(k);
    const auto& a = kQuadratureWaves[pair];
    const auto& b = kQuadratureWaves[pair + 1];
    const float ia = a[0][k] + f * (a[0][k + 1] - a[0][k]), ib = b[0][k] + f * (b[0][k + 1] - b[0][k]);
    const float qa = a[1][k] + f * (a[1][k + 1] - a[1][k]), qb = b[1][k] + f * (b[1][k + 1] - b[1][k]);
    in_phase[i] = ia + blend * (ib - ia);
    quadrature[i] = qa + blend * (qb - qa);
  }
  increment_ = target;
  morph_ = morph;
}

}  // namespace fendra
