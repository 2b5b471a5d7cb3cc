/*
 * Computes low-pass filter taps: each is a sinc value weighted by a Kaiser window from a power
 * series, and a second pass divides by the sum so that a constant signal keeps its level. n must
 * be at least 2, because the tap spacing divides by n - 1.
 */
#include "core/resamplers.h"

#include <algorithm>
#include <cmath>

namespace talv {
namespace {

constexpr float kPi = 3.1415927f;
constexpr float kInverseI0OfBeta = 0.005931413f;  // 1 / I0(7)

// I0(2y) as 1 + the sum over k = 1..24 of (y^k / k!)^2.
float BesselI0Half(float y) {
  float sum = 1.0f;
  float term = 1.0f;
  for (int k = 1; k <= 24; ++k) {
    term *= y / static_cast<float>(k);
    sum += term * term;
  }
  return sum;
}

}  // namespace

void DesignKaiserSinc(int n, float cutoff, float* h) {
  const float half = static_cast<float>(n - 1) * 0.5f;
  const float step = 2.0f / static_cast<float>(n - 1);
  const float cutoff_pi = cutoff * kPi;
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float b = static_cast<float>(i) - half;
    // The centre tap, which exists only for odd n, would be 0/0; the limit there is the cutoff
    // itself.
    const float sinc = std::fabs(b) < 0.000001f ? cutoff : std::sin(b * cutoff_pi) / (b * kPi);
    const float t = static_cast<float>(i) * step - 1.0f;
    const float x = std::sqrt(std::max(1.0f - t * t, 0.0f));
    // 3.5 is half of beta 7, since the series takes half the Bessel argument.
    h[i] = sinc * BesselI0Half(3.5f * x) * kInverseI0OfBeta;
    sum += h[i];
  }
  const float scale = 1.0f / sum;
  for (int i = 0; i < n; ++i) h[i] *= scale;
}

}  // namespace talv
