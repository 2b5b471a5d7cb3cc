#!/usr/bin/env bash
# Runs the concurrency test under ThreadSanitizer, then the program itself
# headless (every page drawn, then random buttons) with the audio thread
# running beside the interface; any report fails. The random buttons start
# the transport, arm live recording, play notes into it and save slots, so
# the audio thread writes into the project while the interface saves it.
# The random buttons run twice: with SDL's dummy device pulling the engine,
# and with no device, where the program's own clock thread keeps its time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALV_TSAN=ON >/dev/null
cmake --build build-tsan --target concurrency_test talviren
export TSAN_OPTIONS="halt_on_error=1"
build-tsan/tests/concurrency_test

home="$(mktemp -d /tmp/talviren_tsan_XXXXXX)"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/shots"
cp -r assets "$home/"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TALVIREN_HOME="$home"
TALVIREN_SHOTS="$home/shots" build-tsan/talviren >/dev/null
TALVIREN_FUZZ=3000 build-tsan/talviren >/dev/null
compgen -G "$home/projects/P*.tvn" >/dev/null || { echo "tsan: the program run saved no slot"; exit 1; }
silent="$home/no_device.err"
SDL_AUDIODRIVER=talviren_none TALVIREN_FUZZ=1000 build-tsan/talviren >/dev/null 2>"$silent" ||
  { cat "$silent"; exit 1; }
grep -q "^\[talviren\] audio failed" "$silent" || { cat "$silent"; echo "tsan: a device opened"; exit 1; }
echo "tsan: program ran clean"
