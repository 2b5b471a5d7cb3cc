#!/usr/bin/env bash
# Instructions per block of the worst-case project on one core (no workers),
# counted by callgrind over the blocks that `talviren_bench count` plays
# after its warm-up: a figure that does not move with the machine's load.
#   bench/worst_instructions.sh [bench binary [blocks [project file]]]
set -euo pipefail
bench="${1:-build/talviren_bench}"
blocks="${2:-500}"
out="$(mktemp /tmp/talviren_callgrind_XXXXXX)"
trap 'rm -f "$out"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect='*CountedBlocks*' \
  "$bench" count "$blocks" ${3:+"$3"} >/dev/null 2>&1
total="$(sed -n 's/^\(summary\|totals\): *\([0-9]*\).*/\2/p' "$out" | tail -1)"
awk -v t="$total" -v b="$blocks" 'BEGIN { printf "worst_instructions_per_block %.0f k\n", t / b / 1000 }'
