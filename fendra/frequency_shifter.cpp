/*
 * Shifts the modulator's spectrum by multiplying a quadrature carrier with a phase-split copy of
 * the input, giving both sidebands at once. Part of the first output returns through a clipper to
 * the input. Drives and timbre glide from the previous block's values, so KeepParameters must
 * close the block.
 */
#include <cmath>

#include "dsp/float_to_short.h"
#include "dsp/saturate.h"
#include "dsp/semitones.h"
#include "fendra/meta_modulator.h"
#include "fendra/shaping.h"

namespace fendra {
namespace {

// Shift in Hz: 0 at the centre, +-4 Hz at 0.3 and 0.7, +-2048 Hz at the ends.
float ShiftFrequency(float shift, float offset) {
  // w is 1 at the centre and 0 beyond about 0.27 from it, turning the offset from a move of the
  // knob into a transposition. Shift 0.9 with offset 0.1 gives 256 Hz raised by 6 semitones, about
  // 362 Hz.
  const float w = std::fmax(0.0f, 1.0f - 14.0f * (shift - 0.5f) * (shift - 0.5f));
  const float x = shift + offset * w;
  const float d = std::fabs(x - 0.5f);
  const float sign = x >= 0.5f ? 1.0f : -1.0f;
  const float f = 2.0f * d <= 0.4f ? 500.0f * d * d * d : 4.0f * dsp::SemitonesToRatio(360.0f * d - 72.0f);
  return sign * f * dsp::SemitonesToRatio(sign * offset * 60.0f * (1.0f - w));
}

}  // namespace

void MetaModulator::ProcessFrequencyShifter(const dsp::ShortFrame* in, dsp::ShortFrame* out, size_t n) {
  const ModulationParameters& p = parameters;
  quadrature_.Render(0.5f * static_cast<float>(p.carrier_shape - 1), ShiftFrequency(p.shift, p.shift_offset),
                     in_phase_, quadrature_out_, n);
  const float step = 1.0f / static_cast<float>(n);
  float cd = previous_.carrier_drive, t = previous_.timbre, md = previous_.modulator_drive;
  const float dcd = (p.carrier_drive - cd) * step, dt = (p.timbre - t) * step, dmd = (p.modulator_drive - md) * step;
  for (size_t i = 0; i < n; ++i) {
    cd += dcd;
    t += dt;
    md += dmd;
    const float m = static_cast<float>(in[i].r) * (1.0f / 32768.0f);
    const float fb = Taper(Taper(cd));
    // The feedback gain is 1 at middle timbre and 1.5 at either end.
    const float u = m + (2.0f * (t - 0.5f) * (t - 0.5f) + 1.0f) * feedback_ * fb;
    const float v = m + fb * (dsp::RationalClip(u) - m);
    float a, b;
    hilbert_.Process(v, &a, &b);
    const float lower = in_phase_[i] * a + quadrature_out_[i] * b;
    const float upper = in_phase_[i] * a - quadrature_out_[i] * b;
    const float xr = XfadeAt(kXfadeRising, t), xf = XfadeAt(kXfadeFalling, t);
    const float out0 = xf * lower + xr * upper;
    const float out1 = xr * lower + xf * upper;
    // Taken before the dry blend below, so modulator_drive does not alter the loop.
    feedback_ += (out0 - feedback_) * 0.2f;
    out[i].l = dsp::FloatToShort(out0 + (m - out0) * (1.0f - md), 32768.0f);
    out[i].r = dsp::FloatToShort(out1 + (m - out1) * (1.0f - md), 32768.0f);
  }
  KeepParameters();
}

}  // namespace fendra
