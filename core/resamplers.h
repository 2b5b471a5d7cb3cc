#pragma once
#include "dsp/polyphase_resampler.h"

namespace talv {

// Fills h[0..n-1] with a Kaiser-windowed sinc (beta 7) of the given cutoff,
// scaled so that the n values sum to `gain`.
void DesignKaiserSinc(int n, float cutoff, float gain, float* h);

// The prototypes of the rate changers below; the cutoff is a fraction of the
// Nyquist frequency at the filter's rate (L times the input rate). Structs
// rather than a float template argument, which clang does not take yet.
struct KaiserSinc045 {
  static void Fill(float* h, int n, float gain) { DesignKaiserSinc(n, 0.45f, gain, h); }
};
struct KaiserSinc030 {
  static void Fill(float* h, int n, float gain) { DesignKaiserSinc(n, 0.3f, gain, h); }
};

// 96 kHz to 48 kHz: two inputs per output. Latency 8.5 input samples (4.25
// output samples).
using Decimator2To1 = dsp::PolyphaseResampler<1, 2, 16, KaiserSinc045>;

// 32 kHz to 48 kHz: two inputs per three outputs. Latency 8.83 input samples
// (13.25 output samples).
using Upsampler32To48 = dsp::PolyphaseResampler<3, 2, 16, KaiserSinc030>;

// 48 kHz to 32 kHz: three inputs per two outputs. Latency 8.75 input samples
// (5.83 output samples).
using Downsampler48To32 = dsp::PolyphaseResampler<2, 3, 16, KaiserSinc030>;

}  // namespace talv
