#!/usr/bin/env bash
# Builds and runs the tests. With --sanitize: under AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/, without the benchmark and the
# generators, and without the slow DSP sweeps but the corner suite (the
# native run has them all). TALV_WERROR=ON makes warnings errors (CI sets
# it).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
dir=build-test
flags=()
select=()
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-asan
  flags=(-DTALV_SANITIZE=ON -DTALV_TOOLS=OFF)
  select=(-LE '^sweep$')
fi
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALV_WERROR="${TALV_WERROR:-OFF}" \
  "${flags[@]}" >/dev/null
cmake --build "$dir"
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" "${select[@]}"
# As a normal user under nice (shared machines, some CI runners): the
# scheduling test may not lower its threads' niceness, which takes a
# privilege. Root runs it without that privilege.
unprivileged=(nice -n 10)
[ "$(id -u)" -eq 0 ] && unprivileged+=(setpriv --bounding-set -sys_nice)
"${unprivileged[@]}" "$dir/tests/worker_pool_test" --gtest_brief=1
