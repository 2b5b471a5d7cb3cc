#pragma once
#include "dsp/polyphase_fir.h"
#include "fendra/tables.h"

// The algorithms run at six times the rate between these two filters.
namespace fendra {

inline constexpr int kOversampling = 6;
inline constexpr int kMaxBlock = 96;

// 6n samples from n. Latency 23.5 output samples (3.92 input samples).
using Upsampler1To6 = dsp::FirInterpolator<kOversampling, kOversamplingFilter>;

// n samples from 6n. Latency 18.5 input samples (3.08 output samples).
using Downsampler6To1 = dsp::FirDecimator<kOversampling, kOversamplingFilter>;

}  // namespace fendra
