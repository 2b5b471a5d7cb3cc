/*
 * Runs the benchmark named by the first argument, or render when there is none, and returns its
 * status as the exit code. The name is looked up in a table that also limits how many arguments
 * may follow it. Status 2 means wrong usage, whether found here or by the benchmark, and prints
 * the usage text to stderr.
 */
#include <cstdio>
#include <cstring>

#include "bench/bench.h"

namespace {

constexpr const char* kUsage =
    "usage: talviren_bench render [seconds]\n"
    "       talviren_bench parse\n"
    "       talviren_bench fx [blocks]\n"
    "       talviren_bench ui [font folder]\n"
    "       talviren_bench voices [seconds [voice 1-8]]\n"
    "       talviren_bench worst [seconds [project file]]\n"
    "       talviren_bench count [blocks [project file | stopped]]\n"
    "       talviren_bench tail [play seconds [stopped seconds]]\n";

}  // namespace

int main(int argc, char** argv) {
  struct Command {
    const char* name;
    int (*run)(int, char**);
    int max_args;
  };
  static const Command kCommands[] = {{"render", BenchRender, 1}, {"parse", BenchParse, 0},
                                      {"fx", BenchFx, 1},         {"ui", BenchUi, 1},
                                      {"voices", BenchVoices, 2}, {"worst", BenchWorst, 2},
                                      {"count", BenchCount, 2},
                                      {"tail", BenchTail, 2}};
  const char* which = argc > 1 ? argv[1] : "render";
  for (const auto& c : kCommands) {
    if (std::strcmp(c.name, which) != 0) continue;
    const int args = argc > 1 ? argc - 2 : 0;
    // With `fx 500` argc is 3, so args is 1 and BenchFx gets argc 2 with 500 in argv[1].
    const int status = args <= c.max_args ? c.run(argc > 1 ? argc - 1 : 1, argv + (argc > 1 ? 1 : 0)) : 2;
    if (status == 2) std::fputs(kUsage, stderr);
    return status;
  }
  std::fputs(kUsage, stderr);
  return 2;
}
