#!/usr/bin/env bash
# Runs the concurrency test under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALV_TSAN=ON >/dev/null
cmake --build build-tsan --target concurrency_test
TSAN_OPTIONS="halt_on_error=1" build-tsan/tests/concurrency_test
