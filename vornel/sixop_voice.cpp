/*
 * Plays one six-operator FM voice block by block. SetPatch keeps the patch pointer and sets the
 * LFO at once; envelopes, levels and ratios are worked out by the next Render, which then returns
 * without adding sound. Later renders advance the envelopes, or read them at a fixed position when
 * sustain is set, turn them into a frequency and an amplitude per operator, and hand these to the
 * algorithm's kernels. Render does not run the LFO: modulation reaches it only through the
 * parameters.
 */
#include "vornel/sixop_voice.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "dsp/random.h"
#include "dsp/semitones.h"
#include "dsp/table_math.h"
#include "vornel/sine.h"

namespace vornel {
namespace {

constexpr float kAudibleFloor = 6.7f;  // operator levels rise from here at the least
constexpr float kSilentLevel = 0.0625f;
constexpr float kReferenceRate = 44100.0f;  // the rate that patch times are specified for

// (i/16)^(1/3).
constexpr std::array<float, 17> kVelocityCurve = [] {
  std::array<float, 17> t{};
  for (int i = 1; i < 17; ++i) t[i] = static_cast<float>(dsp::table_math::Pow(i / 16.0, 1.0 / 3.0));
  return t;
}();

constexpr float kAmpModSensitivity[4] = {0.0f, 0.2588f, 0.4274f, 1.0f};
constexpr float kPitchModSensitivity[8] = {0.0f,      0.078125f, 0.15625f,  0.2578125f,
                                           0.4296875f, 0.71875f,  1.1953125f, 2.0f};

// Coarse setting c as semitones: 12 log2(c), and one octave down for 0.
constexpr std::array<float, 32> kCoarseRatioSemitones = [] {
  std::array<float, 32> t{};
  t[0] = -12.0f;
  for (int c = 1; c < 32; ++c) t[c] = static_cast<float>(12.0 * dsp::table_math::Log(c) / dsp::table_math::kLn2);
  return t;
}();

// 2^x from the exponent field and a quadratic for the fraction.
inline float Exp2Fast(float x) {
  // Rounding down keeps f in 0..1 for negative x too, and the two coefficients sum to 1, so the
  // curve meets the next octave without a step. For x = -1.5, whole is -2, f is 0.5, and 0.25 *
  // 1.4141 gives 0.3535.
  const float whole = std::floor(x);
  const float f = x - whole;
  const int e = static_cast<int>(std::clamp(whole, -126.0f, 127.0f));
  const float scale = std::bit_cast<float>(static_cast<uint32_t>(e + 127) << 23);
  return scale * (1.0f + f * (0.6565f + 0.3435f * f));
}

// The float whose bit pattern is trunc(bits): a cheap power of two.
inline float FloatFromBits(double bits) { return std::bit_cast<float>(static_cast<int32_t>(bits)); }

float VelocityTerm(float velocity) {
  const float x = std::clamp(velocity, 0.0f, 1.0f) * 16.0f;
  const int i = std::min(static_cast<int>(x), 15);
  return 16.0f * (kVelocityCurve[i] + (x - static_cast<float>(i)) * (kVelocityCurve[i + 1] - kVelocityCurve[i])) -
         14.688f;
}

// Output and envelope levels share one scaling; quiet settings bend downwards.
int ScaleLevel(int level) {
  if (level > 19) return level + 28;
  if (level < 15) return ((36 - level) * level) >> 3;
  return level + 27;
}

// Semitone offset brought into the lookup's range, with the octaves it lost.
float RatioOf(float semitones, float factor) {
  while (semitones > 120.0f) {
    semitones -= 120.0f;
    factor *= 1024.0f;
  }
  while (semitones < -120.0f) {
    semitones += 120.0f;
    factor *= 1.0f / 1024.0f;
  }
  return factor * dsp::SemitonesToRatio(semitones);
}

}  // namespace

void FmEnvelope::Init(bool operator_curve) {
  *this = FmEnvelope();
  operator_curve_ = operator_curve;
}

void FmEnvelope::Set(const float* rates, const float* levels) {
  std::copy(rates, rates + 4, rate_);
  std::copy(levels, levels + 4, level_);
}

float FmEnvelope::StageValue(float from, float to, float phase) const {
  // Rises lift both ends to the floor and bend: half-way through, 0.667 of the distance is done.
  // With both ends below the floor the result is the floor itself. Falls, and the whole pitch
  // envelope, are straight lines.
  if (operator_curve_ && to > from) {
    const float a = std::max(from, kAudibleFloor);
    const float b = std::max(to, kAudibleFloor);
    return a + (b - a) * phase * (1.6666675f - 0.666667f * phase);
  }
  return from + (to - from) * phase;
}

float FmEnvelope::Value() const {
  float from = start_;
  if (from == kFromPreviousLevel) from = level_[stage_ == 0 ? 3 : stage_ - 1];
  return StageValue(from, level_[stage_], phase_);
}

float FmEnvelope::Step(bool gate, float rate_factor, float attack, float release) {
  // The gate is compared with the stage, so no edge memory is needed: stage 3 is the release, 0 to
  // 2 belong to a held key. Value() must be read before the stage changes, so that the new stage
  // starts from the present level.
  if (gate && stage_ == 3) {
    start_ = Value();
    stage_ = 0;
    phase_ = 0.0f;
  } else if (!gate && stage_ < 3) {
    start_ = Value();
    stage_ = 3;
    phase_ = 0.0f;
  }
  phase_ += rate_factor * (gate ? attack : release) * rate_[stage_];
  if (phase_ >= 1.0f) {
    phase_ = 1.0f;
    // At most one stage ends per call, and the excess phase is dropped. Stages 2 and 3 stay at
    // phase 1 and hold their level until the gate changes.
    if (stage_ < 2) {
      ++stage_;
      phase_ = 0.0f;
      start_ = kFromPreviousLevel;
    }
  }
  return Value();
}

float FmEnvelope::ValueAt(float t, float sustain_point) const {
  if (t > sustain_point) {
    const float d = rate_[3] * (t - sustain_point);
    if (d >= 1.0f) return level_[3];
    return StageValue(ValueAt(sustain_point, sustain_point), level_[3], d);
  }
  // Walks the stages by duration and touches no state. With rates of 0.001 and levels 1, 0.5,
  // 0.25, 0, t = 1500 leaves 500 for stage 1, half-way from 1 to 0.5: 0.75.
  for (int stage = 0; stage < 3; ++stage) {
    const float duration = 1.0f / rate_[stage];
    if (t < duration) return StageValue(level_[stage == 0 ? 3 : stage - 1], level_[stage], t * rate_[stage]);
    t -= duration;
  }
  return level_[2];
}

void FmLfo::Init(float sample_rate) {
  *this = FmLfo();
  one_over_sample_rate_ = 1.0f / sample_rate;
}

void FmLfo::Set(const SixOpPatch& patch) {
  // A rate of 99 gives s = 255 and m = 16, about 23.9 cycles per second; 35 gives s = 90, m = 11
  // and about 5.8. The minimum of 1 keeps rate 0 moving.
  int s = patch.lfo_rate * 165 >> 6;
  if (s == 0) s = 1;
  const int m = s < 160 ? 11 : ((s - 160) >> 4) + 11;
  frequency_ = 0.005865f * static_cast<float>(s * m) * one_over_sample_rate_;
  if (patch.lfo_delay == 0) {
    delay_rate_1_ = delay_rate_2_ = 100000.0f * one_over_sample_rate_;
  } else {
    const int v = 99 - patch.lfo_delay;
    const int a = ((v & 15) | 16) << ((v >> 4) + 1);
    const int b = std::max(a & 0xFF80, 128);
    delay_rate_1_ = 0.005865f * static_cast<float>(a) * one_over_sample_rate_;
    delay_rate_2_ = 0.005865f * static_cast<float>(b) * one_over_sample_rate_;
  }
  amp_depth_ = 0.01f * patch.lfo_amp_depth;
  pitch_depth_ = patch.lfo_pitch_depth * 0.01f * kPitchModSensitivity[patch.pitch_mod_sensitivity];
  waveform_ = patch.lfo_waveform;
  key_sync_ = patch.lfo_reset_phase != 0;
}

void FmLfo::Reset() {
  if (key_sync_) phase_ = 0.0f;
  delay_ = 0.0f;
}

void FmLfo::UpdateValue() {
  switch (waveform_) {
    case 0: value_ = 2.0f * std::fabs(phase_ - 0.5f); break;
    case 1: value_ = 1.0f - phase_; break;
    case 2: value_ = phase_; break;
    case 3: value_ = phase_ < 0.5f ? 0.0f : 1.0f; break;
    case 4: {
      float p = phase_ + 0.5f;
      if (p >= 1.0f) p -= 1.0f;
      value_ = 0.5f + 0.5f * Sine(p);
      break;
    }
    default: value_ = random_value_; break;
  }
}

void FmLfo::Step(float samples) {
  phase_ += frequency_ * samples;
  if (phase_ >= 1.0f) {
    // The factory frequency can step past a whole cycle in one block.
    phase_ -= std::floor(phase_);
    random_value_ = dsp::Random::NextFloat();
  }
  UpdateValue();
  delay_ += samples * (delay_ < 0.5f ? delay_rate_1_ : delay_rate_2_);
  delay_ = std::min(delay_, 1.0f);
}

void FmLfo::Scrub(float samples) {
  const float x = frequency_ * samples;
  // Phase comes from the absolute position, not from the last call. A new random value is drawn
  // when the whole-cycle count changes, in either direction.
  const int32_t cycles = static_cast<int32_t>(x);
  phase_ = x - static_cast<float>(cycles);
  if (cycles != last_cycle_) {
    last_cycle_ = cycles;
    random_value_ = dsp::Random::NextFloat();
  }
  UpdateValue();
  float d = delay_rate_1_ * samples;
  if (d > 0.5f) d = delay_rate_2_ * (samples - 0.5f / delay_rate_1_) + 0.5f;
  delay_ = std::min(d, 1.0f);
}

float FmLfo::pitch_mod() const {
  // No modulation for the first half of the delay, then a fade-in: a delay_ of 0.75 gives half
  // depth.
  const float gain = delay_ < 0.5f ? 0.0f : 2.0f * delay_ - 1.0f;
  return pitch_depth_ * (value_ - 0.5f) * gain;
}

float FmLfo::amp_mod() const {
  const float gain = delay_ < 0.5f ? 0.0f : 2.0f * delay_ - 1.0f;
  return amp_depth_ * (1.0f - value_) * gain;
}

void SixOpVoice::Init(const CompiledFmAlgorithms* algorithms, float sample_rate) {
  algorithms_ = algorithms;
  sample_rate_ = sample_rate;
  one_over_sample_rate_ = 1.0f / sample_rate;
  a0_ = 55.0f / sample_rate;
  // A voice that was never struck must not be loud: the term a note would
  // give at the factory velocity, not an out-of-range placeholder.
  velocity_term_ = VelocityTerm(FmVoiceParameters().velocity);
  lfo_.Init(sample_rate);
  for (FmEnvelope& e : envelopes_) e.Init(true);
  pitch_envelope_.Init(false);
}

void SixOpVoice::SetPatch(const SixOpPatch* patch) {
  // Only the pointer is compared and kept: the patch must outlive its use here, and edits in place
  // go unnoticed unless ClearPatch comes first.
  if (patch == patch_) return;
  patch_ = patch;
  lfo_.Set(*patch);
  patch_changed_ = true;
}

void SixOpVoice::SetUpFromPatch() {
  const SixOpPatch& p = *patch_;
  const float time_scale = kReferenceRate / sample_rate_;

  float levels[4], rates[4];
  for (int k = 0; k < 4; ++k) {
    const float x = p.pitch_level[k] / 32.0f;
    const float y = std::max(std::fabs(x - 1.5425f) - 1.0f, 0.0f);
    // In octaves: setting 50 gives 0, and 99 gives x = 3.094, y = 0.551 and about +4.
    levels[k] = (1.0f + 5.3056f * y * y) * (x - 1.5625f);
  }
  for (int k = 0; k < 4; ++k) {
    const float r = p.pitch_rate[k];
    const float base = r * 2.0440102e-6f * ((r / 100.0f) * (r / 100.0f) * (r / 100.0f) * (r / 100.0f) + 0.3333f) +
                       1.0645887e-6f;
    const float delta = std::fabs(levels[k] - levels[(k + 3) & 3]);
    float rate;
    if (delta != 0.0f) {
      rate = base / delta;
    } else {
      rate = k < 3 ? 0.2f : base;
    }
    rates[k] = rate * time_scale;
  }
  pitch_envelope_.Set(rates, levels);

  for (int i = 0; i < kFmOperatorCount; ++i) {
    const SixOpOperator& op = p.op[i];
    const int c = ScaleLevel(op.level_out);
    // Headroom left up to 127: with level_out 99, c is 127, and velocity, key scaling or
    // brightness can only lower the operator.
    level_limits_[i] = static_cast<float>(127 - c);

    for (int k = 0; k < 4; ++k) {
      const int total = (ScaleLevel(op.level[k]) & ~1) + c;
      levels[k] = total < 134 ? kSilentLevel : static_cast<float>(total - 133) / 8.0f;
    }
    for (int k = 0; k < 4; ++k) {
      const int r41 = op.rate[k] * 41;
      const float q = static_cast<float>((((r41 >> 6) & 3) | 4) << ((r41 >> 8) + 2));
      const float from = levels[(k + 3) & 3], to = levels[k];
      float rate;
      if (from == to) {
        rate = (k == 0 && op.level[0] == 0) ? q * 7.1525574e-7f : q * 3.576279e-8f;
      } else if (from > to) {
        rate = q * 5.9604645e-8f / (from - to);
      } else {
        // Distances are measured from the floor, as StageValue draws the rise. Both ends under it
        // leave nothing to divide by, and the stage passes almost at once.
        const float a = std::max(from, kAudibleFloor), b = std::max(to, kAudibleFloor);
        rate = a == b ? 1.0f : q * 4.2915343e-7f / (b - a);
      }
      rates[k] = rate * time_scale;
    }
    envelopes_[i].Set(rates, levels);

    float semitones, factor;
    if (op.mode) {
      // A fixed frequency in Hz: 100 steps are 39.864 semitones, a factor of ten, so coarse 2,
      // fine 0 and detune 7 give about 100 Hz. Detune 7 cancels the -0.105 below.
      semitones = static_cast<float>((op.coarse & 3) * 100 + op.fine) * 0.39864f;
      factor = 1.0f;
    } else {
      semitones = kCoarseRatioSemitones[op.coarse];
      factor = 1.0f + 0.01f * op.fine;
    }
    semitones += 0.015f * op.detune - 0.105f;
    const float value = RatioOf(semitones, factor);
    // RatioOf gives a positive value here, so the sign is free to mark a fixed frequency for
    // Render.
    ratios_[i] = op.mode ? -value : value;
  }
}

void SixOpVoice::Render(const FmVoiceParameters& parameters, float* const* buses, size_t m) {
  if (patch_changed_) {
    SetUpFromPatch();
    patch_changed_ = false;
    // The set-up render plays nothing; a key-on that arrived with it would
    // often be over by the next render, so it is kept for that one.
    key_on_pending_ = parameters.gate && !previous_gate_;
    return;
  }
  // A pending key-on acts as the gate for this one render even if the key is already up;
  // previous_gate_ is still low, so it counts as a rising edge.
  const bool gate = parameters.gate || key_on_pending_;
  key_on_pending_ = false;
  const SixOpPatch& p = *patch_;
  const float e = parameters.envelope_control;
  // Works on the exponent field, where 67108864 is eight octaves: envelope_control 0, 0.5 and 1
  // give attack factors of 16, 1 and 1/16. The release factor peaks at 1 for a setting of 0.3.
  const float attack = FloatFromBits(1098907648.0 - 67108864.0 * e);
  const float release = FloatFromBits(1065353216.0 - 67108864.0 * std::fabs(e - 0.3f));
  const float sustain_point = 1.5f * sample_rate_;
  const float t = sustain_point * e;
  const float samples = static_cast<float>(m);

  const float pitch_env = parameters.sustain ? pitch_envelope_.ValueAt(t, sustain_point)
                                             : pitch_envelope_.Step(gate, samples, attack, release);
  // Note 69 without modulation lies 60 semitones above 13.75 Hz: 440 Hz, held here in cycles per
  // sample.
  const float f0 = a0_ * 0.25f * RatioOf(parameters.note - 9.0f + 12.0f * (parameters.pitch_mod + pitch_env), 1.0f);

  const bool rising = gate && !previous_gate_;
  // Level and rate scaling use the note and velocity of the key-on, so a later note change moves
  // only the pitch. Sustain mode refreshes both on each render.
  if (rising || parameters.sustain) {
    velocity_term_ = VelocityTerm(parameters.velocity);
    latched_note_ = parameters.note;
  }
  previous_gate_ = gate;
  if (rising && p.reset_phase) {
    for (FmOperator& op : ops_) op.phase = 0;
  }

  const uint8_t* opcodes = kFmAlgorithmOpcodes[p.algorithm];
  float frequencies[kFmOperatorCount], amplitudes[kFmOperatorCount];
  for (int i = 0; i < kFmOperatorCount; ++i) {
    const SixOpOperator& op = p.op[i];
    frequencies[i] = ratios_[i] > 0.0f ? f0 * ratios_[i] : -ratios_[i] * one_over_sample_rate_;

    float level;
    if (parameters.sustain) {
      level = envelopes_[i].ValueAt(t, sustain_point);
    } else {
      const float k = FloatFromBits(op.rate_scaling * 262144.0 * (latched_note_ * 0.33333 - 7.0) + 1065353216.0);
      level = envelopes_[i].Step(gate, k * samples, attack, release);
    }

    const float d = latched_note_ - op.break_point - 15.0f;
    const bool right = d > 0.0f;
    const int curve = right ? op.right_curve : op.left_curve;
    float x = std::fabs(d);
    // Curves 1 and 2 grow with the cube of the distance, up to 96; the others are straight. At 48
    // semitones x becomes about 12. Curves 0 and 1 then lower the level.
    if (curve == 1 || curve == 2) {
      const float u = std::min(0.010467f * x, 1.0f);
      x = 96.0f * u * u * u;
    }
    if (curve == 0 || curve == 1) x = -x;
    float sum = 0.02677f * x * (right ? op.right_depth : op.left_depth) +
                velocity_term_ * op.velocity_sensitivity;
    if ((opcodes[i] & kFmDestinationMask) != 0) sum += 32.0f * parameters.brightness - 16.0f;
    level += 0.125f * std::min(sum, level_limits_[i]);

    const float sensitivity = kAmpModSensitivity[op.amp_mod_sensitivity];
    // One unit of level is about a doubling of amplitude. Full modulation at sensitivity 1 makes
    // the inner power 1, which pulls the level to 0 and the amplitude to 2^-14.
    amplitudes[i] = Exp2Fast((1.0f - Exp2Fast(6.4f * sensitivity * parameters.amp_mod - 6.4f)) * level - 14.0f);
  }

  const FmSlot* slots = (*algorithms_)[p.algorithm];
  for (int i = 0; i < kFmOperatorCount;) {
    const FmSlot& slot = slots[i];
    if (slot.kernel == nullptr) {
      ++i;
      continue;
    }
    // Each kernel takes slot.count operators from i on, so count must be at least 1 for the loop
    // to end. Kernels run in operator order, so a later one can read a bus that an earlier one
    // filled.
    slot.kernel(ops_ + i, frequencies + i, amplitudes + i, feedback_state_, p.feedback,
                buses[slot.input_bus], buses[slot.output_bus], m);
    i += slot.count;
  }
}

}  // namespace vornel
