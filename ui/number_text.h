#pragma once
#include <cstdio>
#include <string_view>

namespace talv {

// `value` with at least two digits ("07", "16", "128"), as "%02d" writes it;
// the interface writes dozens of these per frame, sketches included, where
// snprintf's cost shows.
inline std::string_view TwoDigits(int value, char (&out)[12]) {
  if (value >= 0 && value < 1000) {
    int n = 0;
    if (value >= 100) out[n++] = static_cast<char>('0' + value / 100);
    out[n++] = static_cast<char>('0' + value / 10 % 10);
    out[n++] = static_cast<char>('0' + value % 10);
    return {out, static_cast<size_t>(n)};
  }
  const int n = std::snprintf(out, sizeof out, "%02d", value);
  return {out, n > 0 ? static_cast<size_t>(n) : 0};
}

}  // namespace talv
