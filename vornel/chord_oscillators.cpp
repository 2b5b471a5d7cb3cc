/*
 * Adds two kinds of oscillator into the caller's buffer, so voices can be summed there. One
 * derives four saws from a single counter and smooths their jumps over two samples, which makes it
 * play one sample late. The other interpolates within and between stored waves, then
 * differentiates and low-passes the result. Both glide from the values of the block before, so
 * each voice needs its own object.
 */
#include "vornel/chord_oscillators.h"

#include <cmath>

#include "dsp/clamp.h"
#include "dsp/ramp.h"
#include "vornel/wave_bank.h"

namespace vornel {
namespace {

constexpr int kCounterSteps = 8;
constexpr int kMaxHalvings = 3;

}  // namespace

void DivideDownOscillator::Render(const float* registration, float* out, size_t n, float frequency, float gain) {
  // Too high for the 8f counter: run it slower and move the registration up.
  float r[kRegistration];
  for (int i = 0; i < kRegistration; ++i) r[i] = registration[i];
  float increment = static_cast<float>(kCounterSteps) * frequency;
  int halvings = 0;
  while (increment > 0.5f) {
    increment *= 0.5f;
    // Above a frequency of 0.5 three halvings are not enough: nothing is added and the
    // oscillator's state stays as it was.
    if (++halvings > kMaxHalvings) return;
    // A halved counter lowers each wave by an octave, so the levels move up two places to keep
    // their pitch, and the top two drop out.
    for (int i = kRegistration - 1; i >= 2; --i) r[i] = r[i - 2];
    r[0] = r[1] = 0.0f;
  }
  dsp::Ramp c(increment_, increment, n);
  // A square is twice its saw minus the saw an octave higher, which leaves four saw levels: square
  // f alone gives a = 2 and b = -1.
  dsp::Ramp a(a_, (r[0] + 2.0f * r[1]) * gain, n);
  dsp::Ramp b(b_, (r[2] - r[1] + 2.0f * r[3]) * gain, n);
  dsp::Ramp cc(c_, (r[4] - r[3] + 2.0f * r[5]) * gain, n);
  dsp::Ramp d(d_, (r[6] - r[5]) * gain, n);
  for (size_t i = 0; i < n; ++i) {
    const float ci = c.Next();
    const float ai = a.Next();
    const float bi = b.Next();
    const float c2 = cc.Next();
    const float di = d.Next();
    counter_ += ci;
    uint32_t k = static_cast<uint32_t>(counter_);
    float next = 0.0f;
    if (k != step_) {
      bool wrapped = false;
      if (k >= kCounterSteps) {
        counter_ -= kCounterSteps;
        k = 0;
        wrapped = true;
      }
      // Each saw falls by its level where its period ends: di at each step, c2 at even steps, bi
      // at 0 and 4, ai at the wrap.
      const float jump = -(wrapped ? ai : 0.0f) - di - ((k & 1) == 0 ? c2 : 0.0f) - ((k & 3) == 0 ? bi : 0.0f);
      // The step happened t samples ago. With counter_ at 4.1 and ci at 0.4, t is 0.25: the held
      // sample gets 0.03125 of the jump and the current one -0.28125.
      const float t = (counter_ - static_cast<float>(k)) / ci;
      pending_ += 0.5f * jump * t * t;
      next = -0.5f * jump * (1.0f - t) * (1.0f - t);
      step_ = k;
    }
    const float p = counter_;
    next += 0.125f * ai * (p - 4.0f) + 0.25f * bi * (p - 2.0f - static_cast<float>(k & 4)) +
            0.5f * c2 * (p - 1.0f - static_cast<float>(k & 6)) + di * (p - 0.5f - static_cast<float>(k & 7));
    out[i] += 2.0f * pending_;
    pending_ = next;
  }
}

void ChordWavetableOscillator::Render(float* out, size_t n, float frequency, float gain, float position) {
  // The lower bound keeps the division by f_target in the gain finite.
  const float f_target = dsp::Clamp(frequency, 0.0000001f, 0.25f);
  dsp::Ramp f(frequency_, f_target, n);
  // The difference of the integrated wave scales with the frequency.
  dsp::Ramp g(gain_, gain * (1.0f - 2.0f * f_target) * 7.6293945e-6f / f_target, n);
  dsp::Ramp w(position_, 13.9999f * position, n);
  for (size_t i = 0; i < n; ++i) {
    const float fi = f.Next();
    phase_ += fi;
    if (phase_ >= 1.0f) phase_ -= 1.0f;
    const float wave = w.Next();
    const int index = dsp::TruncClamp(wave, 0, kChordWaveCount - 2);
    const float blend = wave - static_cast<float>(index);
    const float x = phase_ * static_cast<float>(kWavePoints);
    const int point = dsp::TruncClamp(x, 0, kWavePoints - 1);
    const float fraction = x - static_cast<float>(point);
    // The point after this one is read too, so a wave's data must reach one point past kWavePoints
    // - 1.
    const int16_t* a = kChordWaves + index * kWaveStride + point;
    const int16_t* b = a + kWaveStride;
    const float sa = a[0] + (a[1] - a[0]) * fraction;
    const float sb = b[0] + (b[1] - b[0]) * fraction;
    const float s = sa + (sb - sa) * blend;
    // From a frequency of 1/128 up, k is 1 and both low-passes let the difference through
    // unchanged.
    const float k = std::fmin(128.0f * fi, 1.0f);
    y1_ += k * ((s - previous_) - y1_);
    y2_ += k * (y1_ - y2_);
    previous_ = s;
    out[i] += y2_ * g.Next();
  }
}

}  // namespace vornel
