#pragma once
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

// Each benchmark prints one figure per line as "name value unit". A
// subcommand's arguments follow its name; a bad one gets the usage line and
// exit status 2.
int BenchRender(int argc, char** argv);
int BenchParse(int argc, char** argv);
int BenchFx(int argc, char** argv);
int BenchUi(int argc, char** argv);
int BenchVoices(int argc, char** argv);
int BenchWorst(int argc, char** argv);
int BenchCount(int argc, char** argv);
int BenchTail(int argc, char** argv);

// The whole text is a number above zero.
inline bool PositiveNumber(const char* text, double* out) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(v > 0.0) || v > 1e9) return false;
  *out = v;
  return true;
}

// The calling thread's CPU time: unlike wall time it does not grow while
// other programs have the core, so it holds on a busy machine.
inline double ThreadCpuMicros() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) * 1e-3;
}

// The value below which a share q (0..1) of the values lie; 0 for none.
inline double Percentile(std::vector<double> values, double q) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

inline double Largest(const std::vector<double>& values) {
  return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}
