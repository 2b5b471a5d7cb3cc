#include "kalvo/modal_resonator.h"

#include <algorithm>

#include "kalvo/common.h"
#include "kalvo/tables.h"

namespace kalvo {
namespace {

constexpr float kHighestMode = 0.49f;  // cycles per sample

}  // namespace

void ModalResonator::Init() {
  resolution = kMaxModes;
  frequency = 220.0f / kSampleRate;
  structure = 0.25f;
  brightness = 0.5f;
  position = 0.999f;
  previous_position_ = 0.0f;
  damping = 0.3f;
  for (Mode& m : modes_) m = {0.0314275f, 0.01f, 0.9987f, 0.0f, 0.0f};
}

int ModalResonator::ComputeFilters() {
  const int modes = std::min(resolution, kMaxModes);
  if (modes < 1) return 0;
  const float s = structure;
  const float q_base = 500.0f * CurveAt(kFourDecades, damping);
  float stiffness = CurveAt(kStiffness, s);
  const float loss = 0.1f * s * (2.0f - s);
  const float one_minus_s2 = (1.0f - s) * (1.0f - s);
  const float one_minus_s8 = one_minus_s2 * one_minus_s2 * one_minus_s2 * one_minus_s2;
  const float o = brightness * (1.0f - 0.2f * one_minus_s8);
  const float t = 0.15f + 0.85f * (2.0f - o) * o;

  float harmonic = 1.0f;
  float q = q_base;
  float a = t + (1.0f - t) * loss;
  int count = 0;
  for (int m = 0; m < modes; ++m) {
    float x = frequency * static_cast<float>(m + 1) * harmonic;
    if (x < kHighestMode)
      count = m + 1;
    else
      x = kHighestMode;
    const float x2 = x * x;
    Mode& mode = modes_[m];
    mode.g = x * (3.14159265f + 10.108047f * x2 + 55.787388f * x2 * x2);
    mode.r = 1.0f / (1.0f + q * x);
    mode.h = 1.0f / (1.0f + mode.g * (mode.g + mode.r));
    harmonic += stiffness;
    stiffness *= stiffness >= 0.0f ? 0.98f : 0.93f;
    q *= a;
    a += (1.0f - a) * loss;
  }
  return count;
}

void ModalResonator::Process(const float* in, float* out, float* aux, size_t n) {
  const int count = ComputeFilters();
  const int rendered = std::min(2 * ((count + 1) / 2), kMaxModes);
  const float position_step = n > 0 ? (position - previous_position_) / static_cast<float>(n) : 0.0f;

  for (size_t done = 0; done < n; done += kMaxBlock) {
    const size_t block = std::min<size_t>(kMaxBlock, n - done);
    float x[kMaxBlock];
    float c[kMaxBlock];
    for (size_t i = 0; i < block; ++i) {
      x[i] = in[done + i] * 0.125f;
      previous_position_ += position_step;
      // About 2 cos(2 pi p), from two parabolas.
      const float p = previous_position_;
      const float u = p - 0.25f;
      if (u >= 0.0f && u <= 0.5f) {
        c[i] = -16.0f * u * (1.0f - 2.0f * u);
      } else {
        const float v = u < 0.0f ? -u : p - 0.75f;
        c[i] = 16.0f * v * (1.0f - 2.0f * v);
      }
    }

    // Mode k weighs bp by about 0.5 cos(2 pi k p) + 0.5, from the recursion
    // v(k+1) = c v(k) - v(k-1).
    float v_before[kMaxBlock];
    float v[kMaxBlock];
    for (size_t i = 0; i < block; ++i) {
      v_before[i] = 0.25f * c[i];
      v[i] = 0.5f;
    }
    float* const main = out + done;
    float* const odd = aux + done;
    std::fill(main, main + block, 0.0f);
    std::fill(odd, odd + block, 0.0f);
    for (int m = 0; m < rendered; ++m) {
      Mode& mode = modes_[m];
      float* const dst = (m & 1) ? odd : main;
      const float g = mode.g;
      const float gr = mode.g + mode.r;
      const float hg = mode.h * mode.g;
      float s1 = mode.s1;
      float s2 = mode.s2;
      for (size_t i = 0; i < block; ++i) {
        const float w = hg * (x[i] - gr * s1 - s2);
        const float bp = w + s1;
        s1 = bp + w;
        s2 += 2.0f * g * bp;
        dst[i] += bp * (v[i] + 0.5f);
      }
      mode.s1 = s1;
      mode.s2 = s2;
      for (size_t i = 0; i < block; ++i) {
        const float next = c[i] * v[i] - v_before[i];
        v_before[i] = v[i];
        v[i] = next;
      }
    }
  }
  if (n > 0) previous_position_ = position;
}

}  // namespace kalvo
