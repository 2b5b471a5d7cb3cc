/*
 * Renders a block through a member function picked by shape. The tonal shapes advance a common
 * phase with a gliding frequency, while noise goes through its own filter. Jumps are smoothed by
 * polynomial corrections to the samples on either side, which is why pending_ holds one sample
 * back. Triangle, saw and pulse train also share filter_, so a change of shape carries on from
 * what the last one left there.
 */
#include "fendra/carrier_oscillator.h"

#include <cstring>

#include "dsp/random.h"
#include "dsp/tan_pi.h"
#include "fendra/tables.h"

namespace fendra {

const CarrierOscillator::Renderer CarrierOscillator::kCarrierShapeTable[kShapeCount] = {
    &CarrierOscillator::RenderSine, &CarrierOscillator::RenderTriangle, &CarrierOscillator::RenderSaw,
    &CarrierOscillator::RenderPulseTrain, &CarrierOscillator::RenderNoise};

void CarrierOscillator::Init(float sample_rate) {
  // Clears the noise filter and phase too; the members have no initial values, so this must run
  // before Render.
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  frequency_ = 100.0f / sample_rate;
}

float CarrierOscillator::Render(int shape, float note, float* out, size_t n) {
  const float target = NoteToFrequency(note);
  // Every shape but noise glides to the new pitch over the block.
  frequency_step_ = (target - frequency_) / static_cast<float>(n);
  // Out-of-range shapes take the nearest end, so callers may offset the number: -1 gives the sine.
  const int s = shape < 0 ? 0 : (shape >= kShapeCount ? kShapeCount - 1 : shape);
  return (this->*kCarrierShapeTable[s])(target, out, n);
}

float CarrierOscillator::RenderSine(float, float* out, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    frequency_ += frequency_step_;
    phase_ += frequency_;
    if (phase_ >= 1.0f) phase_ -= 1.0f;
    // The top 10 bits pick the table entry and the low 22 interpolate: phase 0.25 gives 2^30,
    // entry 256, fraction 0. Entry 1023 also reads entry 1024.
    const auto word = static_cast<uint32_t>(phase_ * 4294967296.0f);
    const uint32_t index = word >> 22;
    const float fraction = static_cast<float>(word & 0x3FFFFF) * (1.0f / 4194304.0f);
    out[i] = kSine[index] + fraction * (kSine[index + 1] - kSine[index]);
  }
  return 1.0f;
}

// The square, scaled to +-64, moves filter_ by about 4f a sample; over a half cycle of 1/(2f)
// samples that is 2, so the height hardly depends on pitch. The small leak drains any offset.
float CarrierOscillator::RenderTriangle(float, float* out, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    frequency_ += frequency_step_;
    const float f = frequency_;
    phase_ += f;
    float current = pending_, next = 0.0f;
    if (!high_ && phase_ >= 0.5f) {
      // t is how far past the edge this sample lies, in samples. With f = 0.1 and phase 0.53, t =
      // 0.3: the held sample gains 0.045 and the next loses 0.245.
      const float t = (phase_ - 0.5f) / f;
      current += 0.5f * t * t;
      next -= 0.5f * (1.0f - t) * (1.0f - t);
      high_ = 1;
    }
    if (phase_ >= 1.0f) {
      phase_ -= 1.0f;
      const float t = phase_ / f;
      current -= 0.5f * t * t;
      next += 0.5f * (1.0f - t) * (1.0f - t);
      high_ = 0;
    }
    // Integrating the square gives the triangle.
    filter_ += (f / 16.0f) * (128.0f * current - 64.0f - filter_);
    out[i] = filter_;
    pending_ = (phase_ < 0.5f ? 0.0f : 1.0f) + next;
  }
  return 1.0f;
}

float CarrierOscillator::SawStep() {
  frequency_ += frequency_step_;
  const float f = frequency_;
  phase_ += f;
  float current = pending_, next = 0.0f;
  if (phase_ >= 1.0f) {
    phase_ -= 1.0f;
    const float t = phase_ / f;
    current -= 0.5f * t * t;
    next = 0.5f * (1.0f - t) * (1.0f - t);
  }
  pending_ = phase_ + next;
  return current;
}

float CarrierOscillator::RenderSaw(float, float* out, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    filter_ += 0.3f * (2.0f * SawStep() - 1.0f - filter_);
    out[i] = filter_;
  }
  return 1.0f;
}

float CarrierOscillator::RenderPulseTrain(float, float* out, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const float current = SawStep();
    // Differencing the saw turns its reset into a pulse and its ramp into a small constant of
    // opposite sign, so the train has no net offset.
    filter_ += 0.25f * (previous_ - filter_ - current);
    out[i] = 4.0f * filter_;
    previous_ = current;
  }
  // Keeps the train's level independent of its pitch.
  return 0.025f / (frequency_ + 0.0002f);
}

float CarrierOscillator::RenderNoise(float target, float* out, size_t n) {
  noise_filter_.Set(dsp::TanPi11(4.0f * target), 1.0f);
  for (size_t i = 0; i < n; ++i) out[i] = noise_filter_.Process(dsp::Random::NextBipolar()).lp;
  return 1.0f;
}

}  // namespace fendra
