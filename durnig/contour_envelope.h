#pragma once
#include <cstdint>

#include "dsp/gate_flags.h"

namespace durnig {

// Multi-segment envelope stepped once per block from the gate flags. The
// owner writes levels, times, shapes and the segment counts before each step.
class ContourEnvelope {
 public:
  static constexpr int kMaxSegments = 6;

  void Init();
  // One step; returns the new value.
  float Process(dsp::GateFlags flags);
  bool Idle() const { return segment >= segment_count; }

  float levels[kMaxSegments + 1] = {};
  float times[kMaxSegments] = {};  // 0..1
  uint8_t shapes[kMaxSegments] = {};  // 0 linear, 1 exponential rise, 2 power curve
  int16_t segment = 0;
  float start_value = 0.0f;
  float value = 0.0f;
  float phase = 0.0f;
  int segment_count = 0;
  int sustain_segment = 0;  // 0: none
  int loop_start = 0;
  int loop_end = 0;  // 0: no loop
  bool hard_reset = false;
};

}  // namespace durnig
