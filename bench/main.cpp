#include <cstdio>
#include <cstring>

#include "bench/bench.h"

int main(int argc, char** argv) {
  struct Command {
    const char* name;
    int (*run)(int, char**);
  };
  static const Command kCommands[] = {
      {"render", BenchRender}, {"parse", BenchParse}, {"fx", BenchFx}, {"ui", BenchUi}};
  const char* which = argc > 1 ? argv[1] : "render";
  for (const auto& c : kCommands)
    if (std::strcmp(c.name, which) == 0) return c.run(argc - 1, argv + 1);
  std::fprintf(stderr, "usage: talviren_bench [render [seconds]|parse|fx|ui]\n");
  return 2;
}
