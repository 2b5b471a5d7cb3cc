#include "core/zebrun_engine.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace talv {
namespace {

const char* const kWaveLabels[] = {"SINE", "TRIANGLE", "SQUARE", "SAW", "PULSE 75", "PULSE 90"};

constexpr ParamDescriptor kParams[] = {
    {"PARTIAL 2 RATIO", "H2", ParamKind::Percent, 0.45f, 0, nullptr},
    {"PARTIAL 3 RATIO", "H3", ParamKind::Percent, 0.55f, 0, nullptr},
    {"PARTIAL 4 RATIO", "H4", ParamKind::Percent, 0.65f, 0, nullptr},
    {"PARTIAL 5 RATIO", "H5", ParamKind::Percent, 0.75f, 0, nullptr},
    {"PARTIAL 6 RATIO", "H6", ParamKind::Percent, 0.85f, 0, nullptr},
    {"PARTIAL 2 LEVEL", "L2", ParamKind::Percent, 0.6f, 0, nullptr},
    {"PARTIAL 3 LEVEL", "L3", ParamKind::Percent, 0.4f, 0, nullptr},
    {"PARTIAL 4 LEVEL", "L4", ParamKind::Percent, 0.3f, 0, nullptr},
    {"PARTIAL 5 LEVEL", "L5", ParamKind::Percent, 0.2f, 0, nullptr},
    {"PARTIAL 6 LEVEL", "L6", ParamKind::Percent, 0.1f, 0, nullptr},
    {"FUNDAMENTAL WAVE", "WAVE1", ParamKind::Choice, 0.0f, 6, kWaveLabels},
    {"PARTIAL WAVE", "WAVE2", ParamKind::Choice, 0.0f, 6, kWaveLabels},
    {"TUNE", "TUNE", ParamKind::Semitones, 0.5f, 0, nullptr},
    {"PARTIAL PLUCK", "PLUCK", ParamKind::Percent, 0.0f, 0, nullptr},
};
static_assert(sizeof kParams / sizeof kParams[0] == ZebrunEngine::kParamCount);

// The last entry repeats the one before so that index 9 has a neighbour.
constexpr float kRatios[11] = {0.25f, 0.5f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 8.0f, 8.0f};

constexpr int kSineSize = 1024;

const std::array<float, kSineSize + 1> kSine = [] {
  std::array<float, kSineSize + 1> table{};
  for (int i = 0; i <= kSineSize; ++i) {
    table[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * i / kSineSize));
  }
  return table;
}();

struct Wave {
  ZebrunEngine::WaveRenderer render;
  float width;
};

constexpr int kWaveCount = 6;

constexpr Wave kWaves[kWaveCount] = {
    {ZebrunEngine::RenderSine, 0.5f},  {ZebrunEngine::RenderTriangle, 0.5f},
    {ZebrunEngine::RenderPulse, 0.5f}, {ZebrunEngine::RenderSaw, 0.5f},
    {ZebrunEngine::RenderPulse, 0.75f}, {ZebrunEngine::RenderPulse, 0.9f},
};

constexpr float kMinFrequency = 0.00001f;
constexpr float kMaxFrequency = 0.25f;

// Written so that a NaN lands on the lower bound instead of running through
// the phase for good.
inline float Clamp(float x, float lo, float hi) { return x > lo ? (x < hi ? x : hi) : lo; }

// Band-limited step and ramp corrections only make sense for an edge crossed
// during the last step; anything else is a parameter jump, left uncorrected.
inline bool InStep(float t) { return t >= 0.0f && t <= 1.0f; }

// A correction meant for a sample of the same wave can land on the last
// sample of another one after a wave switch; the band-limited waves
// themselves never leave 0..1, so bounding there only trims that case.
inline float Emit(float pending) { return 2.0f * Clamp(pending, 0.0f, 1.0f) - 1.0f; }

// Integrated two-sided ramp residual for the triangle's corners.
inline float Blamp(float x) {
  const float h = 0.5f * x;
  const float h2 = h * h;
  return 0.1875f - h + 1.5f * h2 - h2 * h2;
}

// The ramp every renderer shares: frequency (and width) move linearly from
// the stored values to the new ones across the call.
struct Ramp {
  float frequency;
  float frequency_step;
  float width;
  float width_step;
};

inline Ramp StartRamp(const ZebrunEngine::Oscillator& osc, float frequency, float width,
                      int frames) {
  const float inverse = 1.0f / static_cast<float>(frames);
  return {osc.frequency, (frequency - osc.frequency) * inverse, osc.width,
          (width - osc.width) * inverse};
}

}  // namespace

float ZebrunEngine::PartialRatio(float x) {
  const float scaled = Clamp(x, 0.0f, 1.0f) * 9.999f;
  const int k = static_cast<int>(scaled);
  const float glide = Clamp((scaled - static_cast<float>(k)) * 8.0f - 3.5f, 0.0f, 1.0f);
  return kRatios[k] + glide * (kRatios[k + 1] - kRatios[k]);
}

void ZebrunEngine::RenderSine(Oscillator& osc, float frequency, float, int frames, float* out) {
  frequency = Clamp(frequency, kMinFrequency, kMaxFrequency);
  const float width = Clamp(0.5f, 2.0f * frequency, 1.0f - 2.0f * frequency);
  Ramp ramp = StartRamp(osc, frequency, width, frames);
  float phase = osc.phase;
  float pending = osc.pending;
  for (int k = 0; k < frames; ++k) {
    ramp.frequency += ramp.frequency_step;
    phase += ramp.frequency;
    if (phase >= 1.0f) phase -= 1.0f;
    out[k] = 2.0f * pending - 1.0f;
    const float index = phase * kSineSize;
    const int i = static_cast<int>(index);
    const float s = kSine[i] + (index - static_cast<float>(i)) * (kSine[i + 1] - kSine[i]);
    // Kept in the 0..1 units of the other waves so that a wave switch hands
    // over a sample on the same scale.
    pending = 0.5f + 0.5f * s;
  }
  osc.phase = phase;
  osc.pending = pending;
  osc.frequency = frequency;
  osc.width = width;
}

void ZebrunEngine::RenderSaw(Oscillator& osc, float frequency, float, int frames, float* out) {
  frequency = Clamp(frequency, kMinFrequency, kMaxFrequency);
  const float width = Clamp(0.5f, 2.0f * frequency, 1.0f - 2.0f * frequency);
  Ramp ramp = StartRamp(osc, frequency, width, frames);
  float phase = osc.phase;
  float pending = osc.pending;
  for (int k = 0; k < frames; ++k) {
    ramp.frequency += ramp.frequency_step;
    const float f = ramp.frequency;
    phase += f;
    float correction = 0.0f;
    if (phase >= 1.0f) {
      phase -= 1.0f;
      const float t = phase / f;
      if (InStep(t)) {
        pending -= 0.5f * t * t;
        correction = 0.5f * (1.0f - t) * (1.0f - t);
      }
    }
    out[k] = Emit(pending);
    pending = phase + correction;
  }
  osc.phase = phase;
  osc.pending = pending;
  osc.frequency = frequency;
  osc.width = width;
}

void ZebrunEngine::RenderPulse(Oscillator& osc, float frequency, float width, int frames,
                               float* out) {
  frequency = Clamp(frequency, kMinFrequency, kMaxFrequency);
  width = Clamp(width, 2.0f * frequency, 1.0f - 2.0f * frequency);
  Ramp ramp = StartRamp(osc, frequency, width, frames);
  float phase = osc.phase;
  float pending = osc.pending;
  // The triangle reads the edge flag the other way round and the width may
  // have jumped since the last call: derive it afresh, or a stale flag reads
  // as an edge far from the current phase.
  bool high = phase >= ramp.width;
  for (int k = 0; k < frames; ++k) {
    ramp.frequency += ramp.frequency_step;
    ramp.width += ramp.width_step;
    const float f = ramp.frequency;
    const float w = ramp.width;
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
    out[k] = Emit(pending);
    pending = (phase < w ? 0.0f : 1.0f) + correction;
  }
  osc.phase = phase;
  osc.pending = pending;
  osc.high = high;
  osc.frequency = frequency;
  osc.width = width;
}

void ZebrunEngine::RenderTriangle(Oscillator& osc, float frequency, float, int frames,
                                  float* out) {
  frequency = Clamp(frequency, kMinFrequency, kMaxFrequency);
  Ramp ramp = StartRamp(osc, frequency, osc.width, frames);
  float phase = osc.phase;
  float pending = osc.pending;
  // Derived afresh for the same reason as in RenderPulse.
  bool high = phase < 0.5f;
  for (int k = 0; k < frames; ++k) {
    ramp.frequency += ramp.frequency_step;
    const float f = ramp.frequency;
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
  osc.phase = phase;
  osc.pending = pending;
  osc.high = high;
  osc.frequency = frequency;
}

const ParamDescriptor* ZebrunEngine::ParamTable() const { return kParams; }

void ZebrunEngine::Init() {
  for (int i = 0; i < kOscillatorCount; ++i) {
    oscillators[i] = {0.5f, 0.0f, true, 0.001f, 0.5f};
    levels[i] = 0.0f;
    gains[i] = 0.0f;
    plucks[i] = 1.0f;
  }
}

void ZebrunEngine::NoteOn(int, float) {
  for (float& pluck : plucks) pluck = 1.0f;
}

void ZebrunEngine::Render(const float* params, float* out_left, float* out_right, int frames,
                          float pitch) {
  // The scratch buffers hold one slice; a longer request is cut into slices
  // rather than overrunning them.
  while (frames > 0) {
    const int n = frames < kMaxFrames ? frames : kMaxFrames;
    RenderSlice(params, out_left, out_right, n, pitch);
    out_left += n;
    out_right += n;
    frames -= n;
  }
}

void ZebrunEngine::RenderSlice(const float* params, float* out_left, float* out_right,
                               int frames, float pitch) {
  const float base =
      std::exp2((48.0f * params[kTune] + pitch - 24.0f) / 12.0f - 5.75f) * 0.009166666f;
  const float pluck = params[kPluck];
  float mix[kMaxFrames] = {};
  float wave[kMaxFrames];
  for (int i = 0; i < kOscillatorCount; ++i) {
    float ratio = 1.0f;
    float target = 1.0f;
    if (i > 0) {
      ratio = PartialRatio(params[kRatio2 + i - 1]);
      target = std::fmax(params[kLevel2 + i - 1] - 0.01f, 0.0f);
    }
    levels[i] += 0.2f * (target - levels[i]);
    if (pluck > 0.001f) {
      plucks[i] *= std::exp(-(1.0f + 0.6f * static_cast<float>(i)) * static_cast<float>(frames) /
                            (121920.0f - 120000.0f * pluck));
    } else {
      plucks[i] = 1.0f;
    }
    const float frequency = Clamp(base * ratio, 0.0f, 0.45f);
    const Wave& w =
        kWaves[ChoiceIndex(params[i == 0 ? kFundamentalWave : kPartialWave], kWaveCount)];
    w.render(oscillators[i], frequency, w.width, frames, wave);
    const float gain = levels[i] * levels[i] * plucks[i];
    const float step = (gain - gains[i]) / static_cast<float>(frames);
    for (int k = 0; k < frames; ++k) {
      mix[k] += wave[k] * (gains[i] + static_cast<float>(k + 1) * step);
    }
    gains[i] = gain;
  }
  for (int k = 0; k < frames; ++k) {
    out_left[k] = 0.28f * mix[k];
    out_right[k] = out_left[k];
  }
}

std::string ZebrunEngine::ModelText(const float* params) const {
  char text[48];
  std::snprintf(text, sizeof text, "%s + %s",
                ChoiceLabel(kParams[kFundamentalWave], params[kFundamentalWave]),
                ChoiceLabel(kParams[kPartialWave], params[kPartialWave]));
  return text;
}

Engine* CreateZebrunEngine() { return new ZebrunEngine(); }

}  // namespace talv
