#include "core/zebrun_oscillator.h"

#include <array>

#include "dsp/clamp.h"
#include "dsp/ramp.h"
#include "dsp/sine_table.h"

namespace talv {
namespace {

using dsp::Clamp;

constexpr int kSineSize = 1024;

constexpr std::array<float, kSineSize + 1> kSine = dsp::SineTable<kSineSize>();

constexpr float kMinFrequency = 0.00001f;
constexpr float kMaxFrequency = 0.25f;

// Band-limited step and ramp corrections only make sense for an edge crossed
// during the last step; anything else is a parameter jump, left uncorrected.
inline bool InStep(float t) { return t >= 0.0f && t <= 1.0f; }

// A correction meant for a sample of the same wave can land on the last
// sample of another one after a wave switch; the band-limited waves
// themselves never leave 0..1, so bounding there only trims that case.
inline float Emit(float pending) { return 2.0f * Clamp(pending, 0.0f, 1.0f) - 1.0f; }

// The first sample a renderer emits is the one the previous call left
// pending, centred as its own wave needed; a centred wave needs nothing more.
inline void CentreCarried(ZebrunOscillator& osc, float* out) {
  if (osc.offset != 0.0f) out[0] += osc.offset;
  osc.offset = 0.0f;
}

// Integrated two-sided ramp residual for the triangle's corners.
inline float Blamp(float x) {
  const float h = 0.5f * x;
  const float h2 = h * h;
  return 0.1875f - h + 1.5f * h2 - h2 * h2;
}

// Sine and saw: one phase, no width of their own (the stored one is kept
// centred, ready for a switch to the pulse); `step` advances the phase by
// one frequency step, replaces the held (pending) sample and returns the
// one emitted.
template <class Step>
void RenderPhase(ZebrunOscillator& osc, float frequency, int frames, float* out, Step step) {
  frequency = Clamp(frequency, kMinFrequency, kMaxFrequency);
  osc.width = Clamp(0.5f, 2.0f * frequency, 1.0f - 2.0f * frequency);
  dsp::Ramp ramp(osc.frequency, frequency, frames);
  float phase = osc.phase;
  float pending = osc.pending;
  for (int k = 0; k < frames; ++k) out[k] = step(ramp.Next(), phase, pending);
  CentreCarried(osc, out);
  osc.phase = phase;
  osc.pending = pending;
}

}  // namespace

void ZebrunOscillator::RenderSine(ZebrunOscillator& osc, float frequency, float, int frames, float* out) {
  RenderPhase(osc, frequency, frames, out, [](float f, float& position, float& held) {
    position += f;
    if (position >= 1.0f) position -= 1.0f;
    const float emitted = 2.0f * held - 1.0f;
    const float index = position * kSineSize;
    const int i = static_cast<int>(index);
    const float s = kSine[i] + (index - static_cast<float>(i)) * (kSine[i + 1] - kSine[i]);
    // Kept in the 0..1 units of the other waves so that a wave switch hands
    // over a sample on the same scale.
    held = 0.5f + 0.5f * s;
    return emitted;
  });
}

void ZebrunOscillator::RenderSaw(ZebrunOscillator& osc, float frequency, float, int frames, float* out) {
  RenderPhase(osc, frequency, frames, out, [](float f, float& position, float& held) {
    position += f;
    float correction = 0.0f;
    if (position >= 1.0f) {
      position -= 1.0f;
      const float t = position / f;
      if (InStep(t)) {
        held -= 0.5f * t * t;
        correction = 0.5f * (1.0f - t) * (1.0f - t);
      }
    }
    const float emitted = Emit(held);
    held = position + correction;
    return emitted;
  });
}

void ZebrunOscillator::RenderPulse(ZebrunOscillator& osc, float frequency, float width, int frames,
                               float* out) {
  frequency = Clamp(frequency, kMinFrequency, kMaxFrequency);
  width = Clamp(width, 2.0f * frequency, 1.0f - 2.0f * frequency);
  float phase = osc.phase;
  float pending = osc.pending;
  float offset = osc.offset;
  // The triangle reads the edge flag the other way round and the width may
  // have jumped since the last call: derive it afresh, or a stale flag reads
  // as an edge far from the current phase.
  bool high = phase >= osc.width;
  dsp::Ramp frequency_ramp(osc.frequency, frequency, frames);
  dsp::Ramp width_ramp(osc.width, width, frames);
  for (int k = 0; k < frames; ++k) {
    const float f = frequency_ramp.Next();
    const float w = width_ramp.Next();
    phase += f;
    float correction = 0.0f;
    const bool h = phase >= w;
    if (h != high) {
      high = h;
      const float t = (phase - w) / f;
      if (InStep(t)) {
        pending += 0.5f * t * t;
        correction = -0.5f * (1.0f - t) * (1.0f - t);
      }
    }
    if (phase >= 1.0f) {
      phase -= 1.0f;
      high = false;
      const float t = phase / f;
      if (InStep(t)) {
        pending -= 0.5f * t * t;
        correction += 0.5f * (1.0f - t) * (1.0f - t);
      }
    }
    out[k] = Emit(pending) + offset;
    pending = (phase < w ? 0.0f : 1.0f) + correction;
    // Low for w of the cycle, high for the rest: its mean is 1 - 2w.
    offset = 2.0f * w - 1.0f;
  }
  osc.phase = phase;
  osc.pending = pending;
  osc.offset = offset;
  osc.high = high;
}

void ZebrunOscillator::RenderTriangle(ZebrunOscillator& osc, float frequency, float, int frames,
                                  float* out) {
  frequency = Clamp(frequency, kMinFrequency, kMaxFrequency);
  dsp::Ramp ramp(osc.frequency, frequency, frames);
  float phase = osc.phase;
  float pending = osc.pending;
  // Derived afresh for the same reason as in RenderPulse.
  bool high = phase < 0.5f;
  for (int k = 0; k < frames; ++k) {
    const float f = ramp.Next();
    const float s = 4.0f * f;
    phase += f;
    float correction = 0.0f;
    const bool rising = phase < 0.5f;
    if (rising != high) {
      high = rising;
      const float t = (phase - 0.5f) / f;
      if (InStep(t)) {
        pending -= s * Blamp(1.0f - t);
        correction = -s * Blamp(t);
      }
    }
    if (phase >= 1.0f) {
      phase -= 1.0f;
      high = true;
      const float t = phase / f;
      if (InStep(t)) {
        pending += s * Blamp(1.0f - t);
        correction += s * Blamp(t);
      }
    }
    out[k] = Emit(pending);
    pending = (high ? 2.0f * phase : 2.0f - 2.0f * phase) + correction;
  }
  CentreCarried(osc, out);
  osc.phase = phase;
  osc.pending = pending;
  osc.high = high;
}

}  // namespace talv
