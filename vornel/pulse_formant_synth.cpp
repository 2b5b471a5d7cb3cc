/*
 * Runs a source through filters: a saw is differenced and smoothed into pulses, a fixed band-pass
 * shapes them in place, and five band-passes in parallel add their outputs into the result. Vowel
 * and voice choose the formants by blending four table entries, once per block. Oscillator and
 * filter states live on between calls, and the excitation must be finished before the formants
 * read it.
 */
#include "vornel/pulse_formant_synth.h"

#include <algorithm>
#include <cstdint>

#include "dsp/clamp.h"
#include "dsp/semitones.h"
#include "dsp/tan_pi.h"
#include "vornel/band_limit.h"
#include "vornel/engine.h"

namespace vornel {
namespace {

constexpr int kTransientSamples = 2400;
constexpr int kVowels = 5;
constexpr int kVoices = 5;
constexpr int kFormants = 5;

// [vowel][voice][formant] = {frequency byte, level byte}; frequency byte v is
// 55 * 2^((v - 33)/12) Hz, level byte a is a/256.
constexpr uint8_t kFormantVowelTable[kVowels][kVoices][kFormants][2] = {
    {{{74, 255}, {83, 114}, {97, 90}, {98, 90}, {100, 25}},
     {{75, 255}, {84, 128}, {100, 114}, {101, 101}, {103, 20}},
     {{76, 255}, {85, 128}, {100, 18}, {102, 16}, {104, 3}},
     {{79, 255}, {85, 161}, {101, 25}, {104, 4}, {110, 0}},
     {{79, 255}, {85, 128}, {101, 6}, {106, 25}, {110, 0}}},
    {{{67, 255}, {91, 64}, {98, 90}, {101, 64}, {102, 32}},
     {{67, 255}, {92, 51}, {99, 64}, {103, 51}, {105, 25}},
     {{69, 255}, {93, 51}, {100, 32}, {102, 25}, {103, 25}},
     {{67, 255}, {91, 16}, {100, 8}, {103, 4}, {110, 0}},
     {{65, 255}, {95, 25}, {101, 45}, {105, 2}, {110, 0}}},
    {{{59, 255}, {92, 8}, {99, 40}, {102, 20}, {104, 10}},
     {{61, 255}, {94, 45}, {101, 32}, {103, 25}, {105, 8}},
     {{60, 255}, {93, 16}, {101, 16}, {104, 4}, {105, 4}},
     {{65, 255}, {92, 25}, {100, 8}, {105, 4}, {110, 0}},
     {{60, 255}, {96, 64}, {101, 12}, {106, 12}, {110, 1}}},
    {{{67, 255}, {78, 72}, {98, 22}, {99, 25}, {101, 2}},
     {{67, 255}, {79, 80}, {99, 64}, {101, 64}, {102, 12}},
     {{68, 255}, {79, 80}, {100, 12}, {102, 20}, {103, 5}},
     {{69, 255}, {79, 90}, {101, 40}, {104, 10}, {110, 0}},
     {{69, 255}, {79, 72}, {101, 20}, {106, 20}, {110, 0}}},
    {{{65, 255}, {74, 25}, {98, 6}, {100, 10}, {101, 4}},
     {{65, 255}, {74, 25}, {100, 36}, {101, 51}, {103, 12}},
     {{66, 255}, {75, 25}, {100, 18}, {102, 8}, {104, 5}},
     {{63, 255}, {77, 64}, {99, 8}, {104, 2}, {110, 0}},
     {{63, 255}, {77, 40}, {100, 4}, {106, 2}, {110, 0}}},
};

constexpr float kFormantUnit = 55.0f / kReferenceSampleRate;  // byte 33 in cycles per sample
constexpr float kMaxFormantByte = 160.0f;

}  // namespace

void PulseFormantSynth::Render(bool restart, float* excitation, float* out, size_t n, float f0, float vowel,
                               float voice) {
  if (restart) transient_ = kTransientSamples;
  // The restart block itself counts: with blocks of 24 samples the counter is still above zero for
  // 99 blocks and reaches it in the hundredth.
  transient_ = std::max(transient_ - static_cast<int>(n), 0);
  const bool transient = transient_ > 0;

  // The lower bound keeps the division by frequency_ below defined, and the upper one allows at
  // most one wrap per sample.
  const float f = dsp::Clamp(transient ? 0.5f * f0 : f0, 0.000001f, 0.25f);
  const float step = (f - frequency_) / static_cast<float>(n);
  for (size_t k = 0; k < n; ++k) {
    frequency_ += step;
    phase_ += frequency_;
    // The saw leaves one sample late, so that a wrap can still smooth the sample before the jump
    // as well as the one after it.
    float sample = next_sample_;
    if (phase_ >= 1.0f) {
      phase_ -= 1.0f;
      const float t = phase_ / frequency_;
      sample -= StepThis(t);
      next_sample_ = phase_ - StepNext(t);
    } else {
      next_sample_ = phase_;
    }
    // The smoothed negative difference of a band-limited saw: a pulse train.
    lp_ += 0.25f * (previous_sample_ - sample - lp_);
    previous_sample_ = sample;
    // Between wraps the difference is minus the frequency, and a wrap adds 1 to it, so the pulses
    // stand on a mean of zero.
    excitation[k] = 4.0f * lp_;
  }
  // Lands exactly on the target, so rounding in the added steps does not build up over the blocks.
  frequency_ = f;

  for (size_t k = 0; k < n; ++k) excitation[k] = 4.0f * excitation_filter_.Process(excitation[k]).bp;

  // The factor 3.999 holds i and j at 3 or below, so that i + 1 and j + 1 stay in the table. Vowel
  // 0.5 gives 1.9995: row 1 with a weight of 0.9995 on row 2.
  const float a = 3.999f * dsp::Clamp01(vowel), b = 3.999f * dsp::Clamp01(voice);
  const int i = static_cast<int>(a), j = static_cast<int>(b);
  const float fa = a - static_cast<float>(i), fb = b - static_cast<float>(j);
  // The formants accumulate here, so out must start at zero and may not share memory with
  // excitation, which is still to be read.
  std::fill(out, out + n, 0.0f);
  for (int formant = 0; formant < kFormants; ++formant) {
    float value[2];
    for (int field = 0; field < 2; ++field) {
      auto at = [&](int v, int w) { return static_cast<float>(kFormantVowelTable[v][w][formant][field]); };
      // Blends along the voices within two vowels, then between the vowels. Frequency bytes count
      // semitones, so a formant glides evenly in pitch rather than in Hz.
      const float lo = at(i, j) + fb * (at(i, j + 1) - at(i, j));
      const float hi = at(i + 1, j) + fb * (at(i + 1, j + 1) - at(i + 1, j));
      value[field] = lo + fa * (hi - lo);
    }
    float fk = kFormantUnit * dsp::SemitonesToRatio(std::min(value[0], kMaxFormantByte) - 33.0f);
    if (formant == 0 && transient) fk *= 0.5f;
    dsp::Svf<>& filter = formants_[formant];
    filter.Set(dsp::TanPi3(fk), 0.05f);
    const float level = value[1] / 256.0f;
    for (size_t k = 0; k < n; ++k) out[k] += level * filter.Process(excitation[k]).bp;
  }
}

}  // namespace vornel
