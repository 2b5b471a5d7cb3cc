/*
 * Both filters run the same 48-tap prototype and keep their last inputs in a history, so blocks
 * must arrive in order; n counts base-rate samples in each.
 */
#include "fendra/oversampling.h"

#include "fendra/polyphase.h"
#include "fendra/tables.h"

namespace fendra {

void Upsampler1To6::Process(const float* in, float* out, size_t n) {
  Interpolate<kTaps, kOversampling, kMaxBlock>(kOversamplingFilter.data(), history_, in, n, out);
}

void Downsampler6To1::Process(const float* in, float* out, size_t n) {
  Decimate<kTaps, kOversampling * kMaxBlock>(kOversamplingFilter.data(), kOversampling, history_, in,
                                             kOversampling * n, out);
}

}  // namespace fendra
