/*
 * Renders a block of four slope channels by picking one of 24 specialised renderers, then
 * smoothing its output in place. Render first eases the shape settings according to frequency.
 * smoothness has two uses split at 0.5: the part above is limited here and passed on, the part
 * below sets a two-stage low-pass whose state lives in filter_.
 */
#include "orlun/slope_generator.h"

#include <cmath>
#include <cstring>

#include "dsp/clamp.h"
#include "orlun/tables.h"

namespace orlun {

// The order must follow the enumerators: Looping, Phase, Audio is 8 + 4 + 1 = 13. Reordering
// either side calls the wrong renderer.
constinit const SlopeGenerator::Renderer kRenderTable[kRenderVariantCount] = {
    &SlopeGenerator::RenderAdGatesControl,          &SlopeGenerator::RenderAdGatesAudio,
    &SlopeGenerator::RenderAdAmplitudeControl,      &SlopeGenerator::RenderAdAmplitudeAudio,
    &SlopeGenerator::RenderAdPhaseControl,          &SlopeGenerator::RenderAdPhaseAudio,
    &SlopeGenerator::RenderAdFrequencyControl,      &SlopeGenerator::RenderAdFrequencyAudio,
    &SlopeGenerator::RenderLoopingGatesControl,     &SlopeGenerator::RenderLoopingGatesAudio,
    &SlopeGenerator::RenderLoopingAmplitudeControl, &SlopeGenerator::RenderLoopingAmplitudeAudio,
    &SlopeGenerator::RenderLoopingPhaseControl,     &SlopeGenerator::RenderLoopingPhaseAudio,
    &SlopeGenerator::RenderLoopingFrequencyControl, &SlopeGenerator::RenderLoopingFrequencyAudio,
    &SlopeGenerator::RenderArGatesControl,          &SlopeGenerator::RenderArGatesAudio,
    &SlopeGenerator::RenderArAmplitudeControl,      &SlopeGenerator::RenderArAmplitudeAudio,
    &SlopeGenerator::RenderArPhaseControl,          &SlopeGenerator::RenderArPhaseAudio,
    &SlopeGenerator::RenderArFrequencyControl,      &SlopeGenerator::RenderArFrequencyAudio,
};

void SlopeGenerator::Init() {
  // Clearing raw bytes holds only while every member is a plain value, array or pointer.
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  smoothed_frequency_ = 0.01f;
  set_count_ = kRatioSets;
  hysteresis_ = 0.05f;
  scale_ = 21.0f;
  offset_ = -0.5f;
  for (Ratio& r : ratios_) r = {1.0f, 1};
  // Points into this object, so a copied generator would still refer to the original's ratios.
  ratio_set_ = ratios_;
}

void SlopeGenerator::ClearSmoothing() {
  for (float& s : filter_) s = 0.0f;
}

void SlopeGenerator::Render(RampMode ramp, OutputMode output, Range range, const dsp::GateFlags* gates,
                            const float* external_ramp, ChannelFrame* out, size_t n, float f, float pw,
                            float shape, float smoothness, float shift) {
  // Bends the lower half while keeping 0 and 0.5 fixed: 0.4 becomes 0.2.
  if (range == Range::Control && pw < 0.5f) pw = (pw - 0.5f) * 0.6f / (std::fabs(pw - 0.5f) + 0.1f) + 0.5f;
  const float a = std::fabs(pw - 0.5f);
  f = std::fmin(f, 0.25f);
  // High frequencies pull shape and fold towards their mildest settings,
  // so the waveform's corners stay below the Nyquist frequency.
  const float m = f * (3.0f + 5.0f * a);
  // Full strength up to m = 0.03125 and none from 0.5 on.
  const float o = std::fmin(std::fmax(1.0666667f - 2.1333334f * m, 0.0f), 1.0f);
  const float t = o * o * o;
  if (smoothness > 0.5f) {
    // Uses the shape before it is narrowed below, because t is already a factor here; swapping the
    // steps would apply it twice.
    const float o2 = std::fmin(
        std::fmax(1.0909091f - 2.1818182f * m * (3.0f + 10.0f * std::fabs(shape - 0.5f) * t), 0.0f), 1.0f);
    smoothness = 0.5f + o2 * o2 * o2 * (smoothness - 0.5f);
  }
  shape = 0.5f + t * (shape - 0.5f);

  const Renderer renderer =
      kRenderTable[static_cast<int>(ramp) * 8 + static_cast<int>(output) * 2 + static_cast<int>(range)];
  (this->*renderer)(gates, external_ramp, out, n, f, pw, shape, smoothness, shift);

  if (smoothness < 0.5f) {
    const float r2 = 4.0f * smoothness * smoothness;
    const float r = r2 * r2;
    const int channels = output == OutputMode::Gates ? 1 : 4;
    for (int k = 0; k < channels; ++k) {
      const float tk = frequencies_[output == OutputMode::Frequency ? k : 0];
      // Runs from 0.5 * tk at smoothness 0 to 1 at 0.5, where the filter passes its input
      // unchanged, so crossing the middle makes no step.
      const float c = 0.5f * tk + r * (1.0f - 0.5f * tk);
      float s1 = filter_[2 * k], s2 = filter_[2 * k + 1];
      for (size_t j = 0; j < n; ++j) {
        s1 += (out[j].channel[k] - s1) * c;
        s2 += (s1 - s2) * c;
        out[j].channel[k] = s2;
      }
      filter_[2 * k] = s1;
      filter_[2 * k + 1] = s2;
    }
  }
}

void SlopeGenerator::SelectRatioSet(float shift, const Ratio (*sets)[4]) {
  float x = scale_ * shift + offset_;
  // Pushes x towards the current index: leaving 10 for 11 takes 10.55, going back takes less than
  // 10.45. sets must hold set_count_ entries.
  x += x <= static_cast<float>(last_index_) ? hysteresis_ : -hysteresis_;
  const int index = dsp::TruncClamp(x + 0.5f, 0, set_count_ - 1);
  last_index_ = index;
  ratio_set_ = sets[index];
}

// Selecting a set only moves ratio_set_; a channel keeps its old ratio until it is reloaded here.
void SlopeGenerator::ReloadRatio(int k) { ratios_[k] = ratio_set_[k]; }

}  // namespace orlun
