#!/usr/bin/env bash
# The program in a window on a virtual X screen (1280x1024 unless given; the
# handhelds' is 640x480), on the dummy audio driver, playing the demo it loads
# at its first start (Return starts the transport): the main thread's CPU over
# a window, from /proc, in percent of one core.
#   bench/playing_threads.sh [program [settle seconds [window seconds [screen WxH]]]]
set -euo pipefail
program="$(realpath "${1:-build/talviren}")"
settle="${2:-10}"
window="${3:-30}"
screen="${4:-1280x1024}"
cd "$(dirname "$0")/.."
home="$(mktemp -d /tmp/talviren_playing_XXXXXX)"
cp -r assets "$home/"
display=":$(( 100 + $$ % 800 ))"
Xvfb "$display" -screen 0 "${screen}x24" -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
SDL_AUDIODRIVER=dummy TALVIREN_HOME="$home" "$program" >/dev/null 2>&1 &
pid=$!
# The key goes to the window under the pointer: once it is shown and its
# program reads events.
for _ in $(seq 100); do xdotool search --onlyvisible --name Talviren >/dev/null 2>&1 && break; sleep 0.1; done
sleep 2
xdotool key Return
sleep "$settle"
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/task/$pid/stat"; }
before=$(ticks)
sleep "$window"
after=$(ticks)
awk -v d=$(( after - before )) -v hz="$(getconf CLK_TCK)" -v w="$window" \
  'BEGIN { printf "playing_thread_main %.2f %%\n", 100 * d / hz / w }'
