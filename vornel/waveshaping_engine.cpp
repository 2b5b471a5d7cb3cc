/*
 * Renders one block in place: a sloped triangle in out is bent by a blend of two neighbouring
 * curves and then indexes a fold table, while a plain triangle in aux is blended with a second
 * fold table read at the same position. Targets are set once per block, and ramps kept in members
 * carry them from block to block.
 */
#include "vornel/waveshaping_engine.h"

#include <cmath>

#include "dsp/clamp.h"
#include "dsp/hermite.h"
#include "dsp/ramp.h"
#include "vornel/pitch.h"
#include "vornel/shaper_tables.h"
#include "vornel/sine.h"

namespace vornel {
namespace {

// Curve `curve` between entries j and j + 1.
float ShaperAt(int curve, int j, float r) {
  const auto& t = kShaperCurves[curve];
  return (static_cast<float>(t[j]) + r * static_cast<float>(t[j + 1] - t[j])) * (1.0f / 32768.0f);
}

float Fold(const std::array<float, kFoldTableSize>& table, int n, float r) {
  return dsp::Hermite(table[n], table[n + 1], table[n + 2], table[n + 3], r);
}

}  // namespace

void WaveshapingEngine::Init(ScratchAllocator*) {}

void WaveshapingEngine::Render(const EngineControls& c, float* out, float* aux, size_t size, bool*) {
  const float f = NoteToIncrement(c.note);
  const float morph = c.morph;
  const float harmonics = c.harmonics;
  const float timbre = c.timbre;
  slope_.Render(out, size, f, 0.5f + 0.45f * morph);
  triangle_.Render(aux, size, f, 0.5f);

  // Less shaping and folding as the note rises, against aliasing.
  const float guard_f = f * (3.0f + 5.0f * std::fabs(morph - 0.5f));
  // w0 is 1 up to a guard_f of 0.03125 and 0 from 0.5 on, where harmonics loses its hold and the
  // shaper target rests at 0.5.
  const float w0 = dsp::Clamp(1.0666667f - 2.1333334f * guard_f, 0.0f, 1.0f);
  const float w = w0 * w0 * w0;
  const float v = dsp::Clamp(1.0909091f - 2.1818182f * guard_f * (3.0f + 10.0f * std::fabs(harmonics - 0.5f) * w),
                             0.0f, 1.0f);
  const float u = (2.0f - timbre) * timbre;
  dsp::Ramp shaper(shaper_, 0.5f + (harmonics - 0.5f) * w, size);
  dsp::Ramp fold(fold_, 0.03f + 0.46f * timbre * v * v * v, size);
  dsp::Ramp blend(aux_blend_, u * (2.0f - u), size);
  for (size_t i = 0; i < size; ++i) {
    // With the ramp within 0..1, 3.9999 keeps curve at 3 or below, so curve + 1 stays within five
    // curves.
    const float k = 3.9999f * shaper.Next();
    const int curve = static_cast<int>(k);
    const float z = dsp::Clamp(out[i] * 127.0f + 128.0f, 0.0f, 255.999f);
    const int j = static_cast<int>(z);
    const float r = z - static_cast<float>(j);
    const float a = ShaperAt(curve, j, r);
    const float shaped = a + (ShaperAt(curve + 1, j, r) - a) * (k - static_cast<float>(curve));

    // The fold target peaks at 0.49, so shaped within -1..1 puts y between 5.12 and 506.88, and
    // Fold reads no further than entry 509.
    const float y = 512.0f * fold.Next() * shaped + 256.0f;
    const int n = static_cast<int>(y);
    const float fraction = y - static_cast<float>(n);
    out[i] = Fold(kFoldTable, n, fraction);
    const float folded_aux = Fold(kFoldTableAux, n, fraction);
    const float e = Sine(aux[i] * 0.25f + 0.5f);
    aux[i] = e + (-folded_aux - e) * blend.Next();
  }
}

}  // namespace vornel
