#pragma once
#include <cstdint>

namespace durnig {

// The exciters' recordings at 32 kHz (generated, see tools/).
inline constexpr int kBlowBankSize = 40965;
inline constexpr int kStrikeBankSize = 128013;
inline constexpr int kStrikeHitCount = 9;
// Hit k spans [kStrikeBounds[k], kStrikeBounds[k + 1]).
inline constexpr int kStrikeBounds[kStrikeHitCount + 1] = {0,     17099, 20852,  30369,  63050,
                                                           85807, 95952, 106297, 117606, 128013};

extern const int16_t kBlowBank[kBlowBankSize];
extern const int16_t kStrikeBank[kStrikeBankSize];

}  // namespace durnig
