#pragma once

#include "dsp/svf.h"

namespace durnig {

// The modal synthesizer's state-variable filters: exciter low-pass, mode
// band-passes and the OMINOUS voice's morphing filter.
using Svf = dsp::Svf<>;

}  // namespace durnig
