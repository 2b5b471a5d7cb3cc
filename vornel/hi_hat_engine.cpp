/*
 * Makes two hi-hats from the same controls, one per output: a metallic source is band-passed,
 * mixed with held noise, scaled by an envelope or a steady level, and high-passed. HatVoice holds
 * that chain, and its template flag picks the source, the gain stage and the decay. Each voice
 * keeps its own phases, filters and envelope between blocks. The two row buffers come from Init,
 * which must run before Render, and only the synthetic voice writes to them.
 */
#include "vornel/hi_hat_engine.h"

#include <algorithm>
#include <cmath>

#include "dsp/clamp.h"
#include "dsp/ramp.h"
#include "dsp/random.h"
#include "dsp/semitones.h"
#include "dsp/tan_pi.h"
#include "vornel/band_limit.h"
#include "vornel/pitch.h"

namespace vornel {
namespace {

constexpr float kSquareRatios[6] = {1.0f, 1.304f, 1.466f, 1.787f, 1.932f, 2.536f};
// Square and saw increments of each pair, approached as the note rises.
constexpr float kPairs[3][2] = {{0.004166667f, 0.156875f}, {0.010625f, 0.16822916f}, {0.015208334f, 0.21875f}};

// Renders a band-limited square (pulse width 0.5) or saw, one sample late,
// as 0..1 values owed to each output sample, mapped to -1..1.
template <bool kSquare>
void RenderOscillator(MetalRingMod::Oscillator& o, float* out, size_t n, float target) {
  // With at most 0.25 per sample, a step cannot pass both 0.5 and 1, so a square has always gone
  // high before its wrap takes it low.
  dsp::Ramp frequency(o.frequency, dsp::Clamp(target, 0.000001f, 0.25f), n);
  for (size_t i = 0; i < n; ++i) {
    const float f = frequency.Next();
    o.phase += f;
    float current = o.next;
    float next = 0.0f;
    if (kSquare && !o.high && o.phase >= 0.5f) {
      const float t = (o.phase - 0.5f) / f;
      AddStep(current, next, t, 1.0f);
      o.high = true;
    }
    if (o.phase >= 1.0f) {
      o.phase -= 1.0f;
      // Saw and square both fall by 1 at the wrap, so one correction serves both.
      const float t = o.phase / f;
      AddStep(current, next, t, -1.0f);
      o.high = false;
    }
    next += kSquare ? (o.high ? 1.0f : 0.0f) : o.phase;
    o.next = next;
    out[i] = 2.0f * current - 1.0f;
  }
}

}  // namespace

void MetalSquares::Render(float* out, size_t n, float frequency) {
  uint32_t increment[6];
  for (int i = 0; i < 6; ++i) {
    // The cap keeps the product within 32 bits. The phase then wraps by unsigned overflow, and its
    // top bit is the square.
    increment[i] = static_cast<uint32_t>(4294967296.0f * std::min(frequency * kSquareRatios[i], 0.499f));
  }
  for (size_t k = 0; k < n; ++k) {
    int high = 0;
    for (int i = 0; i < 6; ++i) {
      phase_[i] += increment[i];
      high += static_cast<int>(phase_[i] >> 31);
    }
    // Six high squares give 0.98, three give -0.01 and none gives -1.
    out[k] = 0.33f * static_cast<float>(high) - 1.0f;
  }
}

void MetalRingMod::Render(float* out, float* row1, float* row2, size_t n, float frequency) {
  // Bends the frequency so that it never reaches 1: 0.01 gives 0.5 and 0.03 gives 0.75.
  const float x = frequency / (frequency + 0.01f);
  std::fill(out, out + n, 0.0f);
  for (int p = 0; p < 3; ++p) {
    RenderOscillator<true>(square_[p], row1, n, kPairs[p][0] * x);
    RenderOscillator<false>(saw_[p], row2, n, kPairs[p][1] * x);
    for (size_t i = 0; i < n; ++i) out[i] += row1[i] * row2[i];
  }
}

template <bool kSynthetic>
void HatVoice<kSynthetic>::Render(bool free, bool sync, float* out, size_t n, float accent, float f, float tone,
                                  float decay, float noisiness, float* row1, float* row2) {
  const float fast = 1.0f - 0.003f * dsp::SemitonesToRatio(-84.0f * decay);
  // Despite the names, this stage is the quicker one at long decays: at decay 1 it loses 0.0003125
  // per sample against about 0.000023 for fast.
  const float slow = 1.0f - 0.0025f * dsp::SemitonesToRatio(-36.0f * decay);
  if (sync) envelope_ = (2.0f - 0.5f * decay) * (0.3f + 0.7f * accent);

  if constexpr (kSynthetic) {
    ring_mod_.Render(out, row1, row2, n, 2.0f * f);
  } else {
    squares_.Render(out, n, 2.0f * f);
  }

  // Tone 0 to 1 sweeps the cutoff over six octaves, 0.003125 to 0.2, and both filters share it.
  const float c = dsp::Clamp(0.003125f * dsp::SemitonesToRatio(72.0f * tone), 0.0f, 1.0f / 3.0f);
  const float g = dsp::TanPi11(c);
  band_pass_.Set(g, kSynthetic ? 1.0f : 1.0f / (3.0f + 3.0f * tone));
  high_pass_.Set(g, 2.0f);
  const float noise2 = noisiness * noisiness;
  const float noise_rate = dsp::Clamp((32.0f - 16.0f * noise2) * f, 0.0f, 0.5f);

  dsp::Ramp level(level_, decay * accent, n);
  for (size_t i = 0; i < n; ++i) {
    float x = band_pass_.Process(out[i]).bp;
    noise_phase_ += noise_rate;
    if (noise_phase_ >= 1.0f) {
      noise_phase_ -= 1.0f;
      held_noise_ = dsp::Random::NextFloat() - 0.5f;
    }
    // Crossfades by the square of noisiness: 0.5 mixes in a quarter noise, and 1 replaces the
    // metallic source.
    x += (held_noise_ - x) * noise2;

    const float amplitude = level.Next();
    if constexpr (kSynthetic) {
      // An accented hit starts above 0.5 and passes through both stages; with accent 0 and decay 1
      // it starts at 0.45, already in the second.
      envelope_ *= envelope_ > 0.5f ? fast : slow;
      x *= free ? amplitude : envelope_;
    } else {
      envelope_ *= fast;
      // Bends the halves unequally: 0.5 becomes 2 and then 0.667, while -0.5 becomes -0.05 and
      // then -0.048. The high-pass below takes out the constant part this leaves.
      x = x > 0.0f ? 4.0f * x : 0.1f * x;
      x = (x / (std::fabs(x) + 1.0f) + 0.1f) * (free ? amplitude : envelope_);
    }
    out[i] = high_pass_.Process(x).hp;
  }
}

// The template's body is in this source file, so the two forms must be instantiated here for other
// files to link to them.
template class HatVoice<false>;
template class HatVoice<true>;

void HiHatEngine::Init(ScratchAllocator* allocator) {
  // Each row holds one block, so Render's size must not exceed kMaxBlockSize.
  row1_ = allocator->Allocate<float>(kMaxBlockSize);
  row2_ = allocator->Allocate<float>(kMaxBlockSize);
}

void HiHatEngine::Render(const EngineControls& controls, float* out, float* aux, size_t size, bool*) {
  const float f = NoteToIncrement(controls.note);
  const bool free = controls.trigger & TriggerFlags::FreeRunning;
  const bool sync = controls.trigger & TriggerFlags::RisingEdge;
  analog_.Render(free, sync, out, size, controls.accent, f, controls.timbre, controls.morph, controls.harmonics,
                 row1_, row2_);
  synthetic_.Render(free, sync, aux, size, controls.accent, f, controls.timbre, controls.morph, controls.harmonics,
                    row1_, row2_);
}

}  // namespace vornel
