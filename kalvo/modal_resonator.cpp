#include "kalvo/modal_resonator.h"

#include <algorithm>

#include "dsp/svf.h"
#include "dsp/tan_pi.h"
#include "kalvo/common.h"
#include "kalvo/tables.h"

namespace kalvo {
namespace {

constexpr float kHighestMode = 0.49f;  // cycles per sample

// K modes (starting at an even one) over one block, each weighed by its row
// of `weight`. The mode loops run side by side over arrays so that the
// compiler takes the K filters as vectors; even modes feed main, odd ones odd.
template <int K, class Mode>
void RenderModes(Mode* modes, const float (*weight)[kMaxBlock], const float* x, float* main,
                 float* odd, size_t block) {
  static_assert(K % 2 == 0);
  float g[K], r[K], h[K], s1[K], s2[K];
  for (int k = 0; k < K; ++k) {
    g[k] = modes[k].g;
    r[k] = modes[k].r;
    h[k] = modes[k].h;
    s1[k] = modes[k].s1;
    s2[k] = modes[k].s2;
  }
  for (size_t i = 0; i < block; ++i) {
    const float in = x[i];
    float weighted[K];
    for (int k = 0; k < K; ++k) {
      weighted[k] = dsp::SvfProcess(in, g[k], r[k], h[k], s1[k], s2[k]).bp * weight[k][i];
    }
    // Summed in fours, in the order the modes were always summed in.
    float even_sum = main[i];
    float odd_sum = odd[i];
    int k = 0;
    for (; k + 4 <= K; k += 4) {
      even_sum += weighted[k] + weighted[k + 2];
      odd_sum += weighted[k + 1] + weighted[k + 3];
    }
    if (k < K) {
      even_sum += weighted[k];
      odd_sum += weighted[k + 1];
    }
    main[i] = even_sum;
    odd[i] = odd_sum;
  }
  for (int k = 0; k < K; ++k) {
    modes[k].s1 = s1[k];
    modes[k].s2 = s2[k];
  }
}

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
    Mode& mode = modes_[m];
    mode.g = dsp::TanPi5(x);
    mode.r = 1.0f / (1.0f + q * x);
    mode.h = dsp::SvfNormalisation(mode.g, mode.r);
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
    float c[kMaxBlock] = {};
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
    // v(k+1) = c v(k) - v(k-1), run over whole blocks (the samples past this
    // one unused) so that it vectorises.
    float weight[kMaxModes][kMaxBlock];
    float v_before[kMaxBlock];
    float v[kMaxBlock];
    for (int i = 0; i < kMaxBlock; ++i) {
      v_before[i] = 0.25f * c[i];
      v[i] = 0.5f;
    }
    for (int m = 0; m < rendered; ++m) {
      for (int i = 0; i < kMaxBlock; ++i) {
        weight[m][i] = v[i] + 0.5f;
        const float next = c[i] * v[i] - v_before[i];
        v_before[i] = v[i];
        v[i] = next;
      }
    }
    float* const main = out + done;
    float* const odd = aux + done;
    std::fill(main, main + block, 0.0f);
    std::fill(odd, odd + block, 0.0f);
    int m = 0;
    for (; m + 8 <= rendered; m += 8) RenderModes<8>(modes_ + m, weight + m, x, main, odd, block);
    if (m + 4 <= rendered) {
      RenderModes<4>(modes_ + m, weight + m, x, main, odd, block);
      m += 4;
    }
    if (m < rendered) RenderModes<2>(modes_ + m, weight + m, x, main, odd, block);
  }
  if (n > 0) previous_position_ = position;
}

}  // namespace kalvo
