#pragma once
#include <cstddef>

#include "dsp/gate_flags.h"

// Four linked slope channels at audio rate: three ramp modes, four output
// modes that decide how the channels differ, control and audio ranges.
namespace orlun {

enum class RampMode : int { Ad, Looping, Ar };
enum class OutputMode : int { Gates, Amplitude, Phase, Frequency };
enum class Range : int { Control, Audio };

// Channels 1..4 of one sample. Unipolar slopes span 0..8, bipolar -5..5,
// gates are 0 or 8 (the looping gates at audio rate are pulse waves of that
// height centred on their duty).
struct ChannelFrame {
  float channel[4];
};

// A channel's frequency ratio and how many master cycles it spans.
struct Ratio {
  float ratio;
  int q;
};

class SlopeGenerator {
 public:
  using Renderer = void (SlopeGenerator::*)(const dsp::GateFlags* gates, const float* external_ramp,
                                            ChannelFrame* out, size_t n, float f, float pw,
                                            float shape, float smoothness, float shift);

  void Init();
  // n <= 8 samples; f in cycles per sample; pw, shape, smoothness and shift
  // 0..1. The external ramp is not used (pass nullptr).
  void Render(RampMode ramp, OutputMode output, Range range, const dsp::GateFlags* gates,
              const float* external_ramp, ChannelFrame* out, size_t n, float f, float pw,
              float shape, float smoothness, float shift);
  // Clears the smoothing filters, as an output-mode change needs.
  void ClearSmoothing();

  void RenderAdGatesControl(const dsp::GateFlags*, const float*, ChannelFrame*, size_t, float, float, float, float, float);
  void RenderAdGatesAudio(const dsp::GateFlags*, const float*, ChannelFrame*, size_t, float, float, float, float, float);
  void RenderAdAmplitudeControl(const dsp::GateFlags*, const float*, ChannelFrame*, size_t, float, float, float, float, float);
  void RenderAdAmplitudeAudio(const dsp::GateFlags*, const float*, ChannelFrame*, size_t, float, float, float, float, float);
  void RenderAdPhaseControl(const dsp::GateFlags*, const float*, ChannelFrame*, size_t, float, float, float, float, float);
  void RenderAdPhaseAudio(const dsp::GateFlags*, const float*, ChannelFrame*, size_t, float, float, float, float, float);
  void RenderAdFrequencyControl(const dsp::GateFlags*, const float*, ChannelFrame*, size_t, float, float, float, float, float);
  void RenderAdFrequencyAudio(const dsp::GateFlags*, const float*, ChannelFrame*, size_t, float, float, float, float, float);
  void RenderLoopingGatesControl(const dsp::GateFlags*, const float*, ChannelFrame*, size_t, float, float, float, float, float);
  void RenderLoopingGatesAudio(const dsp::GateFlags*, const float*, ChannelFrame*, size_t, float, float, float, float, float);
  void RenderLoopingAmplitudeControl(const dsp::GateFlags*, const float*, ChannelFrame*, size_t, float, float, float, float, float);
  void RenderLoopingAmplitudeAudio(const dsp::GateFlags*, const float*, ChannelFrame*, size_t, float, float, float, float, float);
  void RenderLoopingPhaseControl(const dsp::GateFlags*, const float*, ChannelFrame*, size_t, float, float, float, float, float);
  void RenderLoopingPhaseAudio(const dsp::GateFlags*, const float*, ChannelFrame*, size_t, float, float, float, float, float);
  void RenderLoopingFrequencyControl(const dsp::GateFlags*, const float*, ChannelFrame*, size_t, float, float, float, float, float);
  void RenderLoopingFrequencyAudio(const dsp::GateFlags*, const float*, ChannelFrame*, size_t, float, float, float, float, float);
  void RenderArGatesControl(const dsp::GateFlags*, const float*, ChannelFrame*, size_t, float, float, float, float, float);
  void RenderArGatesAudio(const dsp::GateFlags*, const float*, ChannelFrame*, size_t, float, float, float, float, float);
  void RenderArAmplitudeControl(const dsp::GateFlags*, const float*, ChannelFrame*, size_t, float, float, float, float, float);
  void RenderArAmplitudeAudio(const dsp::GateFlags*, const float*, ChannelFrame*, size_t, float, float, float, float, float);
  void RenderArPhaseControl(const dsp::GateFlags*, const float*, ChannelFrame*, size_t, float, float, float, float, float);
  void RenderArPhaseAudio(const dsp::GateFlags*, const float*, ChannelFrame*, size_t, float, float, float, float, float);
  void RenderArFrequencyControl(const dsp::GateFlags*, const float*, ChannelFrame*, size_t, float, float, float, float, float);
  void RenderArFrequencyAudio(const dsp::GateFlags*, const float*, ChannelFrame*, size_t, float, float, float, float, float);

 private:
  // Continuity of one AR channel: a gate change mid-segment carries the
  // current level into the next segment instead of jumping.
  struct ArLevels {
    float previous_phase;
    float value;
    float start;
  };

  template <RampMode kRamp, OutputMode kOutput, Range kRange>
  void RenderVariant(const dsp::GateFlags* gates, ChannelFrame* out, size_t n, float f, float pw,
                     float shape, float smoothness, float shift);
  void SelectRatioSet(float shift, const Ratio (*sets)[4]);
  void ReloadRatio(int k);
  void AdvanceMaster(bool rising, float f);
  float LoopingSlope(int k, float phase, float t, float w, float s, float d, bool audio, float* y);
  float Triangle(int k, float phase, float t, float w);
  float Pulse(int k, float phase, float t, float width);
  static float ArStep(float phase, bool high, float t, float pw);
  static float ArValue(ArLevels& levels, float phase, float b);

  float smoothed_frequency_;
  float smoothed_pw_;
  float smoothed_shift_;
  float smoothed_shape_;
  float smoothed_fold_;
  int set_count_;
  float hysteresis_;
  float scale_;
  float offset_;
  int last_index_;
  const Ratio* ratio_set_;
  float master_phase_;
  int counters_[4];
  float phases_[4];
  float frequencies_[4];
  Ratio ratios_[4];
  float corrections_[4];
  float previous_offsets_[4];
  ArLevels ar_[4];
  float filter_[8];
};

inline constexpr int kRenderVariantCount = 24;

// Renderer of each ramp, output and range (index ramp*8 + output*2 + range).
extern const SlopeGenerator::Renderer kRenderTable[kRenderVariantCount];

}  // namespace orlun
