#pragma once

#include "dsp/frames.h"
#include "dsp/svf.h"
#include "dsp/tan_pi.h"

namespace mesvik {

// The texture processor's filters: one tuning over the left and right
// channels.
using StateVariableFilter = dsp::Svf<2>;

// Tunes to f cycles per sample with damping r.
inline void Tune(StateVariableFilter& filter, float f, float r) { filter.Set(dsp::TanPi5(f), r); }

// Filters `count` frames in place, low-pass or high-pass.
template <bool kLowPass>
void FilterFrames(StateVariableFilter& filter, dsp::FloatFrame* frames, int count) {
  for (int i = 0; i < count; ++i) {
    const dsp::SvfOutputs l = filter.Process(frames[i].l, 0);
    const dsp::SvfOutputs r = filter.Process(frames[i].r, 1);
    frames[i] = kLowPass ? dsp::FloatFrame{l.lp, r.lp} : dsp::FloatFrame{l.hp, r.hp};
  }
}

}  // namespace mesvik
