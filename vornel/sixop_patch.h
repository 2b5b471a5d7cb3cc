#pragma once
#include <cstddef>
#include <cstdint>

namespace vornel {

inline constexpr size_t kSixOpPackedSize = 128;
inline constexpr int kSixOpPatchesPerBank = 32;
inline constexpr size_t kSixOpBankSize = kSixOpPackedSize * kSixOpPatchesPerBank;

// One operator of an unpacked patch; every field is within its valid range.
struct SixOpOperator {
  uint8_t rate[4];
  uint8_t level[4];
  uint8_t break_point;
  uint8_t left_depth;
  uint8_t right_depth;
  uint8_t left_curve;
  uint8_t right_curve;
  uint8_t rate_scaling;
  uint8_t amp_mod_sensitivity;
  uint8_t velocity_sensitivity;
  uint8_t level_out;
  uint8_t mode;
  uint8_t coarse;
  uint8_t fine;
  uint8_t detune;
};

// Operators are stored from operator 6 down to operator 1, the order in
// which the voice renders them.
struct SixOpPatch {
  SixOpOperator op[6];
  uint8_t pitch_rate[4];
  uint8_t pitch_level[4];
  uint8_t algorithm;
  uint8_t feedback;
  uint8_t reset_phase;
  uint8_t lfo_rate;
  uint8_t lfo_delay;
  uint8_t lfo_pitch_depth;
  uint8_t lfo_amp_depth;
  uint8_t lfo_reset_phase;
  uint8_t lfo_waveform;
  uint8_t pitch_mod_sensitivity;
  uint8_t transpose;
  char name[10];
  uint8_t active_operators;
};
static_assert(sizeof(SixOpOperator) == 21 && sizeof(SixOpPatch) == 156);

void UnpackSixOpPatch(const uint8_t* packed, SixOpPatch* out);

}  // namespace vornel
