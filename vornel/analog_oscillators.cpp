/*
 * Generates morphing, hard-synced, phase-shaping, ramp-and-hold and triangle waves with softened
 * corners. Each oscillator runs one sample late: the plain value waits in next_sample, and when an
 * edge or wrap falls between two samples, Correct spreads its step or slope change over the
 * waiting sample and the one after. Controls glide across each block from where the last one
 * ended. MorphCore::Step serves both MorphOscillator and PhaseShaper, and the functions for the
 * middle read the state that the last Render left.
 */
#include "vornel/analog_oscillators.h"

#include <cmath>

#include "dsp/clamp.h"
#include "dsp/ramp.h"
#include "vornel/band_limit.h"
#include "vornel/sine.h"

namespace vornel {
namespace {

// The triangle rising to 1 at p and back to 0 at 1.
float Triangle(float x, float p) { return x < p ? x / p : 1.0f - (x - p) / (1.0f - p); }

// Naive morph waveform: triangle share a, square share q.
float MorphValue(float x, float p, float a, float q) {
  // With q at 0 this is the sawtooth x, with q at 1 a pulse that is high from p on; a then blends
  // towards the triangle.
  const float y = x + ((x < p ? 0.0f : 1.0f) - x) * q;
  return y + (Triangle(x, p) - y) * a;
}

// Points across the master's cycle for the phase shaper's middle: its bent
// phase turns a few times a cycle at most, so these read its mean closely.
constexpr int kCosineMiddlePoints = 64;

// The naive morph wave's integral from phase 0 to x (at most one cycle).
float MorphArea(float x, float p, float a, float q) {
  // The pulse is 0 up to p and 1 after it, so its area is just the part of x beyond p.
  const float above = std::fmax(x - p, 0.0f);
  const float y = (1.0f - q) * 0.5f * x * x + q * above;
  const float t = x < p ? 0.5f * x * x / p : 0.5f * p + above - 0.5f * above * above / (1.0f - p);
  return y + (t - y) * a;
}

// The mean of the morph wave (2x - 1, as output) over `cycles` of its own
// cycles from phase 0: where a slave that its master resets after that many
// cycles stands.
float MorphMiddle(float cycles, float pulse_width, float shape) {
  if (!(cycles > 0.0f)) return 0.0f;
  // Shape 0 is all triangle, 0.5 all sawtooth and 1 all pulse; at most one of the two shares is
  // above zero.
  const float a = std::fmax(1.0f - 2.0f * shape, 0.0f);
  const float q = 2.0f * std::fmax(shape - 0.5f, 0.0f);
  // Whole cycles count in full and the rest from phase 0. For a sawtooth over 1.5 cycles the area
  // is 0.5 + 0.125 = 0.625, the mean 0.417 and the result about -0.167.
  const float whole = std::floor(cycles);
  const float area = whole * MorphArea(1.0f, pulse_width, a, q) + MorphArea(cycles - whole, pulse_width, a, q);
  return 2.0f * area / cycles - 1.0f;
}

// Leaves both parts of the cycle at least two samples long: at a frequency of 0.1 the width stays
// within 0.2 and 0.8.
float LimitedPulseWidth(float frequency, float pulse_width) {
  return frequency >= kMaxOscillatorFrequency ? 0.5f
                                    : dsp::Clamp(pulse_width, 2.0f * frequency, 1.0f - 2.0f * frequency);
}

// A step of height j and a slope change of d, t of a sample ago.
void Correct(float& current, float& owed, float t, float j, float d) {
  current += j * StepThis(t) + d * SlopeThis(t);
  owed += j * StepNext(t) + d * SlopeNext(t);
}

// A core's four controls, ramped over one call from where the last one left
// them.
struct MorphRamps {
  dsp::Ramp<float> master_frequency, frequency, pulse_width, shape;
};

MorphRamps RampsTo(MorphCore& c, float master_frequency, float frequency, float pulse_width, float shape,
                   size_t n) {
  return {{c.master_frequency, std::fmin(master_frequency, kMaxOscillatorFrequency), n},
          {c.frequency, std::fmin(frequency, kMaxOscillatorFrequency), n},
          {c.pulse_width, LimitedPulseWidth(frequency, pulse_width), n},
          {c.shape, shape, n}};
}

}  // namespace

// Returns the sample prepared by the previous call, corrected for what happened since, and
// prepares the next one. The arguments are the master and slave frequency, the pulse width and the
// shape.
template <bool kSync>
float MorphCore::Step(float mf, float f, float p, float s) {
  const float a = std::fmax(1.0f - 2.0f * s, 0.0f);
  const float q = 2.0f * std::fmax(s - 0.5f, 0.0f);
  // The triangle climbs at 1 / p and falls at 1 / (1 - p), so its slope changes by their sum at a
  // corner. Per sample, for a = 1, f = 0.01 and p = 0.5, that is 0.04.
  const float kink = a * f * (1.0f / p + 1.0f / (1.0f - p));
  float current = next_sample;
  float owed = 0.0f;
  bool reset = false;
  float reset_at = 0.0f;
  bool advance = true;
  if constexpr (kSync) {
    master_phase += mf;
    if (master_phase >= 1.0f) {
      master_phase -= 1.0f;
      reset = true;
      // The part of a sample since the master wrapped: a phase of 0.02 at mf = 0.05 means 0.4 of a
      // sample ago.
      reset_at = master_phase / mf;
      // Where the slave was at the reset: its value there drops to 0.
      float x = phase + (1.0f - reset_at) * f;
      // If the slave meets neither its edge nor its wrap before the reset, the ordinary advance is
      // skipped, since the reset sets the phase afterwards.
      const bool crosses = (!high && x >= p) || x >= 1.0f;
      if (x >= 1.0f) x -= 1.0f;
      const float v = MorphValue(x, p, a, q);
      current -= v * StepThis(reset_at);
      owed -= v * StepNext(reset_at);
      advance = crosses;
    }
  }
  if (advance) {
    phase += f;
    // Events in phase order: the pulse-width edge, then the wrap (after
    // which the edge may come again).
    for (int pass = 0; pass < 2; ++pass) {
      // The edge itself may move while the width ramps, so the time since the crossing is the
      // overshoot divided by the speed of the phase relative to the edge. With a steady width, f =
      // 0.1 and an overshoot of 0.03 give 0.3.
      if (!high && phase >= p) {
        high = true;
        Correct(current, owed, (phase - p) / (f - p + previous_pulse_width), q, -kink);
      }
      if (!(phase >= 1.0f)) break;
      phase -= 1.0f;
      high = false;
      // At the wrap the sawtooth and pulse fall from 1 to 0 while the triangle is already at 0, so
      // the step shrinks by the triangle's share.
      Correct(current, owed, phase / f, -(1.0f - a), kink);
      if (phase < p) break;
    }
  }
  if (reset) {
    high = false;
    // The slave restarts from 0 at the moment of the reset and has run for reset_at of a sample
    // since.
    phase = reset_at * f;
  }
  previous_pulse_width = p;
  next_sample = MorphValue(phase, p, a, q) + owed;
  return current;
}

template float MorphCore::Step<false>(float, float, float, float);
template float MorphCore::Step<true>(float, float, float, float);

template <bool kSync>
void MorphOscillator<kSync>::Render(float* out, size_t n, float master_frequency, float frequency,
                                    float pulse_width, float shape) {
  MorphRamps r = RampsTo(core_, master_frequency, frequency, pulse_width, shape, n);
  for (size_t i = 0; i < n; ++i) {
    out[i] = 2.0f * core_.Step<kSync>(r.master_frequency.Next(), r.frequency.Next(), r.pulse_width.Next(),
                                      r.shape.Next()) -
             1.0f;
  }
}

template <bool kSync>
float MorphOscillator<kSync>::Middle() const {
  // Under sync the slave runs this many cycles between two resets; otherwise the mean over one
  // cycle is enough.
  const float cycles = kSync && core_.master_frequency > 0.0f ? core_.frequency / core_.master_frequency : 1.0f;
  return MorphMiddle(cycles, core_.pulse_width, core_.shape);
}

template class MorphOscillator<false>;
template class MorphOscillator<true>;

template <bool kSync>
void PhaseShaper<kSync>::Render(float* out, size_t n, float master_frequency, float frequency, float pulse_width,
                                float shape, float amount) {
  MorphCore& c = core_;
  MorphRamps r = RampsTo(c, master_frequency, frequency, pulse_width, shape, n);
  dsp::Ramp k(amount_, amount, n);
  for (size_t i = 0; i < n; ++i) {
    const float master = r.master_frequency.Next();
    const float width = r.pulse_width.Next();
    const float depth = k.Next();
    // Under sync, Step moves the master phase itself; in the other branch it does not touch it, so
    // it is advanced here. What comes out is a phase, not a finished wave.
    if constexpr (kSync) {
      const float slave = c.Step<true>(master, r.frequency.Next(), width, r.shape.Next());
      const float o = c.master_phase;
      // Both this window and the o^4 - o term are 0 at either end of the master's cycle, so the
      // slave's jump at a reset is faded out. At o = 0.5 the window is 1, at o = 0.1 bend is 0.36
      // and the window 0.59.
      const float bend = 4.0f * o * (1.0f - o);
      out[i] = o + 2.0f * std::fabs(width - 0.5f) * (o * o * o * o - o) + slave * depth * bend * (2.0f - bend);
    } else {
      c.master_phase += master;
      if (c.master_phase >= 1.0f) c.master_phase -= 1.0f;
      out[i] = c.master_phase + c.Step<false>(master, r.frequency.Next(), width, r.shape.Next()) * depth;
    }
  }
}

template <bool kSync>
float PhaseShaper<kSync>::CosineMiddle()
  requires kSync
{
  const MorphCore& c = core_;
  const float width = c.pulse_width;
  const float cycles = c.master_frequency > 0.0f ? c.frequency / c.master_frequency : 1.0f;
  // The mean costs 64 sines, so it is kept until the width, the ratio or the amount changes.
  if (width == middle_width_ && cycles == middle_cycles_ && amount_ == middle_amount_) return middle_;
  middle_width_ = width;
  middle_cycles_ = cycles;
  middle_amount_ = amount_;
  float sum = 0.0f;
  for (int k = 0; k < kCosineMiddlePoints; ++k) {
    const float o = (static_cast<float>(k) + 0.5f) / static_cast<float>(kCosineMiddlePoints);
    const float x = o * cycles;
    const float bend = 4.0f * o * (1.0f - o);
    // Follows the synced formula in Render, with a plain triangle as the slave; a change to the
    // bend there belongs here too.
    const float phase = o + 2.0f * std::fabs(width - 0.5f) * (o * o * o * o - o) +
                        Triangle(x - std::floor(x), width) * amount_ * bend * (2.0f - bend);
    // A quarter cycle ahead turns the sine into a cosine.
    sum += SineOf(phase + 0.25f);
  }
  middle_ = sum / static_cast<float>(kCosineMiddlePoints);
  return middle_;
}

template class PhaseShaper<false>;
template class PhaseShaper<true>;

void RampHoldOscillator::Render(float* out, size_t n, float frequency, float pulse_width, float blend) {
  dsp::Ramp f(frequency_, std::fmin(frequency, kMaxOscillatorFrequency), n);
  dsp::Ramp p(pulse_width_, LimitedPulseWidth(frequency, pulse_width), n);
  dsp::Ramp h(blend_, blend, n);
  for (size_t i = 0; i < n; ++i) {
    const float fi = f.Next();
    const float pi = p.Next();
    const float hi = h.Next();
    phase_ += fi;
    const float kink = fi * hi * (1.0f / pi + 1.0f / (1.0f - pi));
    float current = next_sample_;
    float owed = 0.0f;
    if (!high_ && phase_ >= pi) {
      high_ = true;
      // The ramp has reached the width when it jumps to the held 1.2: with a width of 0.5 and no
      // blend the step is 0.7.
      Correct(current, owed, (phase_ - pi) / (fi - pi + previous_pulse_width_), (1.0f - hi) * (1.2f - pi), -kink);
    } else if (phase_ >= 1.0f) {
      phase_ -= 1.0f;
      high_ = false;
      Correct(current, owed, phase_ / fi, -1.2f * (1.0f - hi), kink);
    }
    previous_pulse_width_ = pi;
    // Maps the triangle's 0..1 to about -0.83..0.83; the held level of 1.2 comes out at about
    // 1.17.
    out[i] = (5.0f / 3.0f) * current - 5.0f / 6.0f;
    next_sample_ = hi * Triangle(phase_, pi) + (1.0f - hi) * (phase_ < pi ? phase_ : 1.2f) + owed;
  }
}

float RampHoldOscillator::Middle() const {
  const float p = pulse_width_;
  // The ramp's area up to p plus 1.2 for the rest: 0.125 + 0.6 = 0.725 at p = 0.5. The triangle's
  // mean is 0.5 at any width, which the scaling takes to 0.
  const float held = 0.5f * p * p + 1.2f * (1.0f - p);
  return (5.0f / 3.0f) * (0.5f * blend_ + (1.0f - blend_) * held) - 5.0f / 6.0f;
}

void SlopedTriangleOscillator::Render(float* out, size_t n, float frequency, float pulse_width) {
  // The lower limit keeps the target above zero, as the event times below are divided by the
  // frequency.
  const float f_target = dsp::Clamp(frequency, 0.000001f, kMaxOscillatorFrequency);
  dsp::Ramp f(frequency_, f_target, n);
  dsp::Ramp p(pulse_width_, dsp::Clamp(pulse_width, 2.0f * f_target, 1.0f - 2.0f * f_target), n);
  for (size_t i = 0; i < n; ++i) {
    const float fi = f.Next();
    const float pi = p.Next();
    phase_ += fi;
    const float kink = fi * (1.0f / pi + 1.0f / (1.0f - pi));
    float current = next_sample_;
    float owed = 0.0f;
    if (!high_ && phase_ >= pi) {
      high_ = true;
      // The triangle has no jumps, so the step is 0 here and at the wrap and only the slope is
      // corrected.
      Correct(current, owed, (phase_ - pi) / fi, 0.0f, -kink);
    }
    // Tested separately from the edge, so that a peak and a wrap within one sample are both
    // corrected.
    if (phase_ >= 1.0f) {
      phase_ -= 1.0f;
      high_ = false;
      Correct(current, owed, phase_ / fi, 0.0f, kink);
    }
    out[i] = 2.0f * current - 1.0f;
    next_sample_ = Triangle(phase_, pi) + owed;
  }
}

}  // namespace vornel
