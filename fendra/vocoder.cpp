#include "fendra/vocoder.h"

#include <cmath>
#include <cstring>

#include "dsp/saturate.h"
#include "dsp/semitones.h"
#include "fendra/shaping.h"

namespace fendra {
namespace {

constexpr float kBandSpacing = 1.2599f;  // a third of an octave
constexpr float kLastBand = 18.9999f;

}  // namespace

void Vocoder::Init(float sample_rate) {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  modulator_bank_.Init(sample_rate);
  carrier_bank_.Init(sample_rate);
  release = 0.5f;
  formant_shift = 0.5f;
  limiter_ = 0.5f;
  float spacing = 1.0f;
  for (int k = 0; k < kBandCount; ++k) {
    followers_[k].speed = spacing / modulator_bank_.bands[k].sample_rate;
    spacing *= kBandSpacing;
  }
}

void Vocoder::Process(const float* modulator, const float* carrier, float* out, size_t n) {
  modulator_bank_.Analyze(modulator, n);
  carrier_bank_.Analyze(carrier, n);

  const float speed = 80.0f * dsp::SemitonesToRatio(-72.0f * release);
  const bool frozen = release > 0.995f;
  for (Follower& f : followers_) {
    const float c = speed * f.speed;
    f.attack = 2.0f * c;
    f.decay = 0.5f * c;
    f.frozen = frozen;
  }

  // The new gains read the held levels of the previous block at bands
  // k * step: a step above 1 maps higher bands onto lower ones.
  const float step = 4.0f * dsp::SemitonesToRatio(-48.0f * formant_shift);
  const float a = Taper(Taper(2.0f * std::fabs(formant_shift - 0.5f)));
  for (int k = 0; k < kBandCount; ++k) {
    const float x = static_cast<float>(k) * step;
    const float p = x < 0.0f ? 0.0f : (x < kLastBand ? x : kLastBand);
    const int i = static_cast<int>(p);
    float value = followers_[i].held + (p - static_cast<float>(i)) * (followers_[i + 1].held - followers_[i].held);
    if (x >= kLastBand) value /= x - (kLastBand - 1.0f);
    gains_[k] = {a * value, 1.0f - a};
  }

  for (int k = 0; k < kBandCount; ++k) {
    FilterBank::Band& band = carrier_bank_.bands[k];
    if (static_cast<size_t>(band.decimation) > n) continue;
    const size_t count = n / band.decimation;
    Follower& f = followers_[k];
    const float attack = f.frozen ? 0.0f : f.attack;
    const float decay = f.frozen ? 0.0f : f.decay;
    const float* s = modulator_bank_.bands[k].samples;
    float peak = 0.0f;
    for (size_t j = 0; j < count; ++j) {
      const float diff = std::fabs(4.472136f * s[j]) - f.envelope;
      f.envelope += diff * (diff > 0.0f ? attack : decay);
      envelopes_[j] = f.envelope;
      peak = std::fmax(peak, f.envelope);
    }
    f.held += (peak - f.held) * (peak > f.held ? 0.5f : 0.1f);

    Gains gain = previous_gains_[k];
    const float inverse = 1.0f / static_cast<float>(count);
    const float dg = (gains_[k].g - gain.g) * inverse, dh = (gains_[k].h - gain.h) * inverse;
    for (size_t j = 0; j < count; ++j) {
      band.samples[j] *= gain.g + gain.h * envelopes_[j];
      gain.g += dg;
      gain.h += dh;
    }
    previous_gains_[k] = gains_[k];
  }

  carrier_bank_.Synthesize(out, n);
  for (size_t i = 0; i < n; ++i) {
    const float y = out[i];
    const float diff = std::fabs(1.4f * y) - limiter_;
    limiter_ += diff * (diff > 0.0f ? 0.05f : 0.00002f);
    out[i] = dsp::RationalSaturate(1.12f * y / std::fmax(limiter_, 1.0f));
  }
}

}  // namespace fendra
