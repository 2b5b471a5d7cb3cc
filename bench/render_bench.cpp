#include "bench/bench.h"

int BenchRender(int, char**) { return 0; }
