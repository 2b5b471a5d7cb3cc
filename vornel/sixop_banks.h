#pragma once
#include <cstdint>

#include "vornel/sixop_patch.h"

namespace vornel {

// The built-in banks of models 6-OP FM I, II and III.
inline constexpr int kSixOpBankCount = 3;
extern const uint8_t kSixOpBanks[kSixOpBankCount][kSixOpBankSize];

}  // namespace vornel
