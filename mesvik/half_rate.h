#pragma once
#include "dsp/polyphase_fir.h"
#include "dsp/frames.h"
#include "mesvik/tables.h"

namespace mesvik {

// 32 kHz to 16 kHz: n output frames from 2n inputs. Latency 21 input
// samples (10.5 output samples).
using Downsampler2 = dsp::FirDecimator<2, kHalfRateFilter, dsp::FloatFrame>;

// 16 kHz to 32 kHz: 2n output frames from n inputs. Latency 22 output
// samples (11 input samples).
using Upsampler2 = dsp::FirInterpolator<2, kHalfRateFilter, dsp::FloatFrame>;

}  // namespace mesvik
