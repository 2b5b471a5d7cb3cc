#pragma once
#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dsp/random.h"

namespace talv {

// An environment variable's value; an empty one counts as unset (null), so a
// blank TALVIREN_HOME or TALVIREN_SHOTS never points at the root folder.
inline const char* EnvValue(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

// The program's folder as SDL reports it (null when it cannot), without
// trailing separators; "." when nothing is left.
inline std::string TrimBasePath(const char* sdl_base) {
  std::string s = sdl_base ? sdl_base : "./";
  while (!s.empty() && (s.back() == '/' || s.back() == '\\')) s.pop_back();
  return s.empty() ? "." : s;
}

// Whether TALVIREN_WINDOWED (`text`, may be null) asks for a window: any
// value but "0", "no", "false" or "off" (in any case); unset or empty is
// full screen.
inline bool WantsWindow(const char* text) {
  if (!text || !*text) return false;
  for (const char* off : {"0", "no", "false", "off"})
    if (strcasecmp(text, off) == 0) return false;
  return true;
}

// Frame count of fuzz mode: a whole positive decimal number, else 0 (off).
inline int ParseFuzzCount(const char* text) {
  if (!text || !*text) return 0;
  errno = 0;
  char* end = nullptr;
  const long long n = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || n < 1 || n > INT_MAX) return 0;
  return static_cast<int>(n);
}

constexpr uint32_t kDefaultFuzzSeed = 12345u;

// Seed of fuzz mode from TALVIREN_FUZZ_SEED: a whole decimal number taken
// modulo 2^32, else the fixed default.
inline uint32_t ParseFuzzSeed(const char* text) {
  if (!text || !*text) return kDefaultFuzzSeed;
  errno = 0;
  char* end = nullptr;
  const unsigned long long n = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || text[0] == '-') return kDefaultFuzzSeed;
  return static_cast<uint32_t>(n);
}

// Random button edges of fuzz mode: a 32-bit linear congruential sequence,
// each draw naming one of the 15 buttons, whose press and release alternate.
class FuzzInput {
 public:
  explicit FuzzInput(uint32_t seed = kDefaultFuzzSeed) : state_(seed) {}

  // The next edge: button code and whether it is a press.
  int Next(bool* pressed) {
    state_ = dsp::LcgStep(state_);
    const int b = static_cast<int>((state_ >> 16) % 15u);
    *pressed = !toggled_[b];
    toggled_[b] = !toggled_[b];
    return b;
  }

 private:
  uint32_t state_;
  bool toggled_[15] = {};
};

}  // namespace talv
