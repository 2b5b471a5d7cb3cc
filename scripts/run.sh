#!/usr/bin/env bash
# Builds the groovebox in Release and starts it. Projects, settings and
# recordings live in TALVIREN_HOME, else in $XDG_DATA_HOME/talviren (by
# default ~/.local/share/talviren), never in the build folder, which a clean
# rebuild deletes. Fuzz mode (TALVIREN_FUZZ) without a TALVIREN_HOME of your
# own plays in a fresh temporary folder that the program names.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target talviren
if [ -n "${TALVIREN_HOME:-}" ] || ! [[ "${TALVIREN_FUZZ:-}" =~ ^0*[1-9][0-9]*$ ]]; then
  home="${TALVIREN_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/talviren}"
  mkdir -p "$home/assets"
  rm -rf "$home/assets/fonts"
  cp -r assets/fonts "$home/assets/"
  export TALVIREN_HOME="$home"
fi
exec build/talviren "$@"
