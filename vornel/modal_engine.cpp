/*
 * Synthesises struck or continuously excited resonant bodies. For each block ModalEngine clears
 * the outputs and smooths the structure control, ModalBody builds and filters an excitation, and
 * ModeBank rings 24 band-pass filters with it. The filter states persist between blocks, so a
 * strike lasting one sample keeps sounding after its block. ModeBank adds to its output, which is
 * why the clearing comes first.
 */
#include "vornel/modal_engine.h"

#include <algorithm>
#include <cmath>

#include "dsp/clamp.h"
#include "dsp/semitones.h"
#include "dsp/svf.h"
#include "dsp/tan_pi.h"
#include "vornel/excitation.h"
#include "vornel/pitch.h"

namespace vornel {
namespace {

constexpr float kMaxFrequency = 0.499f;
constexpr float kStrikePosition = 0.015f;

// Partial stretch against structure: compressed below 0.25, harmonic around
// it, spreading wide towards 1.
constexpr int kStiffnessSteps = 64;
// Entries 16 to 19 are zero, so structure from 0.25 to about 0.297 is exactly harmonic. The
// repeated 2.0 at the end keeps the top step flat.
constexpr float kModalStiffness[kStiffnessSteps + 1] = {
    -0.0625f,  -0.058594f, -0.054688f, -0.050781f, -0.046875f, -0.042969f, -0.039062f, -0.035156f,
    -0.03125f, -0.027344f, -0.023438f, -0.019531f, -0.015625f, -0.011719f, -0.007812f, -0.003906f,
    0.0f,      0.0f,       0.0f,       0.0f,       0.00101f,   0.002416f,  0.004002f,  0.005791f,
    0.007808f, 0.010083f,  0.012649f,  0.015543f,  0.018806f,  0.022486f,  0.026636f,  0.031316f,
    0.036594f, 0.042547f,  0.04926f,   0.05683f,   0.065368f,  0.074997f,  0.085855f,  0.098101f,
    0.111911f, 0.127485f,  0.145049f,  0.164857f,  0.187195f,  0.212387f,  0.240797f,  0.272837f,
    0.30897f,  0.349719f,  0.395674f,  0.4475f,    0.505946f,  0.571859f,  0.646192f,  0.730022f,
    0.824561f, 0.931178f,  1.000038f,  1.005639f,  1.048005f,  1.183991f,  1.457101f,  2.0f,
    2.0f};

float Stiffness(float structure) {
  const float x = dsp::Clamp01(structure) * kStiffnessSteps;
  const int i = std::min(static_cast<int>(x), kStiffnessSteps - 1);  // the last entry has no successor
  return kModalStiffness[i] + (x - static_cast<float>(i)) * (kModalStiffness[i + 1] - kModalStiffness[i]);
}

}  // namespace

// Computes the amplitudes by a cosine recurrence, where x is half the cosine for mode k and each
// step needs just one multiplication. All amplitudes are filled in; count_ mutes the surplus modes
// later, in Process. The position should lie within 0..1, where the folded parabola holds.
void ModeBank::Init(int count, float position) {
  count_ = std::min(count, kModeCount);
  // d approximates 2 cos(2 pi position) by a parabola.
  float b = position - 0.25f;
  float sign = -16.0f;
  if (b < 0.0f || b > 0.5f) {
    b = b < 0.0f ? -b : position - 0.75f;
    sign = 16.0f;
  }
  const float d = sign * b * (1.0f - 2.0f * b);
  float x = 0.5f, previous = 0.25f * d;
  for (int k = 0; k < kModeCount; ++k) {
    amplitude_[k] = 0.125f + 0.25f * x;  // about 0.125 (1 + cos(2 pi k position))
    const float next = d * x - previous;
    previous = x;
    x = next;
  }
  for (int g = 0; g < kGroups; ++g) {
    std::fill(band_[g], band_[g] + 4, 0.0f);
    std::fill(low_[g], low_[g] + 4, 0.0f);
  }
}

void ModeBank::Process(const float* excitation, float* out, size_t n, float f0, float structure, float brightness,
                       float damping) {
  float s = Stiffness(structure);
  const float q_of_s = s < 0.0f ? 0.93f : 0.98f;
  // Divides by the third mode's stretch, which pins that mode at 3 * f0 while the others move
  // around it. At s = 2 the divisor is 4.96, so the lowest mode drops to about 0.2 * f0.
  const float base = f0 / (1.0f + s + q_of_s * s);
  const float r0 = dsp::SemitonesToRatio(79.7f * damping);
  float q0 = 500.0f * r0 * r0;
  const float t = (1.0f - 0.3f * structure) * brightness * (1.0f - 0.3f * damping);
  // Each mode's q0 is this fraction of the one below. It runs from 0.15 at brightness 0, where
  // upper modes die quickly, towards 1 for a bright sound.
  const float decay = 0.85f * t * (2.0f - t) + 0.15f;

  float g[kModeCount], r[kModeCount], h[kModeCount], gain[kModeCount];
  float stretch = 1.0f, m = base;
  for (int k = 0; k < kModeCount; ++k) {
    const float f = std::min(m * stretch, kMaxFrequency);
    const float q = 1.0f + f * q0;
    g[k] = dsp::TanPi5(f);
    r[k] = 1.0f / q;
    h[k] = dsp::SvfNormalisation(g[k], r[k]);
    // The gain falls towards zero at half the sample rate, so modes held at kMaxFrequency are
    // almost silent instead of piling up there.
    gain[k] = k < count_ ? amplitude_[k] * (1.0f - 2.0f * f) : 0.0f;
    q0 *= decay;
    stretch += s;
    m += base;
    // A negative stretch must shrink faster. From -0.0625 at 0.93 the steps add up to less than
    // 0.9, so stretch stays positive; at 0.98 they would pass 1 within 24 modes and turn
    // frequencies negative.
    s *= s < 0.0f ? 0.93f : 0.98f;
  }

  for (int grp = 0; grp < kGroups; ++grp) {
    float* s1 = band_[grp];
    float* s2 = low_[grp];
    const int o = 4 * grp;
    for (size_t i = 0; i < n; ++i) {
      const float x = excitation[i];
      float sum = 0.0f;
      for (int j = 0; j < 4; ++j) {
        sum += gain[o + j] * dsp::SvfProcess(x, g[o + j], r[o + j], h[o + j], s1[j], s2[j]).bp;
      }
      out[i] += sum;
    }
  }
}

void ModalBody::Reset() {
  excitation_filter_.Reset();
  modes_.Init(kModeCount, kStrikePosition);
}

void ModalBody::Render(bool sustain, bool strike, float* e, float* out, float* aux, size_t n, float accent,
                       float f0, float structure, float timbre, float morph) {
  // Accent closes up to a quarter of the gap to 1, so timbre 0.4 at full accent gives 0.55 and the
  // result can't exceed 1.
  const float brightness = timbre + (1.0f - timbre) * accent * 0.25f;
  const float damping = morph + (1.0f - morph) * accent * 0.25f;
  const float c = std::min((sustain ? 4.0f : 2.0f) * f0 *
                               dsp::SemitonesToRatio(((2.0f - brightness) * brightness - 0.5f) *
                                                     (sustain ? 36.0f : 60.0f)),
                           kMaxFrequency);
  if (!sustain) {
    std::fill(e, e + n, 0.0f);
    if (strike) {
      // A low-pass answers an impulse with a peak proportional to its cutoff, so dividing by c
      // keeps low notes as strong as high ones. This relies on f0 being above zero.
      e[0] = (1.0f - 0.5f * damping) * (0.12f + 0.08f * accent) * dsp::SemitonesToRatio(24.0f * c * c) / c;
    }
  } else {
    Dust(e, n, timbre, accent);
  }
  excitation_filter_.Set(dsp::TanPi5(c), sustain ? 1.4285715f : 0.6666667f);
  LowPassExcitation(excitation_filter_, e, aux, n);
  modes_.Process(e, out, n, f0, structure, brightness, damping);
}

void ModalEngine::Init(ScratchAllocator* allocator) {
  excitation_ = allocator->Allocate<float>(kMaxBlockSize);
  harmonics_ = 0.0f;
  Reset();
}

void ModalEngine::Reset() { body_.Reset(); }

void ModalEngine::Render(const EngineControls& controls, float* out, float* aux, size_t size, bool*) {
  std::fill(out, out + size, 0.0f);
  std::fill(aux, aux + size, 0.0f);
  // Moves 1% of the remaining way per block, since a structure change retunes the whole bank at
  // once.
  harmonics_ += 0.01f * (controls.harmonics - harmonics_);
  body_.Render(controls.trigger & TriggerFlags::FreeRunning, controls.trigger & TriggerFlags::RisingEdge,
               excitation_, out, aux, size, controls.accent, NoteToIncrement(controls.note), harmonics_,
               controls.timbre, controls.morph);
}

}  // namespace vornel
