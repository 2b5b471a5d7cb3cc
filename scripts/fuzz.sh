#!/usr/bin/env bash
# Builds the fuzz/*_fuzz.cpp libFuzzer targets in the TALV_FUZZ build (clang,
# AddressSanitizer, UndefinedBehaviorSanitizer), with only the libraries they
# link (not the interface, tests or tools), then runs each target for a
# number of seconds. A fuzz/<name>.dict next to a target is passed to it and
# fuzz/seeds/<name>/ seeds it; corpora and crash inputs stay in build-fuzz/.
# TALV_WERROR=ON makes clang's warnings errors (CI sets it).
# Usage: scripts/fuzz.sh [seconds per target, default 30] [target names...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh clang libclang-rt-14-dev

seconds=${1:-30}
[ $# -gt 0 ] && shift
dir=build-fuzz

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTALV_FUZZ=ON -DTALV_TESTS=OFF -DTALV_TOOLS=OFF \
  -DTALV_WERROR="${TALV_WERROR:-OFF}" >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/*_fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi
cmake --build "$dir" -j "${FUZZ_JOBS:-3}" --target "${targets[@]}"

for name in "${targets[@]}"; do
  corpus="$dir/corpus/$name"
  mkdir -p "$corpus"
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -artifact_prefix="$dir/$name-")
  [ -f "fuzz/$name.dict" ] && args+=(-dict="fuzz/$name.dict")
  log="$dir/$name.log"
  corpora=("$corpus")
  [ -d "fuzz/seeds/$name" ] && corpora+=("fuzz/seeds/$name")
  if ! "$dir/$name" "${args[@]}" "${corpora[@]}" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz: $name FAILED (input saved as $dir/$name-*)"
    exit 1
  fi
  echo "fuzz: $name ok, $(grep -E '^Done [0-9]+ runs' "$log" | tail -n 1)"
done
