/*
 * Renders a chord of hard-synced squares while free running, or one arpeggiated square when
 * triggered, with a stepped triangle an octave below on AUX. Both oscillators hold a sample back
 * in pending_, so that an edge can still correct the sample before it. On a rising edge the chord
 * is selected and folded before the arpeggiator steps, because the step needs the note count. An
 * optional envelope then shapes the outputs, and the squares' mean level is handed on in
 * out_centre.
 */
#include "vornel/chiptune_engine.h"

#include <cmath>
#include <cstring>

#include "dsp/clamp.h"
#include "dsp/ramp.h"
#include "dsp/random.h"
#include "vornel/band_limit.h"
#include "vornel/pitch.h"

namespace vornel {
namespace {

constexpr float kMaxFrequency = 0.25f;
constexpr int kTriangleSteps = 32;

}  // namespace

void SyncSquareOscillator::Render(float f, float sync, float* out, size_t n) {
  // The two pieces meet at a ratio of 1 for sync 0.5. The lowest ratio is 0.51, just enough for
  // the slave to go high before it is cut; sync 0.995 gives 1 + 16 * 0.245 = 4.92.
  const float ratio = sync < 0.5f ? 0.51f + 0.98f * sync : 1.0f + 16.0f * (sync - 0.5f) * (sync - 0.5f);
  dsp::Ramp master(master_frequency_, std::fmin(f, kMaxFrequency), n);
  dsp::Ramp slave(slave_frequency_, std::fmin(ratio * f, kMaxFrequency), n);
  for (size_t i = 0; i < n; ++i) {
    const float mf = master.Next();
    const float sf = slave.Next();
    float next = 0.0f;
    master_phase_ += mf;
    slave_phase_ += sf;
    // Where the slave stood when the master wrapped, if it did.
    const bool reset = master_phase_ >= 1.0f;
    float since_reset = 0.0f;
    if (reset) {
      master_phase_ -= 1.0f;
      since_reset = master_phase_ / mf;
    }
    // Edges count only if the slave got there before the reset. With mf 0.1, sf 0.15, a master
    // wrapped to 0.05 and a slave at 1.05, the reset was 0.5 samples ago and the slave had reached
    // 0.975: it did not fall by itself, so the reset cuts it and restarts it at 0.075. The 0.25
    // cap on sf keeps that restart below the rising edge at 0.5.
    const float reached = slave_phase_ - since_reset * sf;
    if (!high_ && reached >= 0.5f) {
      high_ = true;
      AddStep(pending_, next, (slave_phase_ - 0.5f) / sf, 1.0f);
    }
    if (reached >= 1.0f) {
      slave_phase_ -= 1.0f;
      high_ = false;
      AddStep(pending_, next, slave_phase_ / sf, -1.0f);
    }
    if (reset) {
      if (high_) AddStep(pending_, next, since_reset, -1.0f);
      high_ = false;
      slave_phase_ = since_reset * sf;
    }
    out[i] = 2.0f * pending_ - 1.0f;
    pending_ = (high_ ? 1.0f : 0.0f) + next;
  }
}

float SyncSquareOscillator::Middle() const {
  // Zero until a Render has set the frequencies, which also avoids dividing by zero. For 2.75
  // slave cycles per master cycle, high is 1 + 0.25 and the mean 2.5 / 2.75 - 1 = -0.09.
  if (!(master_frequency_ > 0.0f)) return 0.0f;
  const float cycles = slave_frequency_ / master_frequency_;
  const float whole = std::floor(cycles);
  // High over the second half of each whole cycle and of the cut one.
  const float high = 0.5f * whole + std::fmax(cycles - whole - 0.5f, 0.0f);
  return 2.0f * high / cycles - 1.0f;
}

void SteppedTriangleOscillator::Render(float frequency, float* out, size_t n) {
  dsp::Ramp f(frequency_, std::fmin(frequency, kMaxFrequency), n);
  for (size_t i = 0; i < n; ++i) {
    const float fi = f.Next();
    // Stepped below 1/64 cycle per sample, a plain triangle from 2/64.
    const float a = dsp::Clamp(64.0f * fi - 1.0f, 0.0f, 1.0f);
    // The plain triangle climbs and falls by 30 a fi per sample, so its slope changes by twice
    // that at each corner.
    const float corner = 4.0f * fi * 15.0f * a;
    float next = 0.0f;
    phase_ += fi;
    if (phase_ >= 1.0f) {
      phase_ -= 1.0f;
      past_peak_ = false;
      const float t = phase_ / fi;
      pending_ += corner * SlopeThis(t);
      next += corner * SlopeNext(t);
    }
    if (!past_peak_ && phase_ >= 0.5f) {
      past_peak_ = true;
      const float t = (phase_ - 0.5f) / fi;
      pending_ -= corner * SlopeThis(t);
      next -= corner * SlopeNext(t);
    }
    const float scaled = static_cast<float>(kTriangleSteps) * phase_;
    const int k = dsp::TruncClamp(scaled, 0, kTriangleSteps - 1);
    if (k != step_) {
      // Up one level below the middle, down one above; none into 0 or 16.
      if (k != 0 && k != kTriangleSteps / 2) {
        // Steps fade out as a reaches 1 at fi = 1/32, the speed at which a sample could start to
        // cross more than one of the 32 steps.
        const float size = (k <= 15 ? 1.0f : -1.0f) * (1.0f - a);
        const float t = (scaled - static_cast<float>(k)) / (static_cast<float>(kTriangleSteps) * fi);
        AddStep(pending_, next, t, size);
      }
      step_ = k;
    }
    const float stepped = static_cast<float>(k <= 15 ? k : 31 - k) * (1.0f - a);
    const float continuous = 15.0f * a * (phase_ < 0.5f ? 2.0f * phase_ : 2.0f - 2.0f * phase_);
    out[i] = 0.13333334f * pending_ - 1.0f;
    pending_ = stepped + continuous + next;
  }
}

void Arpeggiator::Step(int count) {
  // A single note in a single octave has no other place to go: the random loop below would never
  // end.
  if (count == 1 && range == 1) {
    note = 0;
    octave = 0;
    return;
  }
  if (mode == kRandom) {
    for (;;) {
      const uint32_t u = dsp::Random::NextWord();
      const int o = static_cast<int>((u >> 4) % static_cast<uint32_t>(range));
      const int k = static_cast<int>((u >> 20) % static_cast<uint32_t>(count));
      if (o != octave || k != note) {
        octave = o;
        note = k;
        return;
      }
    }
  }
  if (mode == kUp) direction = 1;
  if (mode == kDown) direction = -1;
  note += direction;
  for (;;) {
    // A note left beyond the end of a newly chosen, shorter chord also counts as having run off
    // it.
    if (note < 0 || note >= count) {
      octave += direction;
      note = direction > 0 ? 0 : count - 1;
    }
    if (octave >= 0 && octave < range) return;
    octave = direction > 0 ? 0 : range - 1;
    if (mode != kUpDown) return;
    // Turn round without repeating the end note.
    const bool was_going_up = direction > 0;
    direction = -direction;
    // With three notes in one octave this plays 0 1 2 1 0. With one note, count - 2 is -1, so the
    // loop runs again and moves to the octave below instead of repeating the top one.
    note = was_going_up ? count - 2 : 1;
    octave = was_going_up ? range - 1 : 0;
  }
}

void ChiptuneEngine::Init(ScratchAllocator* allocator) { chords_.Init(allocator); }

void ChiptuneEngine::Reset() { chords_.Reset(); }

void ChiptuneEngine::Render(const EngineControls& c, float* out, float* aux, size_t size, bool* enveloped) {
  const bool free_running = c.trigger & TriggerFlags::FreeRunning;
  const float s = envelope_shape;
  const bool shaped = s != kNoEnvelope;
  const float decay =
      shaped ? 1.0f - std::fabs(s) * 4.1666666e-5f * dsp::SemitonesToRatio(60.0f * std::fabs(s)) : 1.0f;
  // Only an envelope that decays ends the notes; none (2) or a shape at or
  // next to 0 leaves that to the voice's gate.
  *enveloped = !free_running && decay < 1.0f;
  const float f0 = NoteToIncrement(c.note);
  const float sync = 0.995f * c.morph;

  // The squares stand off zero wherever the sync cuts a cycle short of its
  // low half's end (MORPH below the middle: a pulse narrowing to nothing);
  // the voice takes their middle off after its gate.
  float middle = 0.0f;
  if (free_running) {
    chords_.Select(c.harmonics);
    chords_.ComputeVoicing(c.timbre, ratios_, amplitudes_);
    std::memset(out, 0, size * sizeof(float));
    for (int i = 0; i < kVoices; ++i) {
      // Alternate voices inverted, so the squares' edges do not all pile up.
      const float amplitude = (i == 1 || i == 3) ? -amplitudes_[i] : amplitudes_[i];
      // AUX serves as scratch space for each square here, so the bass, which overwrites it, has to
      // come last.
      squares_[i].Render(f0 * ratios_[i], sync, aux, size);
      for (size_t k = 0; k < size; ++k) out[k] += amplitude * aux[k];
      middle += amplitude * squares_[i].Middle();
    }
    bass_.Render(0.5f * f0, aux, size);
  } else {
    if (c.trigger & TriggerFlags::RisingEdge) {
      chords_.Select(c.harmonics);
      chords_.Fold();
      const int pattern = pattern_.Process(c.timbre);
      // Twelve patterns are four modes by three ranges: pattern 7 gives mode 2 (up and down) over
      // 1 << 1 = 2 octaves.
      arpeggiator_.mode = pattern / 3;
      arpeggiator_.range = 1 << (pattern % 3);
      arpeggiator_.Step(chords_.note_count());
      envelope_ = 1.0f;
    }
    const float octave = static_cast<float>(1 << arpeggiator_.octave);
    squares_[0].Render(f0 * octave * chords_.folded()[arpeggiator_.note], sync, out, size);
    bass_.Render(0.5f * f0 * octave, aux, size);
    middle = squares_[0].Middle();
  }

  if (shaped) {
    // The bass follows the envelope fully from a shape of 0.05 up and not at all for zero or
    // negative shapes. The amount glides per sample so that a change of shape does not jump.
    const float bass_target = dsp::Clamp(20.0f * s, 0.0f, 1.0f);
    for (size_t i = 0; i < size; ++i) {
      envelope_ *= decay;
      out[i] *= envelope_;
      bass_envelope_amount_ += 0.01f * (bass_target - bass_envelope_amount_);
      aux[i] *= 1.0f + bass_envelope_amount_ * (envelope_ - 1.0f);
    }
    middle *= envelope_;
  }
  out_centre = middle;
}

}  // namespace vornel
