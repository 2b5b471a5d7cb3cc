#!/usr/bin/env bash
# Builds and runs the tests. With --sanitize: under AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/. TALV_WERROR=ON makes warnings
# errors (CI sets it).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh sox
dir=build-test
flags=()
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-asan
  flags=(-DTALV_SANITIZE=ON)
fi
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALV_WERROR="${TALV_WERROR:-OFF}" \
  "${flags[@]}" >/dev/null
cmake --build "$dir"
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
