#include "bench/bench.h"

int BenchParse(int, char**) { return 0; }
