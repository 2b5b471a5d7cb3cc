/*
 * Looks the coefficients up only after a dirty mark, then runs one saturated filter step, so
 * whoever writes frequency or resonance directly must set dirty too.
 */
#include "holmet/drum_parts.h"
#include "holmet/tables.h"

namespace holmet {

int32_t StateVariableFilter::Step(int32_t x) {
  if (dirty) {
    f = TableWord(kCutoffTable, frequency);
    damping = TableWord(kDampingTable, resonance);
    dirty = false;
  }
  return dsp::Saturate32(FixedSvf::Step(x, f, damping, punch));
}

}  // namespace holmet
