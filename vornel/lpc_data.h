#pragma once
#include <cstddef>
#include <cstdint>

namespace vornel {

// One voiced pulse of 20 samples, stored 32 times oversampled.
inline constexpr int kLpcExcitationSamples = 20;
inline constexpr size_t kLpcExcitationSize = 32 * kLpcExcitationSamples;
extern const int8_t kLpcExcitation[kLpcExcitationSize];
// The pulse's area (in full-scale samples) over its first n samples, each
// sample the mean over its fractions: what a pulse cut after n samples
// leaves.
extern const float kLpcExcitationArea[kLpcExcitationSamples + 1];

struct LpcBankData {
  const uint8_t* data;
  size_t size;
};

inline constexpr int kLpcWordBankCount = 5;
extern const LpcBankData kLpcWordBanks[kLpcWordBankCount];

}  // namespace vornel
