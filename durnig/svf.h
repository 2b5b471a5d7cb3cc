#pragma once

#include "dsp/svf.h"

namespace durnig {

// The OMINOUS voice's morphing filter.
using Svf = dsp::Svf<>;

}  // namespace durnig
