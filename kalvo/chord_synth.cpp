/*
 * Renders up to four chord voices into out and aux, runs one effect over the pair, inverts aux and
 * limits both. For each block Process takes the note from the tracker, moves to the next voice on
 * a strum, then advances every sounding voice's envelope and renders its chord through that
 * voice's share of the slots. The effects work on one block of memory owned by the caller, so Init
 * must come before any other call. SetEffect only marks that memory for clearing; Process clears
 * it.
 */
#include "kalvo/chord_synth.h"

#include <algorithm>
#include <cstring>

#include "dsp/clamp.h"
#include "dsp/semitones.h"
#include "dsp/svf.h"
#include "dsp/tan_pi.h"
#include "kalvo/tables.h"

namespace kalvo {
namespace {

constexpr NoteTracker::Speeds kTrackerSpeeds = {0.5f, 0.1f, 0.1f, 0.01f};
constexpr int kAcquisitionBlocks = 2;
// Semitones between voice i and voice 0 when it joins, or follows it unstruck.
constexpr float kVoiceDetune = 0.01f;

}  // namespace

void ChordSynth::Init(int16_t* effect_memory) {
  polyphony_ = 1;
  active_ = 0;
  effect_ = kEnsemble;
  acquisition_ = 0;
  tracker_.Init(kTrackerSpeeds, 69.0f);
  for (Voice& v : voices_) v = Voice{};
  memory_ = effect_memory;
  reverb_.Init(effect_memory);
  // Restart clears the reverb and hands memory_ to the chorus and ensemble, so the pointer and the
  // reverb must be set up first.
  Restart();
}

void ChordSynth::SetPolyphony(int polyphony) {
  // Other counts round down: 3 becomes 2, and 0 or less becomes 1.
  polyphony = polyphony >= 4 ? 4 : (polyphony >= 2 ? 2 : 1);
  for (int i = polyphony_; i < polyphony; ++i)
    voices_[i].note = voices_[0].note + kVoiceDetune * static_cast<float>(i);
  polyphony_ = polyphony;
  // Keeps the index inside the sounding voices when the count shrinks; a voice beyond them would
  // take notes without being heard.
  if (active_ >= polyphony_) active_ = 0;
}

void ChordSynth::SetEffect(int effect) {
  effect = std::clamp(effect, 0, kEffectCount - 1);
  // The enum order makes the remainder the family: kChorus (1) and kEnsemble (4) both give 1, so
  // switching between them keeps the memory.
  if (effect % 3 != effect_ % 3) clear_memory_ = true;
  effect_ = effect;
}

void ChordSynth::ClearEffects() {
  std::memset(memory_, 0, sizeof(int16_t) * Reverb::kMemorySize);
  reverb_.write_position = 0;
  clear_memory_ = false;
}

void ChordSynth::Restart() {
  for (Voice& v : voices_) v.envelope = Envelope{};
  for (Slot& s : slots_) s = Slot{};
  reverb_.Clear();
  clear_memory_ = false;
  chorus_.Init(memory_);
  ensemble_.Init(memory_);
  for (BandPass& f : formants_) f = {};
  limiter_ = Limiter{};
}

float ChordSynth::RenderEnvelope(Envelope& e, bool strum, float attack_step, float decay_step,
                                 float floor) const {
  if (strum) {
    // A voice struck while still sounding rises from its present level, which avoids a drop to
    // zero.
    e.start = e.segment == 2 ? 0.0f : e.value;
    e.segment = 0;
    e.phase = 0.0f;
  } else if (e.segment < 2 && e.phase >= 1.0f) {
    e.start = e.segment == 0 ? 1.0f : 0.0f;  // the level just reached
    ++e.segment;
    e.phase = 0.0f;
  }
  if (e.segment == 0) {
    e.value = e.start + e.phase * (1.0f - e.start);
    e.phase += attack_step;
  } else if (e.segment == 1) {
    const float rest = 1.0f - e.phase;
    const float rest2 = rest * rest;
    e.value = e.start * rest2 * rest2;  // towards 0 along 1 - (1 - phase)^4
    e.phase += decay_step;
  } else {
    e.value = 0.0f;
  }
  // The floor lifts the level towards 1 without passing it: value 0.5 with floor 0.5 gives 0.75.
  return e.value + floor * (1.0f - e.value);
}

void ChordSynth::RenderVoice(int i, float envelope, const PlayState& play, float brightness,
                             float* out, float* aux, size_t n) {
  const Voice& v = voices_[i];
  // The voices share 12 slots: two get up to 6 notes each, four get 3.
  const int notes = std::min(kSlotCount / polyphony_, kMaxChordNotes);
  // Just under 10, so that full brightness gives row 9 and the blend with r + 1 stops at row 10.
  const float row = 9.999f * brightness;
  const int r = static_cast<int>(row);
  const float fraction = row - static_cast<float>(r);
  float mix[6];
  float sum = 0.0f;
  for (int m = 0; m < 6; ++m) {
    mix[m] = kRegistrations[r][m] + fraction * (kRegistrations[r + 1][m] - kRegistrations[r][m]);
    sum += mix[m];
  }
  const float pitch = ClampPitch(v.note + play.transpose);
  const auto& chord = kChordSynthChords[ChordRow(polyphony_)][std::clamp(v.chord, 0, kChordCount - 1)];
  for (int j = 0; j < notes; ++j) {
    const float offset = chord[j];
    const float weight = (offset < 0.0f || offset > 17.0f) ? 0.7f : 1.0f;
    // Dividing by the sum keeps the total of the six levels the same for every brightness.
    const float k = 0.25f * envelope * weight / sum;
    const float f = PitchToFrequency(pitch + offset);
    float* const dst = ((i + j) & 1) ? out : aux;
    Slot& slot = slots_[i * notes + j];
    slot.base.Render(f, mix[0] * k, mix[1] * k, dst, n);
    // With several voices, the first two notes fold their top-octave levels into the octave
    // oscillator and save a third render.
    if (polyphony_ > 1 && j < 2) {
      slot.octave.Render(2.0f * f, (mix[2] + mix[4]) * k, (mix[3] + mix[5]) * k, dst, n);
    } else {
      slot.octave.Render(2.0f * f, mix[2] * k, mix[3] * k, dst, n);
      slot.two_octaves.Render(4.0f * f, mix[4] * k, mix[5] * k, dst, n);
    }
  }
}

void ChordSynth::ApplyFormant(float position, float scale, float q, float* out, float* aux, size_t n) {
  const float at = 3.999f * position;
  const int vowel = static_cast<int>(at);
  const float fraction = at - static_cast<float>(vowel);
  float x[kMaxBlock];
  for (size_t i = 0; i < n; ++i) {
    x[i] = out[i] + aux[i];
    out[i] = aux[i] = 0.0f;
  }
  const float r = 1.0f / q;
  for (int k = 0; k < 3; ++k) {
    const float a = kVowelFormants[vowel][k];
    const float hz = a + fraction * (kVowelFormants[vowel + 1][k] - a);
    const float g = dsp::TanPi3(scale * hz / kSampleRate);
    const float h = dsp::SvfNormalisation(g, r);
    // The lowest formant leans to aux and the highest to out: 0.1, 0.25, 0.4 against 0.4, 0.25,
    // 0.1, always 0.5 together.
    const float to_out = 0.1f + 0.15f * static_cast<float>(k);
    const float to_aux = 0.4f - 0.15f * static_cast<float>(k);
    BandPass& f = formants_[k];
    for (size_t i = 0; i < n; ++i) {
      const float bp = dsp::SvfProcess(x[i], g, r, h, f.s1, f.s2).bp;
      out[i] += bp * to_out;
      aux[i] += bp * to_aux;
    }
  }
}

void ChordSynth::Process(const PlayState& play, const ResonatorPatch& patch, float* out, float* aux,
                         size_t n) {
  // ApplyFormant's buffer holds kMaxBlock samples; a longer request is cut and the rest of out and
  // aux stays untouched.
  n = std::min<size_t>(n, kMaxBlock);
  std::fill(out, out + n, 0.0f);
  std::fill(aux, aux + n, 0.0f);

  const bool strum = play.strum != 0;
  tracker_.Track(play.note, strum);
  if (strum) {
    voices_[active_].note = tracker_.Earlier();
    active_ = (active_ + 1) % polyphony_;
    voices_[active_].struck = true;
    // A struck voice keeps its previous note and chord for this block and the next two, then takes
    // the tracked note from the third on.
    acquisition_ = kAcquisitionBlocks;
  } else if (acquisition_ > 0) {
    --acquisition_;
  } else {
    voices_[active_].note = tracker_.fast();
    voices_[active_].chord = play.chord;
  }
  // A voice not struck yet has no note of its own, yet it sounds from
  // DAMPING 0.98 up, and its first strike plays its note until the
  // acquisition ends: it follows the played note, as a voice joining does,
  // rather than the cleared state's note 0 (16 Hz at TUNE's centre, its
  // chords down to 8 Hz).
  for (int i = 0; i < polyphony_; ++i) {
    if (!voices_[i].struck) voices_[i].note = tracker_.fast() + kVoiceDetune * static_cast<float>(i);
  }

  const float d = dsp::Clamp01(patch.damping);
  // Up to damping 0.5 the attack takes about 10 blocks; at 0.75 the ratio is 48 semitones, or 16,
  // making it about 160. Both branches give 0 semitones at 0.5, so there is no step.
  const float attack_step = 0.1f / dsp::SemitonesToRatio(d < 0.5f ? 0.0f : 192.0f * d - 96.0f);
  const float decay_step = 0.0027777778f / dsp::SemitonesToRatio(84.0f * d);
  // Starts at 55 * 0.98 - 53.9 = 0, passes 0.55 at 0.99 and reaches 1 near 0.998, where voices
  // sound without a strum.
  const float floor = d < 0.98f ? 0.0f : std::min(55.0f * d - 53.9f, 1.0f);
  const float brightness = dsp::Clamp01(patch.brightness);
  for (int i = 0; i < polyphony_; ++i) {
    Voice& v = voices_[i];
    // Only the active voice restarts; the others go on decaying under the new chord.
    const float envelope = RenderEnvelope(v.envelope, strum && i == active_, attack_step, decay_step, floor);
    RenderVoice(i, envelope, play, brightness, out, aux, n);
  }

  if (clear_memory_) ClearEffects();

  const float p = dsp::Clamp01(patch.position);
  switch (effect_) {
    case kFormant:
      ApplyFormant(p, 1.0f, 25.0f, out, aux, n);
      break;
    case kFormant2:
      ApplyFormant(p, 1.1f, 10.0f, out, aux, n);
      break;
    case kChorus:
      chorus_.Process(p, 192.0f * p + 57.6f, out, aux, n);
      break;
    case kEnsemble:
      ensemble_.Process((2.0f - p) * p, 102.4f * p * p + 25.6f, out, aux, n);
      break;
    default: {
      const bool first = effect_ == kReverb;
      reverb_.amount = 0.5f * p;
      reverb_.input_gain = 0.2f;
      reverb_.diffusion = 0.625f;
      reverb_.time = first ? 0.5f + 0.49f * p : 0.3f + 0.6f * p;
      reverb_.low_pass = first ? 0.3f : 0.6f;
      reverb_.Process(out, aux, n);
      break;
    }
  }
  for (size_t i = 0; i < n; ++i) aux[i] = -aux[i];
  limiter_.Process(1.0f, out, aux, n);
}

}  // namespace kalvo
