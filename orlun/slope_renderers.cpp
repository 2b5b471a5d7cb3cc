/*
 * Renders blocks of four-channel slopes: each sample's phase is shaped by a width and a table row,
 * folded, and scaled to the output level. RenderVariant holds the whole sample loop, and the macro
 * at the end makes one member function per combination of ramp, output and range. One-shot ramps
 * keep their phase in phases_; looping ones derive it from master_phase_ and counters_, which
 * AdvanceMaster moves once per sample before the channels are read. Parameters glide from the
 * previous block's targets to the new ones, so successive blocks join without steps.
 */
#include <cmath>

#include "dsp/fixed_point.h"
#include "orlun/slope_generator.h"
#include "orlun/tables.h"

namespace orlun {
namespace {

constexpr float kUnipolarScale = 8.0f;
constexpr float kBipolarScale = 5.0f;
constexpr float kGate = 8.0f;
constexpr float kFromShort = 1.0f / 32768.0f;
// Keeps both segments of a skewed phase away from zero length.
constexpr float kMinWidth = 1e-6f;

float RowAt(const std::array<int16_t, kShapeSize>& row, float x) {
  x = dsp::Clamp(x, 0.0f, 1.0f);
  const float position = x * 1024.0f;
  // Capping the index at 1023 keeps row[i + 1] inside the 1025 entries: x = 1 gives i = 1023 and u
  // = 1, which lands on row[1024].
  const int i = position < 1023.0f ? static_cast<int>(position) : 1023;
  const float u = position - static_cast<float>(i);
  return static_cast<float>(row[i]) + u * static_cast<float>(row[i + 1] - row[i]);
}

// The shape bank at x with the row index s blending two neighbouring rows.
float ShapeAt(float x, float s) {
  // The upper limit of 10.9999 makes r at most 10, so row r + 1 exists even at the top of the
  // range.
  s = dsp::Clamp(s, 0.0f, static_cast<float>(kShapeRows) - 1.0001f);
  const int r = static_cast<int>(s);
  const float a = RowAt(kShapeBank[r], x);
  const float b = RowAt(kShapeBank[r + 1], x);
  return (a + (s - static_cast<float>(r)) * (b - a)) * kFromShort;
}

float TriangleRow(float x) { return RowAt(kShapeBank[8], x) * kFromShort; }

// Makes rise and fall last at least two samples each at increment t, as long as t lies in 0..0.25.
// With t = 0.1, a pw of 0.05 becomes 0.2 and a pw of 0.95 becomes 0.8.
float WidthClamp(float t, float pw) {
  const float w = 2.0f * t > pw ? 2.0f * t : std::fmin(pw, 1.0f - 2.0f * t);
  return dsp::Clamp(w, kMinWidth, 1.0f - kMinWidth);
}

float Skew(float phase, float w) {
  return phase < w ? 0.5f * phase / w : 0.5f + 0.5f * (phase - w) / (1.0f - w);
}

float UnipolarFold(float v, float d) {
  if (d <= 0.0f) return v;
  const float y = dsp::InterpolateClamped(kFoldUnipolar.data(), kFoldSize, 1024.0f * d * v);
  return v + d * (y - v);
}

float BipolarFold(float v, float d) {
  if (d <= 0.0f) return v;
  // Entry 512 is the table's centre, where v = 0 reads. At d = 1 the values -1 and 1 read at 10.24
  // and 1013.76.
  const float y = dsp::InterpolateClamped(kFoldBipolar.data(), kFoldSize, 512.0f + v * (30.72f + 471.04f * d));
  return v + d * (y - v);
}

float Wrap(float x) { return x - std::floor(x); }

}  // namespace

// Moves the shared phase and, at each wrap, counts one more master cycle per channel. A channel's
// ratio is reloaded here only when its count restarts, not halfway through its q cycles. A rising
// gate restarts everything and skips the increment, so that sample plays phase 0 itself.
void SlopeGenerator::AdvanceMaster(bool rising, float f) {
  if (rising) {
    master_phase_ = 0.0f;
    for (int k = 0; k < 4; ++k) {
      counters_[k] = 0;
      ReloadRatio(k);
    }
    return;
  }
  master_phase_ += f;
  if (master_phase_ < 1.0f) return;
  master_phase_ -= 1.0f;
  for (int k = 0; k < 4; ++k) {
    if (++counters_[k] >= ratios_[k].q) {
      counters_[k] = 0;
      ReloadRatio(k);
    }
  }
}

// Triangle with its two corners smoothed over the sample they fall in; the
// output runs one sample late, carrying the correction forward.
float SlopeGenerator::Triangle(int k, float phase, float t, float w) {
  const float naive = phase < w ? phase / w : 1.0f - (phase - w) / (1.0f - w);
  // Picks the corner nearest to the phase by splitting each segment at its midpoint. The corner
  // was passed within this sample if the distance e beyond it is below t.
  const float corner = phase < 0.5f * w ? 0.0f : (phase <= 0.5f * w + 0.5f ? w : 1.0f);
  const float e = phase - corner;
  float current = 0.0f, next = 0.0f;
  if (e >= 0.0f && e < t) {
    const float x = 0.5f * e / t;
    // The change of slope per sample: w = 0.5 and t = 0.1 turn +0.2 into -0.2, so g is 0.4. At w
    // the slope bends downwards, hence the sign flip.
    float g = (1.0f / (1.0f - w) + 1.0f / w) * t;
    if (corner == w) g = -g;
    const float q = (0.5f - x) * (0.5f - x);
    current = g * (x - 0.3125f + q * (1.5f - q));
    next = g * ((0.1875f - x) + x * x * (1.5f - x * x));
  }
  const float y = corrections_[k] + current;
  // Holds the plain value until the next call, because a corner found then still has to correct
  // this sample. Each k therefore needs one waveform of its own and one call per sample; Pulse
  // uses the same array.
  corrections_[k] = next + naive;
  return y;
}

// Pulse 0/1, high from `width` on, with band-limited edges.
float SlopeGenerator::Pulse(int k, float phase, float t, float width) {
  const float corner = phase < 0.5f * width ? 0.0f : (phase <= 0.5f * width + 0.5f ? width : 1.0f);
  const float e = phase - corner;
  float current = 0.0f, next = 0.0f;
  if (e >= 0.0f && e < t) {
    const float x = e / t;
    const float sign = corner == width ? 1.0f : -1.0f;
    current = 0.5f * sign * x * x;
    next = -0.5f * sign * (1.0f - x) * (1.0f - x);
  }
  const float y = corrections_[k] + current;
  corrections_[k] = next + (phase >= width ? 1.0f : 0.0f);
  return y;
}

float SlopeGenerator::LoopingSlope(int k, float phase, float t, float w, float s, float d, bool audio, float* y) {
  // At audio rate the triangle supplies rise and fall, and the row only reshapes it. At control
  // rate the bump rows already contain both flanks, so a skewed phase is enough.
  const float x = audio ? Triangle(k, phase, t, w) : Skew(phase, w);
  if (y) *y = x;
  return BipolarFold(2.0f * ShapeAt(x, s) - 1.0f, d);
}

// Attack runs over phase 0..0.5 and release over 0.5..1, resting at 0.5 while the gate is high and
// at 1 once it is low. A gate change jumps to the start of the other half, and ArValue hides that
// jump. With t = 0.01 and pw = 0.2 the attack takes about 20 samples at 0.025 each, the release
// about 80 at 0.00625.
float SlopeGenerator::ArStep(float phase, bool high, float t, float pw) {
  const float target = high ? 0.5f : 1.0f;
  if (high && phase > 0.5f) phase = 0.0f;
  if (!high && phase < 0.5f) phase = 0.5f;
  phase += phase < 0.5f ? 0.5f * t / (pw + 0.000001f) : 0.5f * t / (1.000001f - pw);
  return std::fmin(phase, target);
}

float SlopeGenerator::ArValue(ArLevels& levels, float phase, float b) {
  const bool lower = phase <= 0.5f;
  if (lower != (levels.previous_phase <= 0.5f)) {
    levels.start = levels.value;
  } else if (phase == 1.0f) {
    levels.start = 1.0f;
  } else if (phase == 0.5f) {
    levels.start = 0.0f;
  }
  levels.previous_phase = phase;
  levels.value = lower ? levels.start + (1.0f - levels.start) * b : levels.start * b;
  return levels.value;
}

template <RampMode kRamp, OutputMode kOutput, Range kRange>
void SlopeGenerator::RenderVariant(const dsp::GateFlags* gates, ChannelFrame* out, size_t n, float f, float pw,
                                   float shape, float smoothness, float shift) {
  constexpr bool kLooping = kRamp == RampMode::Looping;
  constexpr bool kAudio = kRange == Range::Audio;
  constexpr float kScale = kLooping ? kBipolarScale : kUnipolarScale;

  const float h_target = 2.0f * shift - 1.0f;
  // Audio loops aim between rows 0 and 4, the other variants between rows 5 and 11. In the second
  // group a shape of 0.5 lands on row 8, the plain triangle.
  const float s_target = kLooping && kAudio ? 3.9999f * shape : 5.0f + 5.9999f * shape;
  const float d_target = std::fmax(2.0f * smoothness - 1.0f, 0.0f);
  const float step = 1.0f / static_cast<float>(n);
  float fj = smoothed_frequency_, pwj = smoothed_pw_, h = smoothed_shift_, s = smoothed_shape_,
        d = smoothed_fold_;
  const float df = (f - fj) * step, dpw = (pw - pwj) * step, dh = (h_target - h) * step,
              ds = (s_target - s) * step, dd = (d_target - d) * step;
  if constexpr (kOutput == OutputMode::Frequency) SelectRatioSet(shift, kAudio ? kRatiosAudio : kRatiosControl);

  for (size_t j = 0; j < n; ++j) {
    fj += df;
    pwj += dpw;
    h += dh;
    s += ds;
    d += dd;
    const bool rising = (gates[j] & dsp::kGateRising) != 0;
    const bool high = (gates[j] & dsp::kGateHigh) != 0;
    float* o = out[j].channel;

    if constexpr (kOutput == OutputMode::Frequency) {
      if constexpr (kLooping) AdvanceMaster(rising, fj);
      for (int k = 0; k < 4; ++k) {
        const float ratio = kLooping ? ratios_[k].ratio : ratio_set_[k].ratio;
        // At 0.25 the two limits in WidthClamp meet at 0.5; a larger increment would make them
        // cross.
        const float t = std::fmin(ratio * fj, 0.25f);
        frequencies_[k] = t;
        float v;
        if constexpr (kRamp == RampMode::Ad) {
          if (rising) phases_[k] = 0.0f;
          phases_[k] = std::fmin(phases_[k] + t, 1.0f);
          v = UnipolarFold(ShapeAt(Skew(phases_[k], WidthClamp(t, pwj)), s), d);
        } else if constexpr (kRamp == RampMode::Ar) {
          phases_[k] = ArStep(phases_[k], high, t, pwj);
          v = UnipolarFold(ArValue(ar_[k], phases_[k], ShapeAt(phases_[k], s)), d);
        } else {
          const float phase = Wrap((master_phase_ + static_cast<float>(counters_[k])) * ratio);
          v = LoopingSlope(k, phase, t, WidthClamp(t, pwj), s, d, kAudio, nullptr);
        }
        o[k] = kScale * v;
      }
      continue;
    }

    const float t = std::fmin(fj, 0.25f);
    frequencies_[0] = t;
    if constexpr (kOutput == OutputMode::Phase && !kLooping) {
      // The four channels differ in their widths, spread by the shift.
      const float spread = h * (h > 0.0f ? 1.0f - pwj : pwj) / 3.0f;
      if constexpr (kRamp == RampMode::Ad) {
        if (rising) phases_[0] = 0.0f;
        phases_[0] = std::fmin(phases_[0] + t, 1.0f);
      }
      for (int k = 0; k < 4; ++k) {
        // With h = 1 and pwj = 0.4 the widths are 0.4, 0.6, 0.8 and 1 before the clamp; with h =
        // -1 they run from 0.4 down to 0.
        const float w = WidthClamp(t, pwj + static_cast<float>(k) * spread);
        float v;
        if constexpr (kRamp == RampMode::Ad) {
          v = ShapeAt(Skew(phases_[0], w), s);
        } else {
          // Attack and release speeds depend on w, so each channel keeps its own phase here,
          // whereas the Ad channels share phases_[0].
          phases_[k] = ArStep(phases_[k], high, t, w);
          v = ArValue(ar_[k], phases_[k], ShapeAt(phases_[k], s));
        }
        o[k] = kScale * UnipolarFold(v, d);
      }
      continue;
    }

    const float w = WidthClamp(t, pwj);
    float phase, value, y = 0.0f;
    if constexpr (kRamp == RampMode::Ad) {
      if (rising) phases_[0] = 0.0f;
      phase = phases_[0] = std::fmin(phases_[0] + t, 1.0f);
      value = UnipolarFold(ShapeAt(Skew(phase, w), s), d);
    } else if constexpr (kRamp == RampMode::Ar) {
      phase = phases_[0] = ArStep(phases_[0], high, t, pwj);
      value = UnipolarFold(ArValue(ar_[0], phase, ShapeAt(phase, s)), d);
    } else {
      AdvanceMaster(rising, fj);
      phase = master_phase_;
      if constexpr (kOutput == OutputMode::Phase) {
        for (int k = 0; k < 4; ++k) {
          const float offset = -0.25f * static_cast<float>(k) * h;
          // A moving offset changes the channel's real speed, so its change since the last sample
          // joins the increment used for smoothing corners and limiting the width.
          const float tk = t + offset - previous_offsets_[k];
          previous_offsets_[k] = offset;
          o[k] = kScale * LoopingSlope(k, Wrap(phase + offset), tk, WidthClamp(tk, pwj), s, d, kAudio, nullptr);
        }
        continue;
      }
      value = LoopingSlope(0, phase, t, w, s, d, kAudio, &y);
    }

    if constexpr (kOutput == OutputMode::Gates) {
      o[0] = kScale * h * value;
      if constexpr (kRamp == RampMode::Ad) {
        o[1] = kGate * TriangleRow(Skew(phase, w));
        o[2] = phase >= pwj ? kGate : 0.0f;
      } else if constexpr (kRamp == RampMode::Ar) {
        // ar_[1] follows this unshaped copy separately, because its level at a gate change differs
        // from the shaped one in ar_[0].
        o[1] = kGate * ArValue(ar_[1], phase, TriangleRow(phase));
        o[2] = phase >= 0.5f ? kGate : 0.0f;
      } else if constexpr (kAudio) {
        // At audio rate the gates are pulse waves, each centred on its duty:
        // channel 4's pulse lasts 96 samples whatever the pitch, so its mean
        // would move with every note.
        const float trigger = WidthClamp(t, std::fmin(96.0f * t, 0.5f));
        o[1] = 10.0f * y - 5.0f;
        o[2] = kGate * (Pulse(2, phase, t, w) - (1.0f - w));
        // Inverted so that the high part comes first: at t = 0.001 the trigger is 0.096 wide and
        // the levels are 7.232 and -0.768, which average to zero.
        o[3] = kGate * ((1.0f - trigger) - Pulse(3, phase, t, trigger));
      } else {
        o[1] = 10.0f * TriangleRow(Skew(phase, w)) - 5.0f;
        o[2] = phase >= pwj ? kGate : 0.0f;
        o[3] = phase < std::fmin(96.0f * t, 0.5f) ? kGate : 0.0f;
      }
      if constexpr (!kLooping) o[3] = phase >= 1.0f ? kGate : 0.0f;
    } else {
      // AMPLITUDE: the shift pans the one slope across the four channels.
      const float signed_value = kScale * (h < 0.0f ? -value : value);
      const float position = std::fabs(5.1f * h);
      for (int k = 0; k < 4; ++k) {
        // Counting from 0, channel k peaks at position k + 1, so 2.5 feeds channels 1 and 2 at
        // half gain each. A position of 0, or of 5 and more, silences all four.
        const float g = std::fmax(0.0f, 1.0f - std::fabs(static_cast<float>(k + 1) - position));
        o[k] = signed_value * (kAudio ? g * (2.0f - g) : g);
      }
    }
  }
  // Storing the targets themselves keeps rounding in the per-sample steps from building up over
  // many blocks.
  smoothed_frequency_ = f;
  smoothed_pw_ = pw;
  smoothed_shift_ = h_target;
  smoothed_shape_ = s_target;
  smoothed_fold_ = d_target;
}

#define ORLUN_RENDERER(name, ramp, output, range)                                                          \
  void SlopeGenerator::name(const dsp::GateFlags* gates, const float*, ChannelFrame* out, size_t n, float f, \
                            float pw, float shape, float smoothness, float shift) {                           \
    RenderVariant<RampMode::ramp, OutputMode::output, Range::range>(gates, out, n, f, pw, shape, smoothness,  \
                                                                    shift);                                   \
  }

// For Ad and Ar the range matters only to the ratio table in Frequency and the gain curve in
// Amplitude; their Gates and Phase pairs render alike.
ORLUN_RENDERER(RenderAdGatesControl, Ad, Gates, Control)
ORLUN_RENDERER(RenderAdGatesAudio, Ad, Gates, Audio)
ORLUN_RENDERER(RenderAdAmplitudeControl, Ad, Amplitude, Control)
ORLUN_RENDERER(RenderAdAmplitudeAudio, Ad, Amplitude, Audio)
ORLUN_RENDERER(RenderAdPhaseControl, Ad, Phase, Control)
ORLUN_RENDERER(RenderAdPhaseAudio, Ad, Phase, Audio)
ORLUN_RENDERER(RenderAdFrequencyControl, Ad, Frequency, Control)
ORLUN_RENDERER(RenderAdFrequencyAudio, Ad, Frequency, Audio)
ORLUN_RENDERER(RenderLoopingGatesControl, Looping, Gates, Control)
ORLUN_RENDERER(RenderLoopingGatesAudio, Looping, Gates, Audio)
ORLUN_RENDERER(RenderLoopingAmplitudeControl, Looping, Amplitude, Control)
ORLUN_RENDERER(RenderLoopingAmplitudeAudio, Looping, Amplitude, Audio)
ORLUN_RENDERER(RenderLoopingPhaseControl, Looping, Phase, Control)
ORLUN_RENDERER(RenderLoopingPhaseAudio, Looping, Phase, Audio)
ORLUN_RENDERER(RenderLoopingFrequencyControl, Looping, Frequency, Control)
ORLUN_RENDERER(RenderLoopingFrequencyAudio, Looping, Frequency, Audio)
ORLUN_RENDERER(RenderArGatesControl, Ar, Gates, Control)
ORLUN_RENDERER(RenderArGatesAudio, Ar, Gates, Audio)
ORLUN_RENDERER(RenderArAmplitudeControl, Ar, Amplitude, Control)
ORLUN_RENDERER(RenderArAmplitudeAudio, Ar, Amplitude, Audio)
ORLUN_RENDERER(RenderArPhaseControl, Ar, Phase, Control)
ORLUN_RENDERER(RenderArPhaseAudio, Ar, Phase, Audio)
ORLUN_RENDERER(RenderArFrequencyControl, Ar, Frequency, Control)
ORLUN_RENDERER(RenderArFrequencyAudio, Ar, Frequency, Audio)

#undef ORLUN_RENDERER

}  // namespace orlun
