#pragma once
#include "dsp/polyphase_fir.h"
#include "fendra/tables.h"

// The algorithms run at six times the rate between these two filters.
namespace fendra {

inline constexpr int kOversampling = 6;
inline constexpr int kMaxBlock = 96;

// Each with its latency in input and in output samples.

// 6n samples from n.
using Upsampler1To6 = dsp::FirInterpolator<kOversampling, kOversamplingFilter>;
static_assert(Upsampler1To6::kLatencyInputs == 47.0 / 12 && Upsampler1To6::kLatencyOutputs == 23.5);

// n samples from 6n.
using Downsampler6To1 = dsp::FirDecimator<kOversampling, kOversamplingFilter>;
static_assert(Downsampler6To1::kLatencyInputs == 18.5 && Downsampler6To1::kLatencyOutputs == 37.0 / 12);

}  // namespace fendra
