/*
 * Renders a note as the sum of six oscillators, identical on both channels. Render cuts the
 * request into slices of at most 24 frames, and RenderSlice reads the knobs once per slice, then
 * gives each oscillator a frequency, a wave and a gain. Oscillator state, smoothed levels, pluck
 * envelopes and last gains carry over from slice to slice, which keeps the sound continuous across
 * calls.
 */
#include "core/zebrun_engine.h"

#include <cmath>
#include <cstdio>
#include <iterator>

#include "dsp/clamp.h"

namespace talv {
namespace {

const char* const kWaveLabels[] = {"SINE", "TRIANGLE", "SQUARE", "SAW", "PULSE 75", "PULSE 90"};

// Rows stand in the order of ZebrunEngine::Param, which indexes them; the assertion below checks
// only their number, so a swapped pair would still compile.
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
    kTuneParam,
    {"PARTIAL PLUCK", "PLUCK", ParamKind::Percent, 0.0f, 0, nullptr},
};
static_assert(std::size(kParams) == ZebrunEngine::kParamCount);

// The last entry repeats the one before so that index 9 has a neighbour.
constexpr float kRatios[11] = {0.25f, 0.5f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 8.0f, 8.0f};

struct Wave {
  ZebrunOscillator::Renderer render;
  float width;
};

constexpr int kWaveCount = 6;
static_assert(std::size(kWaveLabels) == kWaveCount);

// Same order as kWaveLabels, since one choice value picks both. The width is the part of the cycle
// a pulse stays low, so only the RenderPulse rows depend on it.
constexpr Wave kWaves[kWaveCount] = {
    {ZebrunOscillator::RenderSine, 0.5f},  {ZebrunOscillator::RenderTriangle, 0.5f},
    {ZebrunOscillator::RenderPulse, 0.5f}, {ZebrunOscillator::RenderSaw, 0.5f},
    {ZebrunOscillator::RenderPulse, 0.75f}, {ZebrunOscillator::RenderPulse, 0.9f},
};

using dsp::Clamp;

}  // namespace

const EngineInfo kZebrunInfo = MakeEngineInfo(
    "ZEBRUN", "HARMONIC OSCILLATOR", "SIX-PARTIAL HARMONIC OSCILLATOR,\nWITH ITS OWN PLUCK ENVELOPE",
    0x9CFF57, "zebrun", kParams, true);

// Holds each table ratio over most of its step and glides to the next only between fractions
// 0.4375 and 0.5625. At x = 0.43, scaled is about 4.3 and the ratio stays 2; at 0.45 it is about
// 4.5, halfway to 3. The factor 9.999 keeps k at 9 or below.
float ZebrunEngine::PartialRatio(float x) {
  const float scaled = Clamp(x, 0.0f, 1.0f) * 9.999f;
  const int k = static_cast<int>(scaled);
  const float glide = Clamp((scaled - static_cast<float>(k)) * 8.0f - 3.5f, 0.0f, 1.0f);
  return kRatios[k] + glide * (kRatios[k + 1] - kRatios[k]);
}

void ZebrunEngine::Init() {
  for (int i = 0; i < kOscillatorCount; ++i) {
    oscillators[i] = {0.5f, 0.0f, true, 0.001f, 0.5f};
    levels[i] = 0.0f;
    gains[i] = 0.0f;
    plucks[i] = 1.0f;
  }
}

// Phases and gains run on, so the refilled envelope is reached by the next slice's gain ramp, not
// by a jump.
void ZebrunEngine::NoteOn(int, float) {
  for (float& pluck : plucks) pluck = 1.0f;
}

void ZebrunEngine::Render(const float* params, float* out_left, float* out_right, int frames,
                          float pitch) {
  // The scratch buffers hold one slice; a longer request is cut into slices
  // rather than overrunning them.
  InPieces<kMaxFrames>(frames, [&](int done, int n) {
    RenderSlice(params, out_left + done, out_right + done, n, pitch);
  });
}

void ZebrunEngine::RenderSlice(const float* params, float* out_left, float* out_right,
                               int frames, float pitch) {
  const float base = std::exp2((TunedNote(params, kTune, pitch) - 69.0f) / 12.0f) * kA4Increment;
  const float pluck = Knob(params, kPluck);
  float mix[kMaxFrames] = {};
  float wave[kMaxFrames];
  for (int i = 0; i < kOscillatorCount; ++i) {
    float ratio = 1.0f;
    float target = 1.0f;
    if (i > 0) {
      ratio = PartialRatio(Knob(params, kRatio2 + i - 1));
      // Knob values up to 0.01 silence the partial completely.
      target = std::fmax(Knob(params, kLevel2 + i - 1) - 0.01f, 0.0f);
    }
    levels[i] += 0.2f * (target - levels[i]);
    if (pluck > 0.001f) {
      // Scaling by frames makes the decay independent of slice length. Higher partials die faster:
      // at full pluck the time constant is 1920 samples for the fundamental and 480 for partial 6.
      plucks[i] *= std::exp(-(1.0f + 0.6f * static_cast<float>(i)) * static_cast<float>(frames) /
                            (121920.0f - 120000.0f * pluck));
    } else {
      plucks[i] = 1.0f;
    }
    // The renderers narrow this to 0.00001..0.25, so a higher partial is held at that limit, not
    // muted.
    const float frequency = Clamp(base * ratio, 0.0f, 0.45f);
    const Wave& w = kWaves[Choice(params, i == 0 ? kFundamentalWave : kPartialWave)];
    w.render(oscillators[i], frequency, w.width, frames, wave);
    const float gain = levels[i] * levels[i] * plucks[i];
    const float step = (gain - gains[i]) / static_cast<float>(frames);
    for (int k = 0; k < frames; ++k) {
      // With k + 1 the last frame lands on the new gain, where the next slice's ramp begins.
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
