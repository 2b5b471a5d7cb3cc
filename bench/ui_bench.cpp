#include "bench/bench.h"

int BenchUi(int, char**) { return 0; }
