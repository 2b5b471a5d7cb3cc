/*
 * Turns gate flags into a contour by moving from start_value to the segment's end level along a
 * table curve. Init leaves it idle until a rising gate starts segment 0. A falling gate jumps to
 * the sustain segment from wherever the value is, even mid-attack.
 */
#include "durnig/contour_envelope.h"

#include "dsp/gate_flags.h"
#include "durnig/tables.h"

namespace durnig {

void ContourEnvelope::Init() {
  *this = {};
  levels[0] = 0.0f;
  levels[1] = 1.0f;
  levels[2] = 0.25f;
  levels[3] = 0.0f;
  times[0] = 0.0f;
  times[1] = 0.25f;
  times[2] = 0.5f;
  shapes[0] = 2;
  shapes[1] = 1;
  shapes[2] = 1;
  segment_count = 3;
  sustain_segment = 2;
  segment = static_cast<int16_t>(segment_count);
}

float ContourEnvelope::Process(dsp::GateFlags flags) {
  if (flags & dsp::kGateRising) {
    start_value = (hard_reset || Idle()) ? levels[0] : value;
    segment = 0;
    phase = 0.0f;
  } else if ((flags & dsp::kGateFalling) && sustain_segment != 0) {
    segment = static_cast<int16_t>(sustain_segment);
    phase = 0.0f;
    start_value = value;
  } else if (phase >= 1.0f) {
    start_value = levels[segment + 1];
    ++segment;
    phase = 0.0f;
    if (loop_end != 0 && segment == loop_end) segment = static_cast<int16_t>(loop_start);
  }
  // The segment count is the owner's; keep every index inside the arrays.
  const int s = segment < kMaxSegments ? segment : kMaxSegments - 1;
  // The phase stays at 0 while held, so with Init's settings segment 2 waits at its start, level
  // 0.25, and moves to 0 once the gate drops.
  const bool holding = s == sustain_segment && (flags & dsp::kGateHigh);
  const float step = (Idle() || holding) ? 0.0f : Lookup(kEnvelopeIncrement, times[s]);
  const int shape = shapes[s] < kShapeCount ? shapes[s] : 0;
  value = start_value + (levels[s + 1] - start_value) * Lookup(kSegmentCurves[shape], phase);
  phase += step;
  return value;
}

}  // namespace durnig
