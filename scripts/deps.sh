#!/usr/bin/env bash
# Installs the missing Debian packages among all that the README's two
# commands need, so that a new user goes to root once (sox: the tests read the
# recorder's WAV files back with it), and among any named as arguments. Names
# may carry an architecture (libsdl2-dev:arm64), which is then enabled in
# dpkg; bare names mean the machine's own architecture.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config python3 libsdl2-dev libstb-dev libgtest-dev sox "$@")
native="$(dpkg --print-architecture)"
installed() {  # a bare name is ambiguous once another architecture's copy is in
  local names=("$1") n
  [[ "$1" == *:* ]] || names=("$1:$native" "$1:all")
  for n in "${names[@]}"; do
    [ "$(dpkg-query -W -f='${Status}' "$n" 2>/dev/null)" = "install ok installed" ] && return 0
  done
  return 1
}
missing=()
foreign=()
declare -A seen=()
for p in "${packages[@]}"; do
  [ -n "${seen[$p]:-}" ] && continue
  seen[$p]=1
  installed "$p" && continue
  missing+=("$p")
  arch="${p#*:}"
  if [ "$arch" != "$p" ] && [ "$arch" != "$native" ] && [ -z "${seen[arch:$arch]:-}" ] &&
     ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    seen[arch:$arch]=1
    foreign+=("$arch")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    # dpkg takes one architecture per call, and the new architecture's
    # packages are only known after an update.
    fix=""
    for arch in "${foreign[@]}"; do fix+="dpkg --add-architecture $arch && "; done
    fix+="apt-get update && apt-get install -y ${missing[*]}"
    echo "deps: missing Debian packages: ${missing[*]}" >&2
    echo "deps: install them as root with:" >&2
    echo "  $fix" >&2
    exit 1
  fi
  sudo=(sudo)
fi
for arch in "${foreign[@]}"; do
  "${sudo[@]}" dpkg --add-architecture "$arch"
done
"${sudo[@]}" apt-get update
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
