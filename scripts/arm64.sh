#!/usr/bin/env bash
# Cross-builds the handheld's aarch64 program (Release) in build-arm64/ with
# its tests (no benchmark, no generators), runs them under qemu-user but the
# slow DSP sweeps (label sweep: the native and sanitizer runs have them; the
# render regression test, against the same references as there, shows that
# this build sounds like the x86-64 one), then the screenshot mode: the
# step-lock overlay page must come out byte for byte as the x86-64 program
# draws it, but for the figures that move with time. TALV_WERROR=ON makes
# warnings errors (CI sets it).
# Usage: scripts/arm64.sh [X86_BUILD_FOLDER]
# The x86-64 program is X86_BUILD_FOLDER/talviren (relative to the
# repository) when given, else a Release build in build/. CI passes its test
# build: it differs from Release only by line tables and by NDEBUG, which no
# code reads, so it draws the same pixels.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
scripts/deps.sh g++-aarch64-linux-gnu qemu-user libsdl2-dev:arm64 libstb-dev:arm64 \
  libgtest-dev:arm64 python3
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy
jobs=4  # developers share the machine; CI has it to itself
[ "${CI:-}" = true ] && jobs="$(nproc)"

cmake -S . -B build-arm64 -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DTALV_TOOLS=OFF -DTALV_WERROR="${TALV_WERROR:-OFF}" \
  >/dev/null
cmake --build build-arm64 -j "$jobs"
ctest --test-dir build-arm64 --output-on-failure -j "$jobs" -LE sweep

x86="${1:-}"
if [ -z "$x86" ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build -j "$jobs" --target talviren
  x86=build
fi
[ -x "$x86/talviren" ] || { echo "arm64: no $x86/talviren"; exit 1; }

home="$(mktemp -d /tmp/talviren_arm64_XXXXXX)"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/assets" "$home/x86" "$home/arm64"
cp -r assets/fonts "$home/assets/"
export TALVIREN_HOME="$home"
TALVIREN_SHOTS="$home/x86" timeout 600 "$x86/talviren" >/dev/null
TALVIREN_SHOTS="$home/arm64" timeout 1200 qemu-aarch64 -L / build-arm64/talviren >/dev/null

# The header (CPU load, transport) and the playhead beside the panel move with
# time: compare the rows below the header bar, left of the panel's right edge.
same_page() {
  python3 - "$1" "$2" <<'END'
import struct, sys
first, second = (open(path, "rb").read() for path in sys.argv[1:])
offset, = struct.unpack_from("<I", first, 10)
width, height, _, bits = struct.unpack_from("<iiHH", first, 18)
stride = (width * bits // 8 + 3) // 4 * 4
def row(data, y):  # y counts from the top; rows are stored bottom up
    start = offset + (height - 1 - y) * stride
    return data[start:start + 880 * bits // 8]
same = len(first) == len(second) and first[:offset] == second[:offset] and all(
    row(first, y) == row(second, y) for y in range(44, height))
sys.exit(0 if same else 1)
END
}

failed=0
if [ "$(ls "$home/arm64" | wc -l)" -ne 14 ] || ! diff -q <(ls "$home/x86") <(ls "$home/arm64") >/dev/null; then
  echo "arm64: FAILED the 14 screenshots: $(ls "$home/arm64" | xargs)"
  failed=1
fi
if ! same_page "$home/x86/11_seq_locks.bmp" "$home/arm64/11_seq_locks.bmp"; then
  echo "arm64: FAILED the step-lock overlay page differs from the x86-64 one"
  failed=1
fi
echo "arm64: took $((SECONDS - start)) s"
exit "$failed"
