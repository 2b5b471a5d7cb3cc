#pragma once
#include <algorithm>
#include <cstddef>
#include <iterator>

#include "dsp/fir_history.h"

namespace dsp {

// A FIR rate changer fed blocks, interpolating by L or decimating by M (the
// other being 1), over kTaps, an N-entry table of static storage (a
// symmetric low-pass summing to about 1) kept by reference. Each step takes
// M input frames (float or dsp::FloatFrame) and gives L output frames: phase
// p (0..L-1) is L times the sum over k of kTaps[L k + p] times the k-th
// newest input. The gain L that makes up for the zero-stuffing multiplies
// each phase's sum: folded into the taps it would give other bits.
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
  static constexpr double kLatencyInputs = ((kLength - 1) / 2.0 - L * (M - 1)) / L;
  static constexpr double kLatencyOutputs = kLatencyInputs * L / M;

  void Init() { inputs_.Clear(); }

  // n steps: M * n frames in, L * n out.
  void Process(const Frame* in, Frame* out, size_t n) {
    while (n > 0) {
      const size_t steps = std::min(n, kPassSteps);
      const Frame* first = inputs_.Begin(in, steps * M);
      for (size_t j = 0; j < steps; ++j) {
        const Frame* newest = first + (j + 1) * M - 1;
        for (int p = 0; p < L; ++p) {
          const int taps = (kLength - p + L - 1) / L;  // the last phases may be a tap short
          out[j * L + p] =
              Scaled(static_cast<float>(L), FirSum<L, -1>(std::data(kTaps) + p, newest, taps));
        }
      }
      inputs_.End(steps * M);
      in += steps * M;
      out += steps * L;
      n -= steps;
    }
  }

 private:
  static constexpr size_t kPassSteps = 32;
  FirPassInputs<Frame, kTapsPerPhase - 1, kPassSteps * M> inputs_;
};

// n outputs from M n inputs. Latency (N - 1) / 2 - (M - 1) input samples.
template <int M, const auto& kTaps, class Frame = float>
using FirDecimator = PolyphaseFir<1, M, kTaps, Frame>;

// L n outputs from n inputs. Latency (N - 1) / 2 output samples.
template <int L, const auto& kTaps, class Frame = float>
using FirInterpolator = PolyphaseFir<L, 1, kTaps, Frame>;

}  // namespace dsp
