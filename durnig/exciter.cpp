/*
 * Makes one block of excitation at a time with the generator that model selects. Process clamps
 * the controls first, because they index tables and recordings, then runs one generator. The two
 * sample models return directly, while the others go on through LowPass. Generators share phase_,
 * countdown_ and damping_state_, so these carry over when the model changes.
 */
#include "durnig/exciter.h"

#include "dsp/clamp.h"
#include "dsp/random.h"
#include "dsp/semitones.h"
#include "dsp/gate_flags.h"
#include "durnig/sample_banks.h"
#include "durnig/tables.h"

namespace durnig {
namespace {

constexpr float kFromWord = 1.0f / 4294967296.0f;
constexpr float kFromShort = 1.0f / 32768.0f;
constexpr uint32_t kRestartChance = 42949672;  // one word in a hundred
constexpr int kBlowWindow = 8192;

float Uniform() { return static_cast<float>(dsp::Random::NextWord()) * kFromWord; }

}  // namespace

void Exciter::Init() {
  *this = {};
  model = kImpulse;
  timbre = 0.99f;
  level_ = 0.5f;
}

void Exciter::Process(dsp::GateFlags flags, float* out, size_t count) {
  // Generators that compute no damping leave this 0 in place, so a value from an earlier model
  // does not linger.
  damping_out_ = 0.0f;
  parameter = dsp::Clamp01(parameter);
  timbre = dsp::Clamp01(timbre);
  variation = dsp::Clamp01(variation);
  switch (model) {
    case kNoiseSample: ProcessNoiseSample(out, count); return;
    case kStrikeSample: ProcessStrikeSample(flags, out, count); return;
    case kImpulse: ProcessImpulse(flags, out, count); break;
    case kDelayedImpulse: ProcessDelayedImpulse(flags, out, count); break;
    case kBounces: ProcessBounces(flags, out, count); break;
    default: ProcessSignNoise(flags, out, count); break;
  }
  LowPass(out, count);
}

void Exciter::LowPass(float* out, size_t count) {
  // h comes from its own table, r being fixed.
  filter_.Set(Lookup(kExciterG, timbre), 2.0f, Lookup(kExciterH, timbre));
  for (size_t i = 0; i < count; ++i) out[i] = filter_.Process(out[i]).lp;
}

// The damping state settles towards 1 while the gate is low, once a block.
void Exciter::ReleaseDamping(dsp::GateFlags flags) {
  if (flags & dsp::kGateRising) damping_state_ = 0.0f;
  // With the gate high the state holds its value. From 0 it passes one half after 14 low blocks,
  // as 0.95^14 is about 0.49.
  if (!(flags & dsp::kGateHigh)) damping_state_ = 0.95f * damping_state_ + 0.05f;
}

void Exciter::ProcessNoiseSample(float* out, size_t count) {
  // The phase has 17 fractional bits, so 131072 is one recorded sample per output sample, reached
  // at timbre 5/6 where the semitones are 0.
  const uint32_t step = static_cast<uint32_t>(dsp::SemitonesToRatio(72.0f * timbre - 60.0f) * 131072.0f);
  // The 32-bit phase spans 32768 samples, so the window plus the phase stays
  // inside the bank.
  const int start = static_cast<int>(variation * kBlowWindow);
  const uint32_t restart = static_cast<uint32_t>(parameter * 32767.0f) << 17;
  for (size_t i = 0; i < count; ++i) {
    const int k = start + static_cast<int>(phase_ >> 17);
    const float f = static_cast<float>(phase_ & 0x1FFFF) * (1.0f / 131072.0f);
    const float a = kBlowBank[k];
    const float b = kBlowBank[k + 1];
    out[i] = (a + (b - a) * f) * kFromShort;
    // A restart comes after 100 samples on average and jumps to the place set by parameter, so
    // playback keeps returning there.
    if (dsp::Random::NextWord() < kRestartChance) phase_ = restart;
    else phase_ += step;
  }
}

void Exciter::ProcessStrikeSample(dsp::GateFlags flags, float* out, size_t count) {
  if (flags & dsp::kGateRising) phase_ = 0;
  const uint32_t step = static_cast<uint32_t>(dsp::SemitonesToRatio(72.0f * timbre - 29.0f) * 65536.0f);
  // Parameter 1 selects hit 0 and lower values move up the bank: 0.7 gives y = 2.4, a mix of 60%
  // hit 2 and 40% hit 3. At 0 the pair is pulled back by one with c = 1, so the second hit of the
  // pair stays inside the bank.
  const float y = 8.0f - 8.0f * parameter;
  int k = static_cast<int>(y);
  float c = y - static_cast<float>(k);
  if (k >= kStrikeHitCount - 1) {
    k = kStrikeHitCount - 2;
    c = 1.0f;
  }
  const int16_t* hit_a = kStrikeBank + kStrikeBounds[k];
  const int16_t* hit_b = kStrikeBank + kStrikeBounds[k + 1];
  const uint32_t last_a = static_cast<uint32_t>(kStrikeBounds[k + 1] - kStrikeBounds[k] - 1);
  const uint32_t last_b = static_cast<uint32_t>(kStrikeBounds[k + 2] - kStrikeBounds[k + 1] - 1);
  for (size_t n = 0; n < count; ++n) {
    const uint32_t i = phase_ >> 16;
    const float f = static_cast<float>(phase_ & 0xFFFF) * (1.0f / 65536.0f);
    const float a = i < last_a ? hit_a[i] + (hit_a[i + 1] - hit_a[i]) * f : 0.0f;
    const float b = i < last_b ? hit_b[i] + (hit_b[i + 1] - hit_b[i]) * f : 0.0f;
    out[n] = (a + c * (b - a)) * (1.0f / 65536.0f);
    // The phase stops once both hits have ended. Otherwise it would wrap after 65536 samples and
    // play them again without a gate.
    if (i < last_a || i < last_b) phase_ += step;
  }
  ReleaseDamping(flags);
  damping_out_ = (parameter >= 0.8f ? 5.0f * parameter - 4.0f : 0.0f) * damping_state_;
}

void Exciter::ProcessImpulse(dsp::GateFlags flags, float* out, size_t count) {
  for (size_t i = 0; i < count; ++i) out[i] = 0.0f;
  if ((flags & dsp::kGateRising) && count > 0) out[0] = Lookup(kImpulseAmplitude, timbre);
  ReleaseDamping(flags);
  damping_out_ = (1.0f - parameter) * damping_state_;
}

void Exciter::ProcessDelayedImpulse(dsp::GateFlags flags, float* out, size_t count) {
  const float amplitude = Lookup(kImpulseAmplitude, timbre);
  for (size_t i = 0; i < count; ++i) out[i] = 0.0f;
  if (flags & dsp::kGateRising) {
    // The wait runs from 64 to 4160 samples; parameter 0.5 gives 1024 + 64 = 1088. The minimum
    // keeps the main impulse off the pre-impulse at out[0].
    countdown_ = static_cast<int32_t>(parameter * parameter * 4096.0f) + 64;
    if (count > 0) out[0] = -(0.05f + 0.2f * variation) * amplitude;
  }
  for (size_t i = 0; i < count; ++i) {
    if (countdown_ > 0) {
      --countdown_;
      if (countdown_ == 0) out[i] = amplitude;
      // This state moves once per sample, not per block: towards 1 during the wait, then quickly
      // back to 0 after the impulse.
      damping_state_ = 0.997f * damping_state_ + 0.003f;
    } else {
      damping_state_ *= 0.9f;
    }
  }
  damping_out_ = 0.5f * damping_state_;
}

void Exciter::ProcessBounces(dsp::GateFlags flags, float* out, size_t count) {
  if (flags & dsp::kGateRising) {
    countdown_ = 0;
    bounce_amplitude_ = 1.0f;
    const float u = Uniform();
    interval_ = 1.0f - 0.6f * u * u;
  }
  const float amplitude = Lookup(kImpulseAmplitude, timbre);
  const float q = 1.0f - parameter;
  // The amplitude factor per bounce is 0.5 at parameter 0, 0.875 at 0.5 and 1 at 1, where bounces
  // never weaken.
  const float fall = 1.0f - 0.5f * q * q;
  for (size_t i = 0; i < count; ++i) {
    out[i] = 0.0f;
    if (!(flags & dsp::kGateHigh)) continue;
    if (countdown_ > 0) {
      --countdown_;
      continue;
    }
    const float u1 = Uniform();
    const float u2 = Uniform();
    const float e = 1.05f + 0.5f * u1 * u1;
    // About 30% of bounces take this branch, 21% try a shorter interval and 49% keep theirs. The
    // ceiling follows the amplitude, so at amplitude 0.5 this branch cannot leave more than 0.75.
    if (u2 > 0.7f) {
      const float longer = interval_ * e;
      const float ceiling = bounce_amplitude_ + 0.25f;
      interval_ = longer < ceiling ? longer : ceiling;
    } else if (Uniform() < 0.3f) {
      const float shorter = interval_ / e;
      interval_ = shorter > 0.02f ? shorter : 0.02f;
    }
    const float lost = 1.0f - bounce_amplitude_;
    // The curve holds loudness up early in the decay: amplitude 0.5 still gives 0.75. Shorter
    // intervals also make quieter bounces.
    out[i] = interval_ * amplitude * (1.0f - lost * lost);
    bounce_amplitude_ *= fall;
    countdown_ = static_cast<int32_t>(interval_ * 4800.0f);
  }
}

void Exciter::ProcessSignNoise(dsp::GateFlags flags, float* out, size_t count) {
  if (flags & dsp::kGateRising) level_ = 0.5f;
  const float p2 = parameter * parameter;
  const float p = p2 * p2;
  // At parameter 0 the output is a level of plus or minus 0.5 that flips about once in 10000
  // samples. At 1 it is plain uniform noise, since p = 1 cancels level_ below.
  const float flip = 0.125f * p + 0.0001f;
  for (size_t i = 0; i < count; ++i) {
    const float u = Uniform();
    if (u < flip) level_ = -level_;
    out[i] = level_ + (u - 0.5f - level_) * p;
  }
}

}  // namespace durnig
