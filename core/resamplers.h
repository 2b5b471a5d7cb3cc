#pragma once
#include "dsp/polyphase_resampler.h"

namespace talv {

// Fills h[0..n-1] with a Kaiser-windowed sinc (beta 7) of the given cutoff,
// scaled so that the n values sum to 1.
void DesignKaiserSinc(int n, float cutoff, float* h);

// The prototypes of the rate changers below; the cutoff is a fraction of the
// Nyquist frequency at the filter's rate (L times the input rate). Structs
// rather than a float template argument, which clang does not take yet.
struct KaiserSinc045 {
  static void Fill(float* h, int n) { DesignKaiserSinc(n, 0.45f, h); }
};
struct KaiserSinc030 {
  static void Fill(float* h, int n) { DesignKaiserSinc(n, 0.3f, h); }
};

// Each with its latency in input and in output samples.

// 96 kHz to 48 kHz: two inputs per output.
using Decimator2To1 = dsp::PolyphaseResampler<1, 2, 16, KaiserSinc045>;
static_assert(Decimator2To1::kLatencyInputs == 8.5 && Decimator2To1::kLatencyOutputs == 4.25);

// 32 kHz to 48 kHz: two inputs per three outputs.
using Upsampler32To48 = dsp::PolyphaseResampler<3, 2, 16, KaiserSinc030>;
static_assert(Upsampler32To48::kLatencyInputs == 53.0 / 6 && Upsampler32To48::kLatencyOutputs == 13.25);

// 48 kHz to 32 kHz: three inputs per two outputs.
using Downsampler48To32 = dsp::PolyphaseResampler<2, 3, 16, KaiserSinc030>;
static_assert(Downsampler48To32::kLatencyInputs == 8.75 && Downsampler48To32::kLatencyOutputs == 35.0 / 6);

}  // namespace talv
