/*
 * Keeps two voices a block apart: each call renders one of them for two blocks, plays the first
 * half on top of the tail the other voice left, and stores the second half as the next tail. A
 * trigger hands the note to the other voice, while the old one goes on with its gate off. LoadData
 * needs the memory that Init allocates, and Render needs the patches that LoadData unpacks.
 */
#include "vornel/sixop_engine.h"

#include <algorithm>

#include "dsp/saturate.h"

namespace vornel {
namespace {

constexpr size_t kWorkFloats = 4 * kMaxBlockSize;  // buses 0 and 1, two blocks each
constexpr size_t kTailFloats = 2 * kMaxBlockSize;  // the next block's half; bus 2 reaches in here
constexpr float kScrubSpan = 2.0f * kReferenceSampleRate;  // MORPH 1 without a trigger: two seconds

}  // namespace

void SixOpEngine::Init(ScratchAllocator* allocator) {
  patch_selector_ = {kSixOpPatchesPerBank, 0.005f, 32.0f, -0.5f, 0};
  CompileFmAlgorithms(algorithms_);
  for (SixOpVoice& v : voices_) v.Init(&algorithms_, kReferenceSampleRate);
  work_ = allocator->Allocate<float>(kWorkFloats);
  // Must directly follow work_: at the largest block size bus 2 starts where work_ ends and runs
  // on into this buffer.
  tail_ = allocator->Allocate<float>(kTailFloats);
  patches_ = allocator->Allocate<SixOpPatch>(kSixOpPatchesPerBank);
  active_voice_ = 1;
  render_voice_ = 0;
}

// Other models overwrite the scratch block: the tail must not replay what
// they left there.
void SixOpEngine::Reset() { std::fill(tail_, tail_ + kTailFloats, 0.0f); }

void SixOpEngine::LoadData(const uint8_t* data) {
  for (int i = 0; i < kSixOpPatchesPerBank; ++i) UnpackSixOpPatch(data + i * kSixOpPackedSize, &patches_[i]);
  // A new bank is unpacked to the same addresses, so comparing patch pointers could not tell old
  // contents from new.
  for (SixOpVoice& v : voices_) v.ClearPatch();
}

void SixOpEngine::Render(const EngineControls& controls, float* out, float* aux, size_t size, bool*) {
  const SixOpPatch* patch = &patches_[patch_selector_.Process(1.02f * controls.harmonics)];
  const float n = static_cast<float>(size);

  if (controls.trigger & TriggerFlags::FreeRunning) {
    FmLfo& lfo = voices_[0].lfo();
    lfo.Scrub(controls.morph * kScrubSpan);
    for (int v = 0; v < 2; ++v) {
      voices_[v].SetPatch(patch);
      FmVoiceParameters& p = parameters_[v];
      p.sustain = v == 0;
      p.gate = false;
      p.envelope_control = controls.morph;
      p.note = controls.note;
      p.velocity = controls.accent;
      p.brightness = controls.timbre;
      p.pitch_mod = lfo.pitch_mod();
      p.amp_mod = lfo.amp_mod();
    }
  } else {
    if (controls.trigger & TriggerFlags::RisingEdge) {
      active_voice_ ^= 1;
      voices_[active_voice_].SetPatch(patch);
      voices_[active_voice_].lfo().Reset();
    }
    SixOpVoice& active = voices_[active_voice_];
    active.lfo().Step(n);
    // Only the active voice follows note, accent and morph; the other keeps the values it had when
    // it was replaced.
    FmVoiceParameters& a = parameters_[active_voice_];
    a.note = controls.note;
    a.velocity = controls.accent;
    a.envelope_control = controls.morph;
    for (int v = 0; v < 2; ++v) {
      FmVoiceParameters& p = parameters_[v];
      p.sustain = false;
      p.gate = (controls.trigger & TriggerFlags::High) && v == active_voice_;
      p.brightness = controls.timbre;
      FmLfo* lfo = &active.lfo();
      // Voices on the same patch share the active LFO, already stepped above. Only a voice on a
      // different patch steps its own, so no LFO moves twice in a block.
      if (voices_[v].patch() != active.patch()) {
        lfo = &voices_[v].lfo();
        lfo->Step(n);
      }
      p.pitch_mod = lfo->pitch_mod();
      p.amp_mod = lfo->amp_mod();
    }
  }

  // The tail has to be copied out before the voice renders, as bus 2 may overwrite it. It holds
  // one block of the previous call's size, so size must not change between calls.
  std::copy(tail_, tail_ + size, work_);
  std::fill(work_ + size, work_ + 2 * size, 0.0f);
  render_voice_ ^= 1;
  if (voices_[render_voice_].patch() != nullptr) {
    float* const buses[4] = {work_, work_ + 2 * size, work_ + 4 * size, work_ + 4 * size};
    voices_[render_voice_].Render(parameters_[render_voice_], buses, 2 * size);
  }
  for (size_t k = 0; k < size; ++k) out[k] = aux[k] = dsp::RationalClip(0.25f * work_[k]);
  std::copy(work_ + size, work_ + 2 * size, tail_);
}

}  // namespace vornel
