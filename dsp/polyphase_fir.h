#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>

#include "dsp/fir_history.h"

namespace dsp {

// A FIR rate changer fed blocks, interpolating by L or decimating by M (the
// other being 1), over kTaps, an N-entry table of static storage (a
// symmetric low-pass summing to about 1) kept by reference. Each step takes
// M input frames (float or dsp::FloatFrame) and gives L output frames: phase
// p (0..L-1) is L times the sum over k of kTaps[L k + p] times the k-th
// newest input: the gain L that makes up for the zero-stuffing multiplies
// each phase's sum.
//
// Latency, with the input and output streams starting together: (N - 1) / 2
// - L (M - 1) samples at L times the input rate. A decimator's output comes
// when the last input of its group arrives, M - 1 samples after the first
// one, at whose time it stands.
template <int L, int M, const auto& kTaps, class Frame = float>
class PolyphaseFir {
  static_assert(L == 1 || M == 1, "interpolating or decimating");

 public:
  static constexpr int kPhases = L;
  static constexpr int kPhaseStep = M;
  static constexpr int kFactor = L * M;
  static constexpr int kLength = static_cast<int>(std::size(kTaps));
  static constexpr int kTapsPerPhase = (kLength + L - 1) / L;
  // Each one division, so a latency that is a fraction is its nearest double.
  static constexpr double kLatencyInputs = (kLength - 1 - 2 * L * (M - 1)) / (2.0 * L);
  static constexpr double kLatencyOutputs = (kLength - 1 - 2 * L * (M - 1)) / (2.0 * M);

  void Init() { inputs_.Clear(); }

  // n steps: M * n frames in, L * n out.
  void Process(const Frame* in, Frame* out, size_t n) {
    while (n > 0) {
      const size_t steps = std::min(n, kPassSteps);
      inputs_.Begin(in, steps * M);
      size_t j = 0;
      for (; j + kLanes <= steps; j += kLanes) Steps<kLanes>(j, out);
      for (; j < steps; ++j) Steps<1>(j, out);
      inputs_.End(steps * M);
      in += steps * M;
      out += steps * L;
      n -= steps;
    }
  }

 private:
  static constexpr size_t kPassSteps = 32;
  // Steps summed side by side: 16 floats, four vectors of SSE or NEON.
  static constexpr int kLanes = static_cast<int>(16 * sizeof(float) / sizeof(Frame));

  using Inputs = FirPassInputs<Frame, M, (kTapsPerPhase - 1) / M, kPassSteps>;

  // Where step j's k-th newest input lies, from group j of the first stream:
  // it is frame (j + 1) M - 1 - k of the pass, group j - floor(k / M) of
  // stream M - 1 - k mod M.
  static constexpr std::array<ptrdiff_t, kTapsPerPhase> kInputOffsets = [] {
    std::array<ptrdiff_t, kTapsPerPhase> offsets{};
    for (int k = 0; k < kTapsPerPhase; ++k)
      offsets[k] = (M - 1 - k % M) * Inputs::kStreamLength - k / M;
    return offsets;
  }();

  // The outputs of kCount steps from step `first` of the pass. Each sum adds
  // its products in the order FirSum does, so the bits are the same; the
  // steps run side by side, each in its own lane.
  template <int kCount>
  void Steps(size_t first, Frame* out) const {
    const Frame* inputs = inputs_.Stream(0) + first;
    for (int p = 0; p < L; ++p) {
      const int taps = (kLength - p + L - 1) / L;  // the last phases may be a tap short
      Frame sums[kCount] = {};
      for (int k = 0; k < taps; ++k) {
        const float h = kTaps[L * k + p];
        const Frame* x = inputs + kInputOffsets[k];
#pragma GCC unroll 16
        for (int i = 0; i < kCount; ++i) AddProduct(sums[i], h, x[i]);
      }
      for (int i = 0; i < kCount; ++i) out[(first + i) * L + p] = Scaled(static_cast<float>(L), sums[i]);
    }
  }

  Inputs inputs_;
};

// n outputs from M n inputs. Latency (N - 1) / 2 - (M - 1) input samples.
template <int M, const auto& kTaps, class Frame = float>
using FirDecimator = PolyphaseFir<1, M, kTaps, Frame>;

// L n outputs from n inputs. Latency (N - 1) / 2 output samples.
template <int L, const auto& kTaps, class Frame = float>
using FirInterpolator = PolyphaseFir<L, 1, kTaps, Frame>;

}  // namespace dsp
