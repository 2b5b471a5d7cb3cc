#pragma once
#include <cstddef>

#include "dsp/svf.h"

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
  // Samples run through the modes together: each sample's weights come from
  // a recurrence over the modes, and the samples' recurrences run side by
  // side.
  static constexpr size_t kChunkSize = 8;
  // Mode k's weight for sample i of a chunk.
  using Weights = float[kMaxModes][kChunkSize];

  void UpdateFilters();
  // The modes over count (at most kChunkSize) samples of input: the sums of
  // their band-passes, each times 0.5 plus its weight.
  void ProcessModes(const float* input, size_t count, const Weights& centre_weights,
                    const Weights& side_weights, float* centre_sums, float* side_sums);

  float smoothed_position_ = 0.0f;
  float modulation_phase_ = 0.0f;
  float bow_feedback_ = 0.0f;
  int resolution_ = 0;
  int active_modes_ = 0;
  unsigned update_counter_ = 0;
  // The mode band-passes, a state-variable filter each, as arrays so that
  // one step runs across the modes at once.
  float mode_g_[kMaxModes] = {};
  float mode_r_[kMaxModes] = {};
  float mode_h_[kMaxModes] = {};
  float mode_s1_[kMaxModes] = {};
  float mode_s2_[kMaxModes] = {};
  dsp::Svf<> bowed_[kBowedModes] = {};
  int bow_delays_[kBowedModes] = {};
  int bow_write_[kBowedModes] = {};
  float bow_lines_[kBowedModes][kBowDelaySize] = {};
};

}  // namespace durnig
