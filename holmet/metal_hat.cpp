/*
 * Sums six square waves, band-passes them, keeps the positive half, applies the decay envelope and
 * high-passes the result. The oscillators run on across hits, so no two hits need start alike.
 * Both filters step twice per sample on the same input and add the two results, which runs them at
 * double rate, an octave above their tuning words.
 */
#include "dsp/clamp.h"
#include "dsp/gate_flags.h"
#include "holmet/drum_voices.h"

namespace holmet {
namespace {

// Six square oscillators at 540, 800, 414, 607, 740 and 1050 Hz.
constexpr uint32_t kIncrements[6] = {48318382, 71582788, 37044092, 54313440, 66214079, 93952409};

}  // namespace

void MetalHat::Init() {
  colour_filter = {};
  colour_filter.Set(13440, 24000, 0);
  air_filter = {};
  air_filter.Set(14080, 0, 0);
  envelope = {0, 4093, 0, 0, 0};
  for (uint32_t& p : phases) p = 0;
}

void MetalHat::Process(const uint8_t* gate_flags, int16_t* out, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (gate_flags[i] & dsp::kGateRising) envelope.Trigger(491520);
    int32_t x = 0;
    for (int k = 0; k < 6; ++k) {
      phases[k] += kIncrements[k];
      // The top phase bit is the square wave, so x lies between 0 and 24576.
      x += (phases[k] >> 31) * 4096;
    }
    colour_filter.Step(x);
    const int32_t first = colour_filter.bp;
    colour_filter.Step(x);
    // Cutting at 0 rectifies the band-pass, which adds further harmonics.
    const int32_t c = dsp::Clamp(first + colour_filter.bp, 0, 32767);

    const int32_t e = envelope.Step();
    const int32_t v = dsp::ClampSample((static_cast<int64_t>(e >> 4) * c) >> 14);
    const int64_t hp = static_cast<int64_t>(air_filter.Step(v)) + air_filter.Step(v);
    out[i] = static_cast<int16_t>(dsp::ClampSample(2 * hp));
  }
}

}  // namespace holmet
