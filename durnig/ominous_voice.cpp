#include "durnig/ominous_voice.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

#include "dsp/clamp.h"
#include "dsp/fixed_point.h"
#include "dsp/low_cut.h"
#include "dsp/semitones.h"
#include "dsp/sine_table.h"
#include "dsp/tan_pi.h"
#include "dsp/gate_flags.h"
#include "durnig/tables.h"

namespace durnig {
namespace {

constexpr int kSineSize = 4096;
constexpr std::array<float, kSineSize + 1> kSine = dsp::SineTable<kSineSize>();

// Modulator offset in semitones by ratio parameter (read at x * 128).
constexpr float kRatios[129] = {
    -12, -12, -12, -11.84, -11.84, -11.84, -11.11, -10.38, -9.65, -8.92, -8.19, -7.46, -6.73, -6,
    -6, -6, -5.5455117, -5.0910234, -4.6365347, -4.1820464, -4.1820464, -4.1820464, -3.6592906,
    -3.136535, -2.613779, -2.0910232, -1.5682675, -1.0455116, -0.5227558, 0, 0, 0, 0.16, 0.16,
    0.16, 0.89, 1.62, 2.35, 3.08, 3.81, 4.54, 5.27, 6, 6, 6, 6.4544883, 6.9089766, 7.3634653,
    7.8179536, 7.8179536, 7.8179536, 8.28553, 8.753106, 9.220683, 9.688259, 9.688259, 9.688259,
    10.266194, 10.84413, 11.422065, 12, 12, 12, 12.16, 12.16, 12.16, 12.629775, 13.09955,
    13.569325, 14.0391, 14.0391, 14.0391, 14.907619, 15.776139, 16.644659, 17.51318, 17.51318,
    17.51318, 18, 18, 18, 18.509775, 19.01955, 19.01955, 19.01955, 19.817953, 19.817953,
    19.817953, 20.663864, 21.509775, 21.509775, 21.509775, 22.132332, 22.754887, 23.377443, 24,
    24, 24, 24.509775, 25.01955, 25.01955, 25.01955, 25.47404, 25.928526, 26.383015, 26.837503,
    26.837503, 26.837503, 27.35032, 27.863136, 27.863136, 27.863136, 28.397352, 28.931568,
    29.465784, 30, 30, 30, 30.75, 31.5, 32.25, 33, 33.75, 34.5, 35.25, 36, 36, 36, 36};

// Second oscillator's detune in semitones by bow level (read at x * 64).
constexpr float kDetunes[65] = {
    -24, -24, -24, -23, -22, -21, -20, -19, -18, -17, -16, -15, -14, -13, -12, -12, -12,
    -11.95, -11.95, -11.95, -10.2125, -8.475, -6.7375, -5, -5, -5, -3.7625, -2.525, -1.2875,
    -0.05, -0.05, -0.05, 0, 0, 0, 0.05, 0.05, 0.05, 1.7875, 3.525, 5.2625, 7, 7, 7, 8.25, 9.5,
    10.75, 12, 12, 12, 12.875, 13.75, 14.625, 15.5, 17.25, 19, 19, 19, 20.25, 21.5, 22.75, 24,
    24, 24, 24};

constexpr int kTaps = static_cast<int>(kDecimatorTaps.size());
constexpr float kHalfTaps[kTaps / 2 + 1] = {
    -0.001859273,  0.0011849375,  0.0012124134,  0.0013696887,  0.0015554067,  0.0016857618,
    0.0016929224,  0.0015261825,  0.0011572293,  0.0005822126,  -0.00017291613, -0.001054897,
    -0.0019817094, -0.0028525663, -0.0035553721, -0.0039771614, -0.0040206485, -0.0036166525,
    -0.002735862,  -0.0013997202, 0.00031431706, 0.0022727586,  0.0042950734,  0.006166174,
    0.007654982,   0.008534834,   0.008614354,   0.007761248,   0.0059190243,  0.0031337363,
    -0.0004459348, -0.0045632906, -0.008867277,  -0.01293206,   -0.016287075,  -0.018456327,
    -0.018994128,  -0.01754247,   -0.013838153,  -0.0077895746, 0.0005415236,  0.010920253,
    0.022936167,   0.036030557,   0.0495306,     0.06269623,    0.07476924,    0.085030906,
    0.09285403,    0.09775362,    0.09942211};

constexpr float kPanRate[2] = {1.0f, 1.123456f};
constexpr float kCentreOffset[2] = {-0.7f, 0.7f};
// A pair's sidebands land on 0 Hz where its ratio is whole (the modulator an
// octave below the carrier, on it or octaves above), and near it as a slow
// beat where the ratio is a little off one (the factory MALLET's 12.16
// semitones): an offset the level would switch on and off as a thump. Each
// oscillator passes a low cut under the pair's lower frequency before its
// level.
constexpr float kTwoTo31 = 2147483648.0f;
constexpr float kTwoTo32 = 4294967296.0f;

// Cycles per sample of a pitch in semitones, from -48 up to the table's top.
float PitchToFrequency(float pitch) {
  const int32_t i = dsp::TruncClamp(pitch * 256.0f, -12288, 0xCFFF) + 12288;
  return kNoteCoarse[i >> 8] * dsp::kSemitoneRatioFine[i & 255];
}

// Truncation to a phase with saturation: negative shifts nothing.
uint32_t ToPhase(float y) {
  if (!(y > 0.0f)) return 0;
  if (y >= kTwoTo32) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(y);
}

float Sine(uint32_t phase) {
  const uint32_t k = phase >> 20;
  const float f = static_cast<float>(phase & 0xFFFFF) * (1.0f / 1048576.0f);
  return kSine[k] + (kSine[k + 1] - kSine[k]) * f;
}

// sin(2 pi x) for x in 0..1.
float SineOfTurn(float x) {
  return dsp::InterpolateClamped(kSine.data(), kSine.size(), x * static_cast<float>(kSineSize));
}

// Geometry morphs low-pass (0) through high-pass (0.5) to band-pass (1).
float Morph(dsp::Svf<>& filter, float x, float geometry) {
  const dsp::SvfOutputs o = filter.Process(x);
  if (geometry < 0.5f) return (1.0f - 2.0f * geometry) * o.lp - 2.0f * geometry * o.hp;
  return (2.0f * geometry - 1.0f) * o.bp - (2.0f - 2.0f * geometry) * o.hp;
}

}  // namespace

constinit const std::array<float, kTaps> kDecimatorTaps = [] {
  std::array<float, kTaps> t{};
  for (int k = 0; k <= kTaps / 2; ++k) t[k] = t[kTaps - 1 - k] = kHalfTaps[k];
  return t;
}();

FmOscillator::Block FmOscillator::Prepare(size_t n, float pitch, float ratio, float feedback,
                                          float index_target) const {
  const float r = dsp::InterpolateClamped(kRatios, std::size(kRatios), ratio * 128.0f);
  Block b;
  b.carrier_step = static_cast<uint32_t>(PitchToFrequency(pitch) * kTwoTo32);
  b.modulator_step = static_cast<uint32_t>(PitchToFrequency(pitch + r) * kTwoTo32);
  // High notes with a wide ratio lose modulation, keeping aliasing down.
  const float x = pitch - 60.0f + 24.0f * feedback + 0.75f * r;
  float a = 1.0f;
  if (x > 0.0f) {
    a = 1.0f - 0.0015f * x * x;
    a = a > 0.0f ? a : 0.0f;
  }
  b.depth = a * kTwoTo31;
  b.feedback_depth = feedback * kTwoTo31;
  b.index_step = n > 0 ? (index_target - index_) / static_cast<float>(n) : 0.0f;
  return b;
}

// Inline, so that the voice's loop keeps both oscillators in registers.
float FmOscillator::Step(const Block& b, float input) {
  index_ += b.index_step;
  modulator_phase_ += b.modulator_step;
  const float m = Sine(modulator_phase_ + ToPhase(b.feedback_depth * last_output_));
  carrier_phase_ += b.carrier_step;
  last_output_ = Sine(carrier_phase_ + ToPhase(b.depth * (m * index_ + input)));
  return last_output_;
}

void Panner::Init(float centre_offset) {
  *this = {};
  centre_offset_ = centre_offset;
}

void Panner::Process(const float* in, float* centre, float* sides, size_t count) {
  constexpr float kF = 0.31287f;
  constexpr float kDamping = 1.0f;
  if (count > kMaxBlock) count = kMaxBlock;
  for (size_t i = 0; i < count; ++i) filtered_[i] = low_pass_.Step(in[i], kF, kDamping);
  const float sway = SineOfTurn(phase);
  const float q = (centre_offset_ + (sway - centre_offset_) * amount) * 0.125f;
  const float target_left = SineOfTurn(q + 0.125f);
  const float target_right = SineOfTurn(q + 0.375f);
  const float n = static_cast<float>(count);
  const float step_left = count > 0 ? (target_left - gain_left_) / n : 0.0f;
  const float step_right = count > 0 ? (target_right - gain_right_) / n : 0.0f;
  const float cosine = SineOfTurn(phase < 0.75f ? phase + 0.25f : phase - 0.75f);
  const float w = (0.5f * amount * cosine + 0.5f) * amount;
  for (size_t i = 0; i < count; ++i) {
    gain_left_ += step_left;
    gain_right_ += step_right;
    const float v = in[i] + w * (filtered_[i] - in[i]);
    centre[i] += 0.5f * (gain_left_ + gain_right_) * v;
    sides[i] += 0.71428573f * (gain_left_ - gain_right_) * v;
  }
}

void OminousVoice::Init() {
  envelope_.Init();
  envelope_.levels[0] = 0.0f;
  envelope_.levels[1] = 1.0f;
  envelope_.levels[2] = 0.5f;
  envelope_.levels[3] = 0.0f;
  for (int s = 0; s < 3; ++s) envelope_.times[s] = 0.5f;
  gate_flags_ = dsp::kGateLow;
  previous_level_ = 0.0f;
  for (int j = 0; j < 2; ++j) {
    channels_[j] = {};
    channels_[j].panner.Init(kCentreOffset[j]);
  }
}

void OminousVoice::Process(const ObjectPatch& patch, bool gate, const float* blow_in,
                           const float* strike_in, float* raw, float* centre, float* sides,
                           float note, float strength, size_t count) {
  if (count > kMaxBlock) count = kMaxBlock;
  const float c = patch.contour;
  ContourEnvelope& e = envelope_;
  e.levels[0] = 0.0f;
  e.levels[1] = 1.0f;
  e.levels[3] = 0.0f;
  e.times[0] = 0.0f;
  if (c < 0.4f) {
    e.levels[2] = 0.0f;
    e.times[1] = e.times[2] = 0.36f + 1.125f * c;
  } else if (c < 0.6f) {
    e.levels[2] = 5.0f * c - 2.0f;
    e.times[1] = e.times[2] = 0.8f;
  } else {
    e.levels[2] = 1.0f;
    e.times[1] = e.times[2] = 1.62f - 1.35f * c;
  }
  e.shapes[0] = 2;
  e.shapes[1] = 1;
  e.shapes[2] = 1;
  e.segment_count = 3;
  e.sustain_segment = 2;
  e.loop_start = e.loop_end = 0;
  gate_flags_ = dsp::NextGateFlags(gate_flags_, gate);
  const dsp::GateFlags flags = gate_flags_;
  // The accent lifts the note, not the silence around it.
  const float accent = strength >= 0.5f ? 2.0f * strength - 1.0f : 0.0f;
  const float level = e.Process(flags) * (1.0f + accent);

  damping_ += 0.1f * (patch.damping - damping_);
  const float s = damping_;
  float y = 0.5f * note - 20.0f + 140.0f * patch.brightness +
            120.0f * level * (s <= 0.9f ? 1.1f * s : 0.99f);
  y = y > -12.0f ? y : -12.0f;
  const float x1 = PitchToFrequency(y);
  const float d = patch.geometry - 0.6f;
  const float k = 1.72f - 2.0f * d * d;
  channels_[0].filter.Set(dsp::TanPi5(x1), 1.0f / k);
  channels_[1].filter.Set(dsp::TanPi5(x1 * (1.0f + patch.modulation_offset)), 0.8f / k);

  const float n = static_cast<float>(count);
  const float level_step = count > 0 ? (level - previous_level_) / n : 0.0f;
  const float s2 = s * s;
  const float ceiling = 1.0f + 0.5f * s2 * s2;
  for (size_t i = 0; i < count; ++i) raw[i] = centre[i] = sides[i] = 0.0f;
  bow_timbre_ += 0.01f * (patch.bow_timbre - bow_timbre_);
  const float b = bow_timbre_;
  const float variation = patch.exciter_variation;

  struct Setting {
    const float* input;
    float detune;
    float ratio;
    float timbre;
    float level;
  };
  const Setting settings[2] = {
      {blow_in, 0.0f, patch.flow, patch.blow_timbre, patch.blow_level},
      {strike_in, dsp::InterpolateClamped(kDetunes, std::size(kDetunes), patch.bow_level * 64.0f),
       patch.mallet, patch.strike_timbre, patch.strike_level},
  };
  const size_t fast = count * kOversampling;
  FmOscillator::Block blocks[2];
  for (int j = 0; j < 2; ++j) {
    Channel& ch = channels_[j];
    const Setting& set = settings[j];
    // Linear upsampling by repeated steps.
    for (size_t i = 0; i < count; ++i) {
      const float step = (set.input[i] - ch.last_input) * 0.125f;
      float v = ch.last_input;
      for (int o = 0; o < kOversampling; ++o) {
        upsampled_[j][i * kOversampling + o] = v;
        v += step;
      }
      ch.last_input = v;
    }
    // Three octaves down, so the 32 kHz tables serve the 256 kHz rate.
    blocks[j] = ch.oscillator.Prepare(fast, note - 36.0f + set.detune, set.ratio,
                                      (0.25f + 0.15f * variation) * b,
                                      (2.0f - variation * b) * set.timbre);
  }
  // Both channels' oscillators and anti-aliasing filters in one loop: each
  // is a chain of steps, every one waiting on the last, and two chains at
  // once keep the processor busy. Worked on as locals, they stay in
  // registers.
  FmOscillator oscillators[2] = {channels_[0].oscillator, channels_[1].oscillator};
  dsp::Chamberlin anti_alias[2] = {channels_[0].anti_alias, channels_[1].anti_alias};
  for (size_t i = 0; i < fast; ++i) {
#pragma GCC unroll 2
    for (int j = 0; j < 2; ++j) {
      constexpr float kAaF = 0.618034f;
      const float out = oscillators[j].Step(blocks[j], upsampled_[j][i]);
      oscillator_out_[j][i] = anti_alias[j].Step(out, kAaF, 2.0f);
    }
  }
  for (int j = 0; j < 2; ++j) {
    channels_[j].oscillator = oscillators[j];
    channels_[j].anti_alias = anti_alias[j];
  }

  for (int j = 0; j < 2; ++j) {
    Channel& ch = channels_[j];
    const Setting& set = settings[j];
    ch.decimator.Process(oscillator_out_[j], decimated_, count);
    const uint32_t lower = std::min(blocks[j].carrier_step, blocks[j].modulator_step);
    const float lowest = static_cast<float>(lower) * (kOversampling / kTwoTo32);
    dsp::TuneLowCut(ch.low_cut, lowest, kSampleRate);
    // The oscillators run on between notes; the level closes both the
    // filtered path and the dry one that low SPACE lets through.
    for (size_t i = 0; i < count; ++i) {
      ch.vca += 0.01f * (set.level - ch.vca);
      const float v = ch.low_cut.Process(decimated_[i]).hp * ch.vca;
      float gain = (previous_level_ + static_cast<float>(i) * level_step) * ceiling;
      gain = gain < 1.0f ? gain : 1.0f;
      raw[i] += v * gain;
      decimated_[i] = Morph(ch.filter, v, patch.geometry) * gain;
    }
    const float position = patch.position;
    float phase = ch.panner.phase + 0.001f * position * position * kPanRate[j];
    phase -= static_cast<float>(static_cast<int>(phase));
    ch.panner.phase = phase;
    ch.panner.amount = (2.0f - position) * position;
    ch.panner.Process(decimated_, centre, sides, count);
  }
  previous_level_ = level;
}

}  // namespace durnig
