/*
 * Scatters random impulses over six resonators, then low-passes and diffuses their sum. Each
 * ParticleVoice adds to both buffers, so Render zeroes them beforehand; the raw impulses in aux
 * skip the filter and the reverb. DiffusionReverb keeps its delay lines in one circular 16-bit
 * buffer, which Init must supply before Reset or Process runs.
 */
#include "vornel/particle_engine.h"

#include <cmath>
#include <cstring>

#include "dsp/float_to_short.h"
#include "dsp/random.h"
#include "dsp/tan_pi.h"
#include "vornel/pitch.h"

namespace vornel {
namespace {

// Masking works as a wrap because kSize is a power of two.
constexpr int kMask = DiffusionReverb::kSize - 1;
constexpr float kAllPass = 0.625f;
// Sets the 16-bit range to about -8..8, which leaves headroom for the recirculating signal.
constexpr float kStoreScale = 4096.0f;
constexpr int kLfoPeriod = 32;

}  // namespace

void ParticleVoice::Render(bool sync, float* out, float* aux, size_t n, float density, float gain,
                           float frequency, float spread, float q) {
  // A sample fires when its draw is at or below density. Starting from density itself makes a
  // trigger fire on the first sample, with height density * gain, which is 1 for the gain passed
  // here.
  float v = sync ? density : dsp::Random::NextFloat();
  bool retuned = false;
  for (size_t i = 0; i < n; ++i) {
    float impulse = 0.0f;
    if (density >= v) {
      impulse = v * gain;
      // The resonator is retuned by the first impulse of a block; later ones in that block share
      // its pitch.
      if (!retuned) {
        retuned = true;
        const float u = dsp::Random::NextBipolar();
        const float p = std::fmin(frequency * dsp::SemitonesToRatio(u * spread), 0.25f);
        gain_ = 0.5f / std::sqrt(std::sqrt(density) * q * p);
        resonator_.Set(dsp::TanPi3(p), 1.0f / q);
      }
    }
    aux[i] += impulse;
    out[i] += resonator_.Process(gain_ * impulse).bp;
    v = dsp::Random::NextFloat();
  }
}

void DiffusionReverb::Reset() {
  // The scratch memory is shared between engines, so without this the reverb would play back
  // whatever another one left there.
  std::memset(memory_, 0, kSize * sizeof(int16_t));
  write_ = 0;
}

float DiffusionReverb::Read(int offset) const {
  return static_cast<float>(memory_[(write_ + offset) & kMask]) * (1.0f / kStoreScale);
}

float DiffusionReverb::ReadInterpolated(int offset, float delay) const {
  const int whole = static_cast<int>(delay);
  const float a = Read(offset + whole);
  return a + (delay - static_cast<float>(whole)) * (Read(offset + whole + 1) - a);
}

void DiffusionReverb::Write(int offset, float value) {
  memory_[(write_ + offset) & kMask] = dsp::FloatToShort(value, kStoreScale);
}

void DiffusionReverb::Process(float* in_out, size_t n, float amount, float time) {
  for (size_t i = 0; i < n; ++i) {
    // The head moves down, so offset k from a line's start holds what was written there k samples
    // ago.
    write_ = (write_ - 1) & kMask;
    if (write_ % kLfoPeriod == 0) {
      // A recurrence for a slow sine between -0.5 and 0.5; a coefficient just under 2 makes each
      // step tiny.
      const float next = lfo_coefficient_ * lfo_value_ - lfo_previous_;
      lfo_previous_ = lfo_value_;
      lfo_value_ = next;
    }
    const float lfo = lfo_previous_ + 0.5f;  // 0..1
    const float x = in_out[i];
    // Four all-passes in series.
    float d = Read(125);
    float v = x + kAllPass * d;
    Write(0, v);
    const float y1 = d - kAllPass * v;
    d = Read(306);
    v = y1 + kAllPass * d;
    Write(127, v);
    const float y2 = d - kAllPass * v;
    d = Read(576);
    v = y2 + kAllPass * d;
    Write(308, v);
    const float y3 = d - kAllPass * v;
    // The furthest read is 578 + 443 + 1 = 1022, just short of the next line at 1023. Longer
    // sweeps would run into it.
    d = ReadInterpolated(578, 400.0f + 43.0f * lfo);
    v = y3 + kAllPass * d;
    Write(578, v);
    const float y4 = d - kAllPass * v;
    // The loop returns through a damped, swept delay.
    lowpass_ += 0.75f * (y4 + time * ReadInterpolated(4688, 3070.0f + 340.0f * lfo) - lowpass_);
    d = Read(2675);
    v = lowpass_ - kAllPass * d;
    Write(1023, v);
    const float y6 = d + kAllPass * v;
    d = Read(4686);
    v = y6 + kAllPass * d;
    Write(2677, v);
    const float y7 = d - kAllPass * v;
    Write(4688, y7);
    in_out[i] = (1.0f - amount) * x + 2.0f * amount * y7;
  }
}

void ParticleEngine::Init(ScratchAllocator* allocator) {
  reverb_.Init(allocator->Allocate<int16_t>(DiffusionReverb::kSize));
}

void ParticleEngine::Reset() { reverb_.Reset(); }

void ParticleEngine::Render(const EngineControls& c, float* out, float* aux, size_t size, bool*) {
  const float f = NoteToIncrement(c.note);
  const float m = kNote9Increment * dsp::SemitonesToRatio(72.0f * c.timbre * c.timbre + 51.0f);
  const float density = m * m / 6.0f;
  const float spread = 48.0f * c.harmonics * c.harmonics;
  float q = 1.5f;
  // Both branches meet at morph 0.5, where r is 1 and q is 1.5; at morph 1 q reaches 1024.5.
  if (c.morph >= 0.5f) {
    const float r = dsp::SemitonesToRatio(120.0f * c.morph - 60.0f);
    q = r * r + 0.5f;
  }
  const bool sync = c.trigger & TriggerFlags::RisingEdge;
  std::memset(out, 0, size * sizeof(float));
  std::memset(aux, 0, size * sizeof(float));
  for (ParticleVoice& voice : voices_) voice.Render(sync, out, aux, size, density, 1.0f / density, f, spread, q);

  const float cutoff = std::fmin(f, 0.49f);
  lowpass_.Set(dsp::TanPi3(cutoff), 2.0f);
  for (size_t i = 0; i < size; ++i) out[i] = lowpass_.Process(out[i]).lp;

  const float e = std::fabs(c.morph - 0.5f);
  const float rho = c.morph < 0.5f ? 4.0f * e * e : 0.0f;
  // At morph 0.25 rho is 0.25, giving amount 0.05 and time 0.375. Time peaks at 0.75, below 1, so
  // the loop dies away. From morph 0.5 up the amount is 0 and the dry signal passes unchanged.
  reverb_.Process(out, size, 0.8f * rho * rho, 0.25f + 0.5f * rho);
}

}  // namespace vornel
