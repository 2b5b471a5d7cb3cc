#!/usr/bin/env bash
# Builds the groovebox in Release and starts it. Projects, settings and
# recordings live in TALVIREN_HOME, else in ~/.local/share/talviren (never in
# the build folder, which a clean rebuild deletes).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target talviren
home="${TALVIREN_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/talviren}"
mkdir -p "$home/assets"
rm -rf "$home/assets/fonts"
cp -r assets/fonts "$home/assets/"
TALVIREN_HOME="$home" exec build/talviren "$@"
