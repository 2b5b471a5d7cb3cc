#pragma once
#include <cstddef>

#include "durnig/svf.h"

namespace durnig {

// A bank of band-pass modes at stretched partials of one frequency, read at
// a striking position for the centre and at a slowly moving one for the
// sides; the lowest modes also close a bowed loop through delay lines.
class ModalResonator {
 public:
  static constexpr int kMaxModes = 64;
  static constexpr int kBowedModes = 8;
  static constexpr int kBowDelaySize = 1024;

  void Init(int resolution);
  // bow_strength, input: count samples in; centre and sides: overwritten.
  void Process(const float* bow_strength, const float* input, float* centre, float* sides,
               size_t count);

  // Parameters, written by the owner before each Process.
  float frequency = 0.0f;  // cycles per sample
  float geometry = 0.0f;
  float brightness = 0.0f;
  float damping = 0.0f;
  float position = 0.0f;
  float modulation_rate = 0.0f;  // cycles per sample
  float modulation_offset = 0.0f;

 private:
  void UpdateFilters();

  float smoothed_position_ = 0.0f;
  float modulation_phase_ = 0.0f;
  float bow_feedback_ = 0.0f;
  int resolution_ = 0;
  int active_modes_ = 0;
  unsigned update_counter_ = 0;
  Svf modes_[kMaxModes] = {};
  Svf bowed_[kBowedModes] = {};
  int bow_delays_[kBowedModes] = {};
  int bow_write_[kBowedModes] = {};
  float bow_lines_[kBowedModes][kBowDelaySize] = {};
};

}  // namespace durnig
