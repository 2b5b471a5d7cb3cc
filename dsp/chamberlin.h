#pragma once

namespace dsp {

// The state-variable low-pass in its older two-integrator form: the low-pass
// integrates the band-pass of the step before, then the band-pass the
// difference. f = 2 sin(pi fc) at a cutoff of fc cycles per sample, r the
// damping (1/Q); stable only while f (f + 2 r) < 4, so it serves fixed or
// bounded cutoffs. Not dsp::Svf: the same settings give another response.
struct Chamberlin {
  float lp = 0.0f;
  float bp = 0.0f;

  // One step; gives the low-pass.
  float Step(float in, float f, float r) {
    lp += f * bp;
    bp += f * (in - lp - r * bp);
    return lp;
  }
};

}  // namespace dsp
