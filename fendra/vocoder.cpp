/*
 * Imposes the modulator's band levels on the carrier: two filter banks split the signals,
 * followers track each modulator band, and the carrier bands are scaled in place, summed and
 * limited. Band gains come from peaks held over from earlier blocks, so Process works them out
 * before Shape updates those peaks. Init must precede the first block.
 */
#include "fendra/vocoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/saturate.h"
#include "dsp/semitones.h"
#include "fendra/shaping.h"

namespace fendra {
namespace {

constexpr float kBandSpacing = 1.2599f;  // a third of an octave
// Just below 19, so that a truncated position is at most 18 and the entry after it is still a
// band.
constexpr float kLastBand = 18.9999f;

}  // namespace

// Follower speed rises with band frequency and doubles about every three bands. The spacing
// carries on from group to group, so the calls must go from the lowest group to the highest.
template <class Group>
void Vocoder::InitFollowers(Followers<Group>& f, float sample_rate, float& spacing) {
  const float band_rate = sample_rate / static_cast<float>(Group::kDecimation);
  for (int b = 0; b < Group::kCount; ++b) {
    f.speed[b] = spacing / band_rate;
    spacing *= kBandSpacing;
  }
}

void Vocoder::Init(float sample_rate) {
  // Must come before the bank Inits, whose state it would otherwise wipe.
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  modulator_bank_.Init();
  carrier_bank_.Init();
  release = 0.5f;
  formant_shift = 0.5f;
  limiter_ = 0.5f;
  float spacing = 1.0f;
  InitFollowers(low_, sample_rate, spacing);
  InitFollowers(middle_, sample_rate, spacing);
  InitFollowers(top_, sample_rate, spacing);
}

template <class Group>
void Vocoder::Shape(Followers<Group>& f, const Group& modulator, Group& carrier, size_t n, float speed,
                    bool frozen) {
  constexpr int kLanes = Group::kLanes;
  const size_t count = n / Group::kDecimation;
  // Keeps the division below from a zero count when the block is shorter than one band sample.
  if (count == 0) return;
  // Lane state in locals, which nothing else can reach, so that the compiler
  // runs each step over whole vectors of bands.
  float attack[kLanes], decay[kLanes], envelope[kLanes], peak[kLanes];
  float g[kLanes], h[kLanes], dg[kLanes], dh[kLanes];
  const float inverse = 1.0f / static_cast<float>(count);
  for (int b = 0; b < kLanes; ++b) {
    const float c = speed * f.speed[b];
    // Attack is four times as fast as decay; zero for both holds the envelope where it is.
    attack[b] = frozen ? 0.0f : 2.0f * c;
    decay[b] = frozen ? 0.0f : 0.5f * c;
    envelope[b] = f.envelope[b];
    peak[b] = 0.0f;
    // The gains go from the previous block's pair towards this block's.
    const bool band = b < Group::kCount;
    const float target_g = band ? g_[Group::kFirstBand + b] : 0.0f;
    const float target_h = band ? h_[Group::kFirstBand + b] : 0.0f;
    g[b] = f.g[b];
    h[b] = f.h[b];
    dg[b] = (target_g - g[b]) * inverse;
    dh[b] = (target_h - h[b]) * inverse;
    // Stores the exact target, so rounding in the ramp does not build up over blocks.
    f.g[b] = target_g;
    f.h[b] = target_h;
  }
  for (size_t j = 0; j < count; ++j) {
    float y[kLanes];
    for (int b = 0; b < kLanes; ++b) {
      const float diff = std::fabs(4.472136f * modulator.samples[j][b]) - envelope[b];
      envelope[b] += diff * (diff > 0.0f ? attack[b] : decay[b]);
      peak[b] = envelope[b] > peak[b] ? envelope[b] : peak[b];
      // g is a gain set once per block, h the share that follows this band's own envelope.
      y[b] = carrier.samples[j][b] * (g[b] + h[b] * envelope[b]);
      g[b] += dg[b];
      h[b] += dh[b];
    }
    std::copy(y, y + kLanes, carrier.samples[j]);
  }
  for (int b = 0; b < kLanes; ++b) f.envelope[b] = envelope[b];
  // Only real bands: a padding lane would write into the next group's held levels.
  for (int b = 0; b < Group::kCount; ++b) {
    float& held = held_[Group::kFirstBand + b];
    // Moves once per block, half the gap upwards or a tenth downwards: from 0 towards a peak of 1
    // it goes 0.5, 0.75.
    held += (peak[b] - held) * (peak[b] > held ? 0.5f : 0.1f);
  }
}

void Vocoder::Process(const float* modulator, const float* carrier, float* out, size_t n) {
  modulator_bank_.Analyze(modulator, n);
  carrier_bank_.Analyze(carrier, n);

  // Release 0 gives 80, 0.5 gives 10 and 1 gives 1.25.
  const float speed = 80.0f * dsp::SemitonesToRatio(-72.0f * release);
  const bool frozen = release > 0.995f;

  // The new gains read the held levels of the previous block at bands
  // k * step: a step above 1 maps higher bands onto lower ones.
  const float step = 4.0f * dsp::SemitonesToRatio(-48.0f * formant_shift);
  // Zero at the centre, where each band follows its own envelope, and 1 at either end. A formant
  // shift of 0.75 gives 0.9375 with step 0.5, so band 5 reads position 2.5, midway between held
  // levels 2 and 3.
  const float a = Taper(Taper(2.0f * std::fabs(formant_shift - 0.5f)));
  for (int k = 0; k < kBandCount; ++k) {
    const float x = static_cast<float>(k) * step;
    const float p = x < 0.0f ? 0.0f : (x < kLastBand ? x : kLastBand);
    const int i = static_cast<int>(p);
    float value = held_[i] + (p - static_cast<float>(i)) * (held_[i + 1] - held_[i]);
    // Fades positions past the top band; the divisor starts at 1, so there is no jump, and is
    // about 2 at x = 20.
    if (x >= kLastBand) value /= x - (kLastBand - 1.0f);
    g_[k] = a * value;
    h_[k] = 1.0f - a;
  }

  Shape(low_, modulator_bank_.low, carrier_bank_.low, n, speed, frozen);
  Shape(middle_, modulator_bank_.middle, carrier_bank_.middle, n, speed, frozen);
  Shape(top_, modulator_bank_.top, carrier_bank_.top, n, speed, frozen);

  carrier_bank_.Synthesize(out, n);
  for (size_t i = 0; i < n; ++i) {
    const float y = out[i];
    const float diff = std::fabs(1.4f * y) - limiter_;
    // Rises quickly and falls very slowly. Below 1 it leaves the gain alone; at 2 it halves the
    // output.
    limiter_ += diff * (diff > 0.0f ? 0.05f : 0.00002f);
    out[i] = dsp::RationalSaturate(1.12f * y / (limiter_ > 1.0f ? limiter_ : 1.0f));
  }
}

}  // namespace fendra
