#pragma once
#include <cstddef>
#include <cstdint>

namespace vornel {

struct FmOperator {
  uint32_t phase;
  float amplitude;  // reached at the end of the last block
};

using FmKernel = void (*)(FmOperator* ops, const float* frequencies, const float* amplitudes,
                          float* feedback_state, int feedback, const float* in, float* out,
                          size_t n);

inline constexpr int kFmAlgorithmCount = 32;
inline constexpr int kFmOperatorCount = 6;

// Opcode bits, one byte per operator from operator 6 down to operator 1.
inline constexpr uint8_t kFmDestinationMask = 0x03;
inline constexpr uint8_t kFmAdd = 0x04;
inline constexpr int kFmSourceShift = 4;
inline constexpr uint8_t kFmSourceFeedback = 3;
inline constexpr uint8_t kFmFeedsBack = 0x40;

extern const uint8_t kFmAlgorithmOpcodes[kFmAlgorithmCount][kFmOperatorCount];

struct FmSlot {
  FmKernel kernel;  // null for the operators a run of the slot before renders
  int count;
  int input_bus;
  int output_bus;
};

using CompiledFmAlgorithms = FmSlot[kFmAlgorithmCount][kFmOperatorCount];

void CompileFmAlgorithms(CompiledFmAlgorithms& compiled);

}  // namespace vornel
