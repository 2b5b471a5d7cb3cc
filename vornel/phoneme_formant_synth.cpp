/*
 * Builds a voice one pitch period at a time: a phase accumulator marks the periods, and each wrap
 * restarts three sine oscillators whose frequencies and amplitudes are blended from two
 * neighbouring table rows once per block. The saw of the same accumulator, high-passed, leaves as
 * the excitation. Phases, pitch and filter state carry over between calls, so blocks must be
 * rendered in order.
 */
#include "vornel/phoneme_formant_synth.h"

#include <algorithm>

#include "vornel/band_limit.h"
#include "vornel/sine.h"

namespace vornel {
namespace {

constexpr int kTransientSamples = 2400;
constexpr int kVowelRows = 9;       // scanned by the vowel control
constexpr float kMaxPitch = 0.0625f;

// {f1, a1, f2, a2, f3, a3}: formant frequency bytes and level indexes.
constexpr uint8_t kPhonemeTable[18][6] = {
    {60, 15, 90, 13, 200, 1}, {40, 13, 114, 12, 139, 6}, {33, 14, 155, 12, 209, 7},
    {22, 13, 189, 10, 247, 8}, {51, 15, 99, 12, 195, 1},  {29, 13, 65, 8, 180, 0},
    {13, 12, 103, 3, 182, 0},  {20, 15, 114, 3, 213, 0},  {13, 7, 164, 3, 222, 14},
    {13, 9, 121, 9, 254, 0},   {40, 12, 112, 10, 114, 5}, {24, 13, 54, 8, 157, 0},
    {33, 14, 155, 12, 166, 7}, {36, 14, 83, 8, 249, 1},  {40, 14, 114, 12, 139, 6},
    {13, 5, 58, 5, 182, 5},    {13, 7, 164, 10, 222, 14}, {13, 7, 164, 10, 222, 14},
};

// About 1.2 times the one before.
constexpr float kPhonemeAmplitudes[16] = {0.03125f,  0.037563f, 0.045151f, 0.054273f, 0.065237f, 0.078415f,
                                          0.094256f, 0.113298f, 0.136186f, 0.163697f, 0.196767f, 0.236517f,
                                          0.284297f, 0.341729f, 0.410764f, 0.493745f};

// The top nine bits index the 512 entries of one cycle, so no phase can leave the table.
inline float SineNoInterpolation(uint32_t phase) { return kSineTable[phase >> 23]; }

}  // namespace

void PhonemeFormantSynth::Render(bool restart, float* excitation, float* out, size_t n, float f0, float vowel,
                                 float voice) {
  const float f = std::min(f0, kMaxPitch);
  if (restart) {
    // The remainder picks one of eight transients: vowel 0.5, f 0.01 and voice 0.5 give 4.03 * 8 =
    // 32.24, cut to 32, hence transient 0 in row 9.
    transient_phoneme_ = static_cast<float>(static_cast<int>((vowel + 3.0f * f + 7.0f * voice) * 8.0f) % 8);
    transient_ = kTransientSamples;
  }
  transient_ = std::max(transient_ - static_cast<int>(n), 0);
  // For a vowel in 0..1 the scan stops just short of 8, so row + 1 is at most 8, the last vowel
  // row. A transient is a whole number from 9 to 16: frac is zero and row + 1 still exists.
  const float p = transient_ > 0 ? transient_phoneme_ + kVowelRows : 7.9999f * vowel;

  const int row = static_cast<int>(p);
  const float frac = p - static_cast<float>(row);
  const uint8_t* a = kPhonemeTable[row];
  const uint8_t* b = kPhonemeTable[row + 1];
  uint32_t increment[3];
  float amplitude[3];
  const float rate = 715827.9f + 1789569.8f * voice;  // f/6000 + voice f/2400 cycles per sample, as a phase
  for (int i = 0; i < 3; ++i) {
    const float frequency = a[2 * i] + frac * (static_cast<float>(b[2 * i]) - a[2 * i]);
    increment[i] = static_cast<uint32_t>(frequency * rate);
    const float la = kPhonemeAmplitudes[a[2 * i + 1]], lb = kPhonemeAmplitudes[b[2 * i + 1]];
    amplitude[i] = la + frac * (lb - la);
  }

  const float step = (f - frequency_) / static_cast<float>(n);
  for (size_t k = 0; k < n; ++k) {
    frequency_ += step;
    phase_ += frequency_;
    float saw = pending_;
    float correction = 0.0f;
    if (phase_ >= 1.0f) {
      phase_ -= 1.0f;
      // The share of a sample since the wrap: phase 1.03 at frequency 0.04 gives 0.75. The
      // formants restart that far into their cycles, not on the sample grid.
      const float t = phase_ / frequency_;
      AddStep(saw, correction, t, -1.0f);
      for (int i = 0; i < 3; ++i) formant_phase_[i] = static_cast<uint32_t>(t * static_cast<float>(increment[i]));
    } else {
      for (int i = 0; i < 3; ++i) formant_phase_[i] += increment[i];
    }
    pending_ = phase_ + correction;
    const float d = (saw - 0.5f) - lp_;
    lp_ += std::min(16.0f * frequency_, 1.0f) * d;
    excitation[k] = d;
    // The envelope falls from 1 to 0 over the period, so the formants are almost silent when the
    // next wrap cuts them off.
    out[k] = (amplitude[0] * SineNoInterpolation(formant_phase_[0]) +
              amplitude[1] * SineNoInterpolation(formant_phase_[1]) +
              amplitude[2] * SineNoInterpolation(formant_phase_[2])) *
             (1.0f - phase_);
  }
  frequency_ = f;
}

}  // namespace vornel
