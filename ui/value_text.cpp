/*
 * Turns stored fractions into whole percentages, as a number or as text.
 */
#include "ui/value_text.h"

#include <cmath>

namespace talv {

int RoundedPercent(float x) {
  // Written as a negation so that NaN fails it too; the limit keeps the product near 1e9, within
  // an int.
  if (!(std::fabs(x) < 1e7f)) return 0;
  return static_cast<int>(std::lround(x * 100.0f));
}

std::string PercentText(float x) { return std::to_string(RoundedPercent(x)); }

}  // namespace talv
