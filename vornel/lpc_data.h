#pragma once
#include <cstddef>
#include <cstdint>

namespace vornel {

// One voiced pulse of 20 samples, stored 32 times oversampled.
inline constexpr size_t kLpcExcitationSize = 640;
extern const int8_t kLpcExcitation[kLpcExcitationSize];

struct LpcBankData {
  const uint8_t* data;
  size_t size;
};

inline constexpr int kLpcWordBankCount = 5;
extern const LpcBankData kLpcWordBanks[kLpcWordBankCount];

}  // namespace vornel
