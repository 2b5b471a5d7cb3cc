#include "bench/bench.h"

int BenchFx(int, char**) { return 0; }
