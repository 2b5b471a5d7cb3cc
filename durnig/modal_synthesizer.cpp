#include "durnig/modal_synthesizer.h"

#include <cmath>

#include "dsp/low_cut.h"
#include "dsp/random.h"
#include "dsp/saturate.h"
#include "dsp/tan_pi.h"
#include "durnig/tables.h"

namespace durnig {
namespace {

constexpr float kBlowUp = 200.0f;
// A strike's one-sided push reaches below the audio band as far as into
// it, and each string's loop keeps a slow mode just above DC that the push
// rings into a swell; the saturator then turns the strings' lopsided ring
// (a strike's first swings are the largest) into an offset that follows the
// note's decay. Both are thumps below the audio band, which a high-pass
// after the saturator takes out: two poles at this share of the lowest
// string's fundamental, flat above.
constexpr float kStringsHighPassShare = 0.3f;
// A strike so dark that it lies below the strings (STRIKE TMBR 0 low-passes
// it at 32 Hz) passes them below their fundamentals as it came, a push of a
// few hertz that two poles leave too much of: a low cut under the lowest
// string takes it out and leaves the audible tones as they were.
// The chords reach an octave below the note.
constexpr float kLowestChordString = 0.5f;

}  // namespace

void ModalSynthesizer::Init(int16_t* reverb_memory) {
  patch = ObjectPatch{};
  held_note_ = 69.0f;
  object_.Init();
  ominous_voice_.Init();
  reverb_.Init(reverb_memory);
}

void ModalSynthesizer::Seed(const uint32_t* words, size_t count) {
  uint32_t h = 0xF0CACC1Au;
  for (size_t i = 0; i < count; ++i) h = dsp::LcgStep(h ^ words[i]);
  const auto k = [h](int shift) { return static_cast<float>((h >> shift) & 7); };
  patch.modulation_rate = 1.25e-5f + 3.125e-6f * k(0);
  patch.modulation_offset = 0.05f + 0.0125f * k(3);
  patch.reverb_diffusion = 0.55f + 0.01875f * k(6);
  patch.reverb_low_pass = 0.7f + 0.025f * k(9);
  patch.exciter_variation = 0.125f * k(12);
}

void ModalSynthesizer::Process(const PlayState& state, const float* blow_in,
                               const float* strike_in, float* out_1, float* out_2, size_t count) {
  if (count > kMaxBlock) count = kMaxBlock;
  if (reset_request_) {
    object_.Reset();
    strings_high_pass_.Reset();
    strings_low_cut_.Reset();
    energy_ = 0.0f;
    reset_request_ = false;
    for (size_t i = 0; i < count; ++i) {
      out_2[i] = blow_in[i];
      out_1[i] = strike_in[i];
    }
    return;
  }
  held_note_ = state.note;
  for (size_t i = 0; i < count; ++i) out_1[i] = out_2[i] = 0.0f;

  const float h = patch.space < 1.0f ? patch.space : 1.0f;
  const float m = h >= 0.1f ? h - 0.1f : 0.0f;
  const float amount = m >= 0.5f ? m - 0.5f : 0.0f;
  const float dry = h <= 0.05f ? 1.0f : (h <= 0.1f ? 2.0f - 20.0f * h : 0.0f);
  const float spread = m < 0.7f ? m : 0.7f;

  const float note = held_note_ + state.pitch_modulation;
  const bool gate = state.gate != 0;
  const float frequency = NoteToFrequency(note);
  if (ominous) {
    ominous_voice_.Process(patch, gate, blow_in, strike_in, raw_, centre_, sides_, note,
                           state.strength, count);
  } else {
    object_.model = model;
    object_.Process(patch, gate, blow_in, strike_in, raw_, centre_, sides_, frequency, state.strength,
                    count);
  }

  for (size_t i = 0; i < count; ++i) {
    const float wide = spread * sides_[i];
    out_1[i] += centre_[i] - wide;
    const float right = centre_[i] + wide;
    out_2[i] += right + dry * (raw_[i] - right);
  }
  if (!ominous) {
    for (size_t i = 0; i < count; ++i) {
      out_1[i] = dsp::RationalSaturate(out_1[i]);
      out_2[i] = dsp::RationalSaturate(out_2[i]);
    }
  }
  if (ominous || model == kModal) {
    strings_high_pass_.Reset();
    strings_low_cut_.Reset();
  } else {
    // Copies the loop keeps in registers: the outputs could alias the states.
    dsp::Svf<2> high_pass = strings_high_pass_;
    dsp::Svf<2> low_cut = strings_low_cut_;
    const float lowest = model == kStrings ? kLowestChordString * frequency : frequency;
    const float corner = kStringsHighPassShare * lowest;
    high_pass.Set(dsp::TanPi3(corner), dsp::kSvfButterworth);
    dsp::TuneLowCut(low_cut, lowest, kSampleRate);
    for (size_t i = 0; i < count; ++i) {
      out_1[i] = low_cut.Process(high_pass.Process(out_1[i], 0).hp, 0).hp;
      out_2[i] = low_cut.Process(high_pass.Process(out_2[i], 1).hp, 1).hp;
    }
    strings_high_pass_ = high_pass;
    strings_low_cut_ = low_cut;
  }

  for (size_t i = 0; i < count; ++i) {
    const float x2 = out_1[i] * out_1[i];
    energy_ += (x2 - energy_) * (x2 > energy_ ? 0.05f : 0.0005f);
  }
  // Written so that a NaN trips it too. A block that blew up is not let
  // into the reverb, whose tank would keep it for good; the tail goes on.
  if (!(energy_ < kBlowUp)) {
    reset_request_ = true;
    for (size_t i = 0; i < count; ++i) out_1[i] = out_2[i] = 0.0f;
  }

  if (patch.space >= 1.75f) {
    reverb_.input_gain = 0.0f;
    reverb_.time = 1.0f;
    reverb_.low_pass = 1.0f;
  } else {
    reverb_.input_gain = 0.2f;
    reverb_.time = 0.35f + 1.2f * amount;
    reverb_.low_pass = patch.reverb_low_pass;
  }
  reverb_.amount = amount;
  reverb_.diffusion = patch.reverb_diffusion;
  reverb_.Process(out_1, out_2, count);
}

}  // namespace durnig
