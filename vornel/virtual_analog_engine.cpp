#include "vornel/virtual_analog_engine.h"

#include <cmath>

#include "dsp/clamp.h"
#include "dsp/ramp.h"
#include "vornel/interval_table.h"
#include "vornel/pitch.h"

namespace vornel {
namespace {

float Smoothstep(float t) { return t * t * (3.0f - 2.0f * t); }

// Semitones between the pair: unison in the middle, up to two octaves either
// way, lingering on the musical intervals.
float Detune(float harmonics) {
  const float x = dsp::Clamp(2.05f * harmonics - 1.025f, -1.0f, 1.0f);
  const float k = 3.9999f * std::fabs(x);
  const int i = static_cast<int>(k);
  const float w = Smoothstep(Smoothstep(k - static_cast<float>(i)));
  const float d = kDetuneTable[i] + (kDetuneTable[i + 1] - kDetuneTable[i]) * w;
  return x < 0.0f ? -d : d;
}

}  // namespace

void VirtualAnalogEngine::Init(ScratchAllocator* allocator) {
  square_buffer_ = allocator->Allocate<float>(kMaxBlockSize);
}

void VirtualAnalogEngine::Render(const EngineControls& c, float* out, float* aux, size_t size, bool*) {
  const float note = c.note;
  const float timbre = c.timbre;
  const float morph = c.morph;
  const float detune = Detune(c.harmonics);
  const float sync = 48.0f * timbre * timbre;
  const float shape = dsp::Clamp(1.5f * morph, 0.0f, 1.0f);
  const float pulse_width = dsp::Clamp(1.46f * morph - 0.4636f, 0.5f, 0.995f);
  const float f = NoteToIncrement(note);

  a_.Render(out, size, f, NoteToIncrement(note + sync), pulse_width, shape);
  b_.Render(aux, size, NoteToIncrement(note + detune), NoteToIncrement(note + detune + sync), pulse_width, shape);
  for (size_t i = 0; i < size; ++i) aux[i] = 0.5f * (aux[i] - out[i]);

  const float square_f = timbre < 0.5f ? f : NoteToIncrement(note + 192.0f * (timbre - 0.5f) * (timbre - 0.5f));
  square_.Render(square_buffer_, size, f, square_f, dsp::Clamp(1.3f * timbre - 0.15f, 0.005f, 0.5f), 1.0f);
  ramp_.Render(out, size, NoteToIncrement(note + detune),
               dsp::Clamp(1.1f * (morph < 0.5f ? morph + 0.5f : 2.0f - 2.0f * morph), 0.005f, 1.0f),
               dsp::Clamp(10.0f - 21.0f * morph, 0.0f, 1.0f));

  const float a = std::fmin(8.0f * timbre, 1.0f);
  const float b = dsp::Clamp(8.0f - 8.0f * morph, 0.02f, 1.0f);
  const float s = 1.0f / std::fmax(a, b);
  dsp::Ramp square_gain(square_gain_, 0.3f * a * s, size);
  dsp::Ramp ramp_gain(ramp_gain_, 0.5f * b * s, size);
  for (size_t i = 0; i < size; ++i) out[i] = square_buffer_[i] * square_gain.Next() + out[i] * ramp_gain.Next();

  // A narrow square, a ramp that holds high and a synced slave's cut cycle
  // stand off zero, and the envelopes move them with every note: the voice
  // takes their middle off after its gate.
  out_centre = square_gain_ * square_.Middle() + ramp_gain_ * ramp_.Middle();
  aux_centre = 0.5f * (b_.Middle() - a_.Middle());
}

}  // namespace vornel
