/*
 * Scales harmonics to 0..6 and picks what speaks. Up to 2, two synthesizers are rendered and
 * crossfaded, phoneme_ being one of them throughout; above that the word speaker runs alone on the
 * selected bank. Init must come first, since it gives the speaker its bank and allocates the
 * crossfade buffers.
 */
#include "vornel/speech_engine.h"

#include "vornel/pitch.h"

namespace vornel {
namespace {

inline float Smoothstep(float x) { return x * x * (3.0f - 2.0f * x); }

}  // namespace

void SpeechEngine::Init(ScratchAllocator* allocator) {
  bank_.Init(allocator);
  speaker_.Init(&bank_);
  buffer_a_ = allocator->Allocate<float>(kMaxBlockSize);
  buffer_b_ = allocator->Allocate<float>(kMaxBlockSize);
}

// The decoded words live in scratch memory that other models overwrite.
void SpeechEngine::Reset() { bank_.Reset(); }

void SpeechEngine::Render(const EngineControls& controls, float* out, float* aux, size_t size,
                          bool* enveloped_flag) {
  const float f0 = NoteToIncrement(controls.note);
  const bool rising = controls.trigger & TriggerFlags::RisingEdge;
  const bool free_running = controls.trigger & TriggerFlags::FreeRunning;
  float s = 6.0f * controls.harmonics;

  if (s <= 2.0f) {
    *enveloped_flag = false;
    if (s <= 1.0f) {
      pulse_.Render(rising, aux, out, size, f0, controls.morph, controls.timbre);
    } else {
      speaker_.Render(free_running, rising, -1, aux, out, size, f0, 0.0f, 0.0f, controls.morph, controls.timbre,
                      1.0f);
      // Folds s back, so the phoneme weight is 1 at s = 1 and falls to 0 at 2, where the speaker
      // is left alone.
      s = 2.0f - s;
    }
    phoneme_.Render(rising, buffer_a_, buffer_b_, size, f0, controls.morph, controls.timbre);
    const float w = Smoothstep(Smoothstep(s));
    for (size_t k = 0; k < size; ++k) {
      aux[k] += (buffer_a_[k] - aux[k]) * w;
      out[k] += (buffer_b_[k] - out[k]) * w;
    }
    return;
  }

  const int k = bank_selector_.Process(1.65f * controls.harmonics - 0.55f);
  // Accent reaches the speaker only for a triggered word from a bank; k = 0 passes -1, as in the
  // crossfade above.
  const bool enveloped = k > 0 && !free_running;
  *enveloped_flag = enveloped;
  speaker_.Render(free_running, rising, k - 1, aux, out, size, f0, prosody_amount, speed, controls.morph,
                  controls.timbre, enveloped ? controls.accent : 1.0f);
}

}  // namespace vornel
