#!/usr/bin/env bash
# Builds the groovebox in Release and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build
if [ -x build/talviren ]; then
  exec build/talviren "$@"
fi
exec build/talviren_bench render "$@"
