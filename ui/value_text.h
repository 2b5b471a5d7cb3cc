#pragma once
#include <string>

namespace talv {

// x x 100 rounded to the nearest whole number; stored values are taken as
// written from files, so anything non-finite or wild shows as 0.
int RoundedPercent(float x);
// The same as decimal text.
std::string PercentText(float x);

}  // namespace talv
