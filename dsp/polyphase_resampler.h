#pragma once
#include "dsp/fir_history.h"
#include "dsp/frames.h"

namespace dsp {

// Stereo resampler by L/M: a prototype of L * kPhaseTaps taps summing to
// about 1, designed by Design::Fill(h, taps) at Init, split into L phases:
// tap k of phase p is h[L k + p]. Each step computes one output frame, L
// times its phase's sum over the inputs taken so far (the gain that makes up
// for the zero-stuffing, as in dsp::PolyphaseFir), then moves the phase by M
// and takes one input frame each time the phase passes L.
//
// Latency, with the input and output streams starting together and a
// symmetric prototype of N taps: L + (N - 1) / 2 samples at L times the
// input rate, that is 1 + (N - 1) / 2L input samples, or that times L / M in
// output samples (an output is computed before the inputs of its step).
template <int L, int M, int kPhaseTaps, class Design>
class PolyphaseResampler {
 public:
  static constexpr int kPhases = L;
  static constexpr int kPhaseStep = M;
  static constexpr int kTapsPerPhase = kPhaseTaps;
  static constexpr int kTaps = L * kTapsPerPhase;
  // Each one division, so a latency that is a fraction is its nearest double.
  static constexpr double kLatencyInputs = (2 * L + kTaps - 1) / (2.0 * L);
  static constexpr double kLatencyOutputs = (2 * L + kTaps - 1) / (2.0 * M);

  // Designs the taps; silence in the history, phase 0.
  void Init() {
    float h[kTaps];
    Design::Fill(h, kTaps);
    for (int p = 0; p < L; ++p)
      for (int k = 0; k < kTapsPerPhase; ++k) taps_[p][k] = h[L * k + p];
    history_.Clear();
    phase_ = 0;
  }

  // One output frame. `next(float& left, float& right)` is called for each
  // input frame the step takes, in time order (none, one or more).
  template <class Source>
  void Step(float& out_left, float& out_right, Source&& next) {
    const FloatFrame y = Scaled(static_cast<float>(L), history_.template Sum<1>(taps_[phase_], kTapsPerPhase));
    out_left = y.l;
    out_right = y.r;
    phase_ += M;
    while (phase_ >= L) {
      phase_ -= L;
      FloatFrame x = {0.0f, 0.0f};
      next(x.l, x.r);
      history_.Push(x);
    }
  }

  float Tap(int phase, int k) const { return taps_[phase][k]; }
  int Phase() const { return phase_; }

 private:
  float taps_[L][kTapsPerPhase] = {};
  FirHistory<FloatFrame, kTapsPerPhase> history_;
  int phase_ = 0;
};

}  // namespace dsp
