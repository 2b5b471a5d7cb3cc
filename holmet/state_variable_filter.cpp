#include "holmet/drum_parts.h"
#include "holmet/tables.h"

namespace holmet {

int32_t StateVariableFilter::Step(int32_t x) {
  if (dirty) {
    f = TableWord(kCutoffTable, frequency);
    damping = TableWord(kDampingTable, resonance);
    dirty = false;
  }
  int32_t fp = f;
  int32_t dp = damping;
  if (punch != 0) {
    // Louder rings tune up and damp more: the kick's punch.
    const int32_t q = lp > 4096 ? lp : 2048;
    fp = f + (((q >> 4) * punch) >> 9);
    dp = damping + ((q - 2048) >> 3);
  }
  lp = dsp::ClampSample(lp + ((static_cast<int64_t>(fp) * bp) >> 15));
  const int64_t hp = static_cast<int64_t>(x) - lp - ((static_cast<int64_t>(bp) * dp) >> 15);
  bp = dsp::ClampSample(bp + ((fp * hp) >> 15));
  return static_cast<int32_t>(dsp::Saturate32(hp));
}

}  // namespace holmet
