/*
 * Changes the sample rate of stereo frames by two with one FIR filter. Both directions push input
 * into a history that runs newest first from position_ and take dot products over it. The history
 * survives between calls, so filtering continues across blocks.
 */
#include "mesvik/half_rate.h"

namespace mesvik {

void HalfRateHistory::Init() {
  for (auto& f : history_) f = {0.0f, 0.0f};
  position_ = kHalfRateTaps - 1;
}

void HalfRateHistory::Push(const dsp::FloatFrame& f) {
  position_ = position_ == 0 ? kHalfRateTaps - 1 : position_ - 1;
  // Stored twice, kHalfRateTaps apart, so a full filter length is contiguous from any position_
  // and the loops need no wrap.
  history_[position_] = history_[position_ + kHalfRateTaps] = f;
}

void Downsampler2::Process(const dsp::FloatFrame* in, dsp::FloatFrame* out, int count) {
  for (int n = 0; n + 1 < count; n += 2) {
    Push(in[n]);
    Push(in[n + 1]);
    const dsp::FloatFrame* x = history_ + position_;
    float l = 0.0f, r = 0.0f;
    for (int k = 0; k < kHalfRateTaps; ++k) {
      l += kHalfRateFilter[k] * x[k].l;
      r += kHalfRateFilter[k] * x[k].r;
    }
    out[n / 2] = {l, r};
  }
}

void Upsampler2::Process(const dsp::FloatFrame* in, dsp::FloatFrame* out, int count) {
  for (int m = 0; m < count; ++m) {
    Push(in[m]);
    const dsp::FloatFrame* x = history_ + position_;
    float el = 0.0f, er = 0.0f, ol = 0.0f, orr = 0.0f;
    for (int k = 0; 2 * k < kHalfRateTaps; ++k) {
      el += kHalfRateFilter[2 * k] * x[k].l;
      er += kHalfRateFilter[2 * k] * x[k].r;
    }
    for (int k = 0; 2 * k + 1 < kHalfRateTaps; ++k) {
      ol += kHalfRateFilter[2 * k + 1] * x[k].l;
      orr += kHalfRateFilter[2 * k + 1] * x[k].r;
    }
    // Each output sums only half the taps, even or odd, so doubling makes up the level.
    out[2 * m] = {2.0f * el, 2.0f * er};
    out[2 * m + 1] = {2.0f * ol, 2.0f * orr};
  }
}

}  // namespace mesvik
