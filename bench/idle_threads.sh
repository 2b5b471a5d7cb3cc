#!/usr/bin/env bash
# The program started headless on the dummy drivers and left stopped and
# untouched: each thread's CPU over a window, from /proc, in percent of one
# core. The audio thread is SDL's ("SDLAudio..."); the workers are the
# threads waiting on a futex, the MIDI thread the one that sleeps between
# polls.
#   bench/idle_threads.sh [program [settle seconds [window seconds]]]
set -euo pipefail
program="$(realpath "${1:-build/talviren}")"
settle="${2:-10}"
window="${3:-30}"
cd "$(dirname "$0")/.."
home="$(mktemp -d /tmp/talviren_idle_XXXXXX)"
cp -r assets "$home/"
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TALVIREN_HOME="$home" "$program" >/dev/null 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$home"' EXIT
sleep "$settle"
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/task/$1/stat"; }
declare -A before
for t in /proc/"$pid"/task/*; do before[${t##*/}]=$(ticks "${t##*/}"); done
sleep "$window"
hz=$(getconf CLK_TCK)
for t in /proc/"$pid"/task/*; do
  tid=${t##*/}
  [ -n "${before[$tid]:-}" ] || continue
  name=$(cat "$t/comm")
  call=$(cut -d' ' -f1 "$t/syscall" 2>/dev/null || echo -)
  [ "$tid" = "$pid" ] && name="main"
  awk -v n="$name" -v tid="$tid" -v c="$call" -v d=$(( $(ticks "$tid") - before[$tid] )) -v hz="$hz" -v w="$window" \
    'BEGIN { printf "idle_thread_%s_%s_syscall%s %.2f %%\n", n, tid, c, 100 * d / hz / w }'
done
