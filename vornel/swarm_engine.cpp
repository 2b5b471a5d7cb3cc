/*
 * Sums eight drifting voices, saws to OUT and sines to AUX. Once a block the controls become a
 * pitch, burst rate, spread and grain size, and each member adds its share to the cleared buffers.
 * A member's burst phase paces both its random drift and its grain envelope. Init must run before
 * Reset, which writes into the storage Init allocates.
 */
#include "vornel/swarm_engine.h"

#include <cmath>
#include <cstring>

#include "dsp/clamp.h"
#include "dsp/ramp.h"
#include "dsp/random.h"
#include "vornel/band_limit.h"
#include "vornel/pitch.h"
#include "vornel/renormalise.h"
#include "vornel/sine.h"

namespace vornel {

static_assert(sizeof(SwarmMember) == 64);

void SwarmMember::Reset(int index) {
  spread_factor = static_cast<float>(index - 3) / 3.0f;
  drift_value = 0.0f;
  drift_step = 1.0f;
  burst_phase = 1.0f;
  rate_multiplier = 0.0f;
  envelope = 0.5f;
  previous_size = 0.0f;
  envelope_decay = 0.0f;
  saw_phase = 0.0f;
  saw_current = 0.0f;
  saw_frequency = 0.01f;
  saw_amplitude = 0.0f;
  sine_x = 1.0f;
  sine_y = 0.0f;
  sine_coefficient = 0.0f;
  sine_amplitude = 0.0f;
}

// A new random point for the pitch drift, and a new grain rate: after a
// trigger each grain slows the burst a little, else the rate wanders.
void SwarmMember::RandomUpdate(bool triggered, float multiplier) {
  // Lands on the point the last burst headed for: 0.2 with step 0.5 becomes 0.7, and a draw of 0.4
  // makes the next step -0.3.
  drift_value += drift_step;
  const float w1 = dsp::Random::NextFloat();
  const float w2 = dsp::Random::NextFloat();
  drift_step = w1 - drift_value;
  rate_multiplier = triggered ? (0.8f + 0.2f * w2) * multiplier : 0.5f + 1.5f * w2;
}

void SwarmMember::Render(bool triggered, bool sync, float* out, float* aux, size_t n, float f, float rate,
                         float spread, float size) {
  if (sync) {
    // The grain peaks half way through the burst, so a strike starts at full target level.
    burst_phase = 0.5f;
    RandomUpdate(triggered, 16.0f);
  } else {
    burst_phase += rate_multiplier * rate;
    if (burst_phase >= 1.0f) {
      burst_phase -= std::floor(burst_phase);
      RandomUpdate(triggered, rate_multiplier);
    }
  }

  // Grains: a raised cosine over the burst; no grains: steady.
  float target = 1.0f;
  if (size >= 1.0f) {
    // The grain fills 1/size of the burst: at size 4 it opens at phase 0.25 and closes at 0.75.
    const float r = dsp::Clamp((burst_phase - 0.5f) * size, -1.0f, 1.0f);
    target = 0.5f + 0.5f * SineOf(0.5f * r + 1.25f);
    if (previous_size < 1.0f) envelope_decay = 0.5f;
  } else if (previous_size >= 1.0f) {
    envelope_decay = 0.5f;
  }
  // The factor is 0.025 right after a switch between grains and steady tone, then climbs back
  // towards 0.5 block by block.
  envelope += (target - envelope) * (0.5f - 0.95f * envelope_decay);
  envelope_decay *= 0.95f;
  previous_size = size;

  // A grain holds one pitch; a steady tone glides, reaching the next point as the burst ends.
  const float c = size >= 1.0f ? drift_value : 2.0f * (drift_value + burst_phase * drift_step) - 1.0f;
  const float offset = dsp::Clamp(48.0f * spread * c * spread_factor, -127.0f, 127.0f);
  const float frequency =
      f * dsp::SemitonesToRatio(offset) * (1.0f + 0.25f * spread * spread_factor * (spread_factor + 0.01f));
  const float saw_f_target = std::fmin(frequency, 0.25f);

  dsp::Ramp saw_f(saw_frequency, saw_f_target, n);
  dsp::Ramp saw_a(saw_amplitude, envelope * 0.125f, n);
  for (size_t i = 0; i < n; ++i) {
    const float fi = saw_f.Next();
    saw_phase += fi;
    float owed = 0.0f;
    if (saw_phase >= 1.0f) {
      saw_phase -= 1.0f;
      // The part of a sample since the wrap: a step of 0.1 that lands on 1.05 gives 0.5.
      const float t = saw_phase / fi;
      AddStep(saw_current, owed, t, -1.0f);
    }
    out[i] += (2.0f * saw_current - 1.0f) * saw_a.Next();
    saw_current = saw_phase + owed;
  }

  Renormalise(sine_x, sine_y);
  dsp::Ramp coefficient(sine_coefficient, RotationStep(saw_f_target), n);
  // The level falls to 0 at a frequency of 0.25, so the cut above it makes no jump.
  dsp::Ramp amplitude(sine_amplitude, frequency < 0.25f ? (1.0f - 4.0f * frequency) * envelope * 0.125f : 0.0f, n);
  for (size_t i = 0; i < n; ++i) {
    const float k = coefficient.Next();
    sine_x += k * sine_y;
    aux[i] += sine_x * amplitude.Next();
    // Needs the new sine_x: with the old one each step would stretch the radius.
    sine_y -= k * sine_x;
  }
}

void SwarmEngine::Init(ScratchAllocator* allocator) { members_ = allocator->Allocate<SwarmMember>(kMembers); }

void SwarmEngine::Reset() {
  for (int k = 0; k < kMembers; ++k) members_[k].Reset(k);
}

void SwarmEngine::Render(const EngineControls& c, float* out, float* aux, size_t size, bool*) {
  const float f = NoteToIncrement(c.note);
  const float rate = static_cast<float>(size) * kNote9Increment *
                     dsp::SemitonesToRatio(dsp::Clamp(120.0f * c.timbre - 9.0f, -128.0f, 127.0f)) / 40.0f;
  const float spread = c.harmonics * c.harmonics * c.harmonics;
  float grain_size = 0.25f * dsp::SemitonesToRatio(84.0f - 84.0f * c.morph);
  const bool triggered = !(c.trigger & TriggerFlags::FreeRunning);
  const bool sync = c.trigger & TriggerFlags::RisingEdge;
  std::memset(out, 0, size * sizeof(float));
  std::memset(aux, 0, size * sizeof(float));
  for (int k = 0; k < kMembers; ++k) {
    members_[k].Render(triggered, sync, out, aux, size, f, rate, spread, grain_size);
    // Later members turn steady at a lower morph: the eighth's size is about 0.81 of the first's.
    grain_size *= 0.97f;
  }
}

}  // namespace vornel
