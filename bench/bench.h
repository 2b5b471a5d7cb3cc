#pragma once
#include <cstdlib>

// Each benchmark prints one figure per line as "name value unit". A
// subcommand's arguments follow its name; a bad one gets the usage line and
// exit status 2.
int BenchRender(int argc, char** argv);
int BenchParse(int argc, char** argv);
int BenchFx(int argc, char** argv);
int BenchUi(int argc, char** argv);
int BenchVoices(int argc, char** argv);

// The whole text is a number above zero.
inline bool PositiveNumber(const char* text, double* out) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(v > 0.0) || v > 1e9) return false;
  *out = v;
  return true;
}
