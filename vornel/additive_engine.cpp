/*
 * Makes sound by adding up sine harmonics whose levels follow a bump over the spectrum. For each
 * block AdditiveEngine turns its controls into the bump's centre, width and ripple, ShapeSpectrum
 * moves the stored levels towards it, and three PartialBanks turn levels into samples. Init has to
 * supply the level buffer before Reset or Render uses it.
 */
#include "vornel/additive_engine.h"

#include <cmath>
#include <cstring>

#include "dsp/ramp.h"
#include "vornel/pitch.h"
#include "vornel/sine.h"

namespace vornel {
namespace {

// Slots of the organ's eight drawbars: harmonics 1, 2, 3, 4, 6, 8, 10, 12.
constexpr int kDrawbars = 8;
// A slot is the harmonic less one. The slots left out, for harmonics 5, 7, 9 and 11, are not
// written by ShapeSpectrum and keep the zeros from Reset.
constexpr int kOrganSlots[kDrawbars] = {0, 1, 2, 3, 5, 7, 9, 11};

// Moves each partial's amplitude towards the bump over the spectrum, then
// normalises the set to a sum of one. `slots` maps partial k to its slot
// (null: slot k).
void ShapeSpectrum(float* amplitudes, const int* slots, int count, float centre, float width, float ripple) {
  float sum = 0.0f;
  for (int k = 0; k < count; ++k) {
    // The bump's middle lies at k = -centre; c is the distance from it, and from c = 1 on the
    // target is 0.
    const float c = std::fabs(centre + static_cast<float>(k)) * width;
    const float inside = 2.0f * std::fmax(1.0f - c, 0.0f);
    const float bump = inside * inside * (1.0f + SineOf(ripple * c + 0.25f));
    const float b2 = bump * bump;
    float& a = amplitudes[slots ? slots[k] : k];
    // One thousandth of the way per call. The peak target is 4096 (inside 2, bump 8, to the fourth
    // power), so a level at 0 gains 4.096 there before the scaling.
    a += (b2 * b2 - a) * 0.001f;
    sum += a;
  }
  // The small addend keeps the division finite when the levels are all zero.
  const float scale = 1.0f / (0.001f + sum);
  for (int k = 0; k < count; ++k) amplitudes[slots ? slots[k] : k] *= scale;
}

}  // namespace

template <bool kUpper>
void PartialBank::RenderPartials(const float* amplitudes, float* out, size_t n, float frequency) {
  const float f_target = std::fmin(frequency, 0.5f);
  const int first = kUpper ? 13 : 1;
  float level[kPartials];
  float step[kPartials];
  // The fade is linear: harmonic 5 at a frequency of 0.05 sits at 0.25 and keeps half its level.
  // Levels ramp from the last block's targets, so a change does not click.
  for (int h = 0; h < kPartials; ++h) {
    // A harmonic fades out towards half the rate and is silent beyond it.
    const float target = amplitudes[h] * (1.0f - 2.0f * std::fmin(static_cast<float>(first + h) * f_target, 0.5f));
    level[h] = amplitudes_[h];
    step[h] = (target - level[h]) / static_cast<float>(n);
    amplitudes_[h] = target;
  }
  dsp::Ramp f(frequency_, f_target, n);
  for (size_t i = 0; i < n; ++i) {
    phase_ += f.Next();
    if (phase_ >= 1.0f) phase_ -= 1.0f;
    const float s = Sine(phase_);
    float previous, current;
    // With s the sine, the recurrence gives T2 = 2s * s - 1 and so on, one harmonic per step. The
    // upper bank enters it at T12 and T13, which for a sine argument are the cosine of harmonic 12
    // and the sine of harmonic 13.
    if constexpr (kUpper) {
      previous = SineOf(12.0f * phase_ + 0.25f);  // cos of harmonic 12
      current = SineOf(13.0f * phase_);
    } else {
      previous = 1.0f;  // T0
      current = s;
    }
    float sum = 0.0f;
    for (int h = 0; h < kPartials; ++h) {
      level[h] += step[h];
      sum += level[h] * current;
      const float next = 2.0f * s * current - previous;
      previous = current;
      current = next;
    }
    out[i] = kUpper ? out[i] + sum : sum;
  }
}

void PartialBank::Render(const float* amplitudes, float* out, size_t n, float frequency) {
  RenderPartials<false>(amplitudes, out, n, frequency);
}

void PartialBank::RenderUpper(const float* amplitudes, float* out, size_t n, float frequency) {
  RenderPartials<true>(amplitudes, out, n, frequency);
}

void AdditiveEngine::Init(ScratchAllocator* allocator) {
  amplitudes_ = allocator->Allocate<float>(kMainPartials + kAuxSlots);
}

// Clears the levels only; the banks keep their phases, frequencies and ramp ends.
void AdditiveEngine::Reset() { std::memset(amplitudes_, 0, (kMainPartials + kAuxSlots) * sizeof(float)); }

void AdditiveEngine::Render(const EngineControls& c, float* out, float* aux, size_t size, bool*) {
  const float f = NoteToIncrement(c.note);
  const float g = (1.0f - 0.6f * c.harmonics) * c.morph;
  const float width = 1.99f * g * g * g + 0.01f;
  const float ripple = 16.0f * c.harmonics * c.harmonics;
  const float v = (1.0f / width - 1.0f) / (ripple + 1.0f);

  // Timbre 0 puts the bump's middle v / 2 below the first partial, and timbre 1 puts it v / 2
  // above the last, at k = 23 + v / 2.
  ShapeSpectrum(amplitudes_, nullptr, kMainPartials, v * 0.5f + c.timbre * (1.0f - kMainPartials - v), width, ripple);
  float* organ = amplitudes_ + kMainPartials;
  ShapeSpectrum(organ, kOrganSlots, kDrawbars, v * 0.5f + c.timbre * (1.0f - kDrawbars - v), width, ripple);

  // The lower bank overwrites the buffer and the upper one adds to it, so this order is needed.
  lower_.Render(amplitudes_, out, size, f);
  upper_.RenderUpper(amplitudes_ + PartialBank::kPartials, out, size, f);
  organ_.Render(organ, aux, size, f);
}

}  // namespace vornel
