#!/usr/bin/env bash
# Builds every fuzz/*_fuzz.cpp as a libFuzzer target (clang, AddressSanitizer,
# UndefinedBehaviorSanitizer) against all module libraries but the interface,
# then runs each target for a number of seconds. A fuzz/<name>.dict next to a
# target is passed to it and fuzz/seeds/<name>/ seeds it; corpora and crash
# inputs stay in build-fuzz/.
# Usage: scripts/fuzz.sh [seconds per target, default 30] [target names...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh clang libclang-rt-14-dev

seconds=${1:-30}
[ $# -gt 0 ] && shift
dir=build-fuzz
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

# The modules' constant tables are computed at compile time, beyond clang's
# default budget of constant-evaluation steps.
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTALV_TESTS=OFF \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link $sanitize" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link $sanitize -fconstexpr-steps=1000000000" >/dev/null

libs=()
for mod in dsp core io vornel tesmar kalvo durnig orlun fendra holmet mesvik; do
  compgen -G "$mod/*.cpp" >/dev/null && libs+=("talv_$mod")
done
cmake --build "$dir" -j "${FUZZ_JOBS:-3}" --target "${libs[@]}"
archives=()
for lib in "${libs[@]}"; do archives+=("$dir/lib$lib.a"); done

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/*_fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi

for name in "${targets[@]}"; do
  clang++ -std=c++20 -O2 -g -I. -fsanitize=fuzzer $sanitize "fuzz/$name.cpp" \
    -Wl,--start-group "${archives[@]}" -Wl,--end-group $(pkg-config --libs sdl2) -pthread \
    -o "$dir/$name"
done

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
