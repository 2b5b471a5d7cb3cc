#!/usr/bin/env bash
# Runs the real program headless in a scratch home: the screenshot mode must
# make its folder and write the fourteen 1024x768 pages, the fuzz mode must
# survive 3000 frames of random buttons and leave a readable autosave and
# settings file, and without a chosen home play in a fresh temporary folder;
# a fuzz count or a home it cannot run with must stop it before anything
# opens; a signal on a full card must quit and say what it could not save.
# Usage: scripts/smoke.sh BUILD_FOLDER
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:?usage: scripts/smoke.sh BUILD_FOLDER}"
bin="$build/talviren"
[ -x "$bin" ] || { echo "smoke: no $bin"; exit 1; }

home="$(mktemp -d /tmp/talviren_smoke_XXXXXX)"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/assets"
cp -r assets/fonts "$home/assets/"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TALVIREN_HOME="$home"

passed=0
failed=0
check() {  # name, then a command that succeeds when the check passes
  local name="$1"
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "smoke: FAILED $name"
  fi
}

bmp_size() {  # width x height x bits per pixel from the BMP header
  local wh bits
  wh=$(od -An -t d4 -j 18 -N 8 "$1" | awk '{print $1 "x" $2}')
  bits=$(od -An -t u2 -j 28 -N 2 "$1" | tr -d ' ')
  echo "${wh}x${bits}"
}
shots_ok() {
  local names=(01_rack 02_vornel 03_tesmar 04_kalvo 05_durnig 06_orlun 07_fendra 08_holmet
               09_zebrun 10_seq 11_seq_locks 12_mix 13_fx 14_sys)
  [ "$(ls "$home/shots" | wc -l)" -eq 14 ] || return 1
  for n in "${names[@]}"; do
    [ -f "$home/shots/$n.bmp" ] && [ "$(bmp_size "$home/shots/$n.bmp")" = "1024x768x32" ] || return 1
  done
}
autosave_ok() {
  local f="$home/projects/autosave.tvn"
  [ -f "$f" ] && head -1 "$f" | grep -q '^TALVIREN' && [ "$(tail -1 "$f")" = "end" ]
}
settings_ok() {
  local f="$home/settings.cfg" k
  for k in midi_in_mode midi_clock_in midi_clock_out midi_notes_out record_stems record_bits \
           swap_ab last_project; do
    grep -Eq "^$k -?[0-9]+$" "$f" || return 1
  done
}

check "screenshots into a new folder exit 0" \
  timeout 600 env TALVIREN_SHOTS="$home/shots" "$bin" >/dev/null
check "14 screenshots of 1024x768, 32 bits" shots_ok
touch "$home/not_a_folder"
shots_refused() {
  local status=0
  timeout 60 env TALVIREN_SHOTS="$home/not_a_folder/shots" "$bin" >/dev/null 2>&1 || status=$?
  [ $status -eq 1 ]
}
check "a screenshot folder that cannot be made exits 1" shots_refused

# Without TALVIREN_HOME the program finds the fonts the build placed beside
# it, from any working folder.
fonts_beside() {
  local log="$home/beside.log" exe created=()
  exe=$(realpath "$bin")
  for f in projects settings.cfg; do [ -e "$build/$f" ] || created+=("$build/$f"); done
  local status=0
  (cd / && env -u TALVIREN_HOME TALVIREN_SHOTS="$home/beside" "$exe" >/dev/null 2>"$log") || status=$?
  rm -rf "${created[@]}"
  [ $status -eq 0 ] && ! grep -q "fonts missing" "$log"
}
mkdir -p "$home/beside"
check "fonts found beside the program" fonts_beside

rm -rf "$home/projects" "$home/settings.cfg"
# A different seed each run reaches different corners; it is printed so a
# failure can be replayed.
seed="${TALVIREN_FUZZ_SEED:-$RANDOM}"
echo "smoke: fuzz seed $seed"
fuzz_runs_all() {  # quitting through SYS must not cut the run short
  timeout 1200 env TALVIREN_FUZZ=3000 TALVIREN_FUZZ_SEED="$seed" "$bin" >"$home/fuzz.log" &&
    grep -q "^\[talviren\] fuzz: 3000 frames" "$home/fuzz.log"
}
check "fuzz 3000 runs 3000 frames and exits 0" fuzz_runs_all
check "fuzz leaves a parseable autosave" autosave_ok
check "fuzz leaves a parseable settings file" settings_ok

# Without TALVIREN_HOME fuzz mode plays in a fresh temporary folder and says
# where, leaving the program's own folder alone.
fuzz_in_temp() {
  local log="$home/fuzz_temp.log" created=() f folder exe
  exe=$(realpath "$bin")
  for f in projects settings.cfg recordings; do [ -e "$build/$f" ] || created+=("$build/$f"); done
  mkdir -p "$home/tmp"
  (cd / && env -u TALVIREN_HOME TMPDIR="$home/tmp" TALVIREN_FUZZ=30 "$exe" >"$log" 2>&1)
  folder=$(sed -n 's/^\[talviren\] base dir //p' "$log")
  local stray=0
  for f in "${created[@]}"; do [ -e "$f" ] && stray=1; done
  rm -rf "${created[@]}"
  [[ "$folder" == "$home/tmp/talviren_fuzz_"* ]] && [ -f "$folder/projects/autosave.tvn" ] &&
    grep -q "fuzz mode plays in the fresh folder $folder" "$log" && [ $stray -eq 0 ]
}
check "fuzz without TALVIREN_HOME plays in a fresh temporary folder" fuzz_in_temp

# With no display SDL would drop to its offscreen driver: the program must
# say so, before any library has its say, and exit 1 unless that driver was
# asked for. Only checked where no screen can be found (no X11, Wayland or
# DRM device).
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ ! -e /dev/dri ]; then
  no_display() {
    local err="$home/no_display.err" status=0
    timeout 60 env -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR TALVIREN_FUZZ=5 "$bin" >/dev/null \
      2>"$err" || status=$?
    # The offscreen driver loads the system's GL libraries, which leak at exit.
    [ $status -eq 1 ] && head -1 "$err" | grep -q "^\[talviren\] no display found" &&
      timeout 60 env SDL_VIDEODRIVER=offscreen TALVIREN_FUZZ=5 ASAN_OPTIONS=detect_leaks=0 \
        "$bin" >/dev/null 2>&1
  }
  check "no display exits 1 unless the offscreen driver is asked for" no_display
fi

# Without a working audio driver the program runs on, silently, and says why
# and that it does.
no_audio() {
  local err="$home/no_audio.err"
  timeout 60 env SDL_AUDIODRIVER=talviren_none TALVIREN_FUZZ=30 "$bin" >/dev/null 2>"$err" &&
    grep -q "^\[talviren\] audio failed: .*talviren_none" "$err" &&
    grep -q "^\[talviren\] runs on without sound and keeps time" "$err"
}
check "no audio driver runs on silently" no_audio

# A fuzz count that is no frame count, and a base folder that is not there,
# stop the program before it opens anything, naming what is wrong; the
# folder is not made.
refused() {  # exit status, what standard error begins with, then the environment
  local status_wanted="$1" said="$2" out="$home/refused.out" err="$home/refused.err" status=0
  shift 2
  timeout 60 env "$@" "$bin" >"$out" 2>"$err" || status=$?
  [ $status -eq "$status_wanted" ] && [ ! -s "$out" ] && head -1 "$err" | grep -qF "[talviren] $said" ||
    { echo "smoke: exit $status"; cat "$out" "$err"; return 1; }
}
for value in abc 0 -3 12x; do
  check "TALVIREN_FUZZ=$value exits 2" refused 2 "TALVIREN_FUZZ=$value is not a frame count" \
    TALVIREN_FUZZ="$value"
done
check "a missing TALVIREN_HOME exits 1" refused 1 "TALVIREN_HOME $home/no_home does not exist" \
  TALVIREN_HOME="$home/no_home" TALVIREN_FUZZ=2
check "a missing TALVIREN_HOME is not made" test ! -e "$home/no_home"

# A home without the fonts runs on and says how to bring them.
fonts_missing() {
  local folder="$home/no_fonts" err="$home/no_fonts.err"
  mkdir -p "$folder"
  timeout 60 env TALVIREN_HOME="$folder" TALVIREN_FUZZ=2 "$bin" >/dev/null 2>"$err" &&
    grep -q "^\[talviren\] fonts missing in $folder/assets/fonts: copy assets/fonts from" "$err"
}
check "missing fonts say how to bring them" fonts_missing

# Empty variables count as unset: no screenshots land in the root folder.
root_shot_before=$([ -e /01_rack.bmp ] && echo yes || echo no)
check "empty TALVIREN_SHOTS exits 0" timeout 120 env TALVIREN_SHOTS= TALVIREN_FUZZ=30 "$bin" >/dev/null
check "empty TALVIREN_SHOTS writes nothing" \
  test "$root_shot_before" = yes -o ! -e /01_rack.bmp

# A full card at quit: a quit by signal cannot ask, so it quits and says on
# standard error what could not be written. The card is a real full tmpfs
# where a mount namespace can be had, else a file-size limit (ulimit -f),
# which the program meets as a full card too.
signal_on_full_card() {
  local card="$home/full_card" log="$home/full.log" err="$home/full.err" status=0
  mkdir -p "$card"
  local run="
    if [ -n \"\${TALV_TMPFS:-}\" ]; then
      mount -t tmpfs -o size=256k tmpfs '$card' || exit 97
      head -c 1048576 /dev/zero >'$card/filler' 2>/dev/null || true
    else
      ulimit -f 1
    fi
    TALVIREN_HOME='$card' timeout 60 '$bin' >'$log' 2>'$err' &
    pid=\$!
    for i in \$(seq 300); do grep -q '^\[talviren\] audio' '$log' 2>/dev/null && break; sleep 0.1; done
    sleep 0.5
    kill -TERM \$pid
    wait \$pid"
  if unshare -Urm true 2>/dev/null; then
    TALV_TMPFS=1 unshare -Urm bash -c "$run" || status=$?
  else
    bash -c "$run" || status=$?
  fi
  rm -rf "$card"
  [ $status -eq 0 ] && grep -q "^\[talviren\] shutting down" "$log" &&
    grep -q "^\[talviren\] could not write $card/projects/autosave.tvn (CARD FULL)" "$err" ||
    { cat "$log" "$err"; return 1; }
}
check "a signal on a full card quits with the failure on stderr" signal_on_full_card

echo "smoke: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
