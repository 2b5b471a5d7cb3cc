#!/usr/bin/env bash
# Proves scripts/check_readme.sh on a copy of this repository: each fault
# below, planted alone, must fail the check with a line naming it, and what
# the check leaves out on purpose (the tests' own variables, the hints the
# program hands SDL) must pass.
set -euo pipefail
cd "$(dirname "$0")/.."
check="$PWD/scripts/check_readme.sh"
tree="$(mktemp -d /tmp/talviren_readme_XXXXXX)"
trap 'rm -rf "$tree"' EXIT
git ls-files -z | tar --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -xf - -C "$tree"
in_tree() { git -C "$tree" -c user.name=check -c user.email=check@localhost "$@"; }
in_tree init -q 2>/dev/null
in_tree add -A
in_tree commit -qm copy

failed=0
# Runs the check on the planted copy, expects `pass`, or a failure whose
# output holds the line given, then puts the copy back as it was.
verdict() {
  local what=$1 expected=$2 out status=0
  out=$("$check" "$tree" 2>&1) || status=$?
  if [ "$expected" = pass ]; then
    [ "$status" -eq 0 ] || { failed=1; printf 'check_readme: failed on %s:\n%s\n' "$what" "$out"; }
  elif [ "$status" -eq 0 ] || ! grep -qxF -- "$expected" <<<"$out"; then
    failed=1
    printf 'check_readme: %s went unnoticed (wanted "%s"), it said:\n%s\n' "$what" "$expected" "$out"
  fi
  in_tree reset -q --hard
  in_tree clean -qfd
}
# Appends the lines to the first tracked file matching the pattern.
plant() {
  local file
  file=$(in_tree ls-files -- "$1" | head -1)
  [ -n "$file" ] || { failed=1; echo "check_readme: no file $1 to plant in"; return; }
  printf '%s\n' "${@:2}" >>"$tree/$file"
}
read_of() { printf 'const char* planted = std::getenv(%s);' "$1"; }

verdict "the repository as it is" pass

commands=$(grep -oE '"[^"]+", *Bench' bench/main.cpp | cut -d'"' -f2)
[ -n "$commands" ] || { failed=1; echo "check_readme: no bench commands found to rename"; }
for command in $commands; do
  sed -i -E "s/\"$command\", *Bench/\"${command}renamed\", Bench/" "$tree/bench/main.cpp"
  verdict "the bench command $command renamed" "README: nothing on talviren_bench ${command}renamed"
done
sed -i -E 's/"fx", *Bench/"effects", Bench/' "$tree/bench/main.cpp"
verdict "fx renamed effects" "README: nothing on talviren_bench effects"

mkdir "$tree/planted" && touch "$tree/planted/file" && in_tree add -A
verdict "a new folder" "README: nothing on the folder planted/"
touch "$tree/bench/planted.sh" && in_tree add -A
verdict "a new bench script" "README: nothing on bench/planted.sh"

planted="README: nothing on the variable TALVIREN_PLANTED"
plant 'app/*.cpp' "$(read_of '"TALVIREN_PLANTED"')"
verdict "a getenv" "$planted"
plant 'app/*.cpp' "$(read_of ' "TALVIREN_PLANTED" ')"
verdict "a getenv with spaces" "$planted"
plant 'app/*.cpp' 'constexpr const char* kPlanted = "TALVIREN_PLANTED";' "$(read_of kPlanted)"
verdict "a name held in a constant" "$planted"
plant 'app/*.cpp' "$(read_of '"TALVIREN_DEBUG2"')"
verdict "a name with digits" "README: nothing on the variable TALVIREN_DEBUG2"
plant 'app/*.cpp' "$(read_of '"TALVIREN_SHOT"')"
verdict "a name that begins a described one" "README: nothing on the variable TALVIREN_SHOT"
plant 'ui/*.cpp' "$(read_of '"SDL_PLANTED"')"
verdict "an SDL_ name" "README: nothing on the variable SDL_PLANTED"
for folder in io core dsp vornel bench tools; do
  plant "$folder/*.cpp" "$(read_of '"TALVIREN_PLANTED"')"
  verdict "a read in $folder/" "$planted"
done
plant 'tools/*.py' "planted = os.environ.get('TALVIREN_PLANTED')"
verdict "a read in a Python tool" "$planted"
# The scripts' reads, written here so that this file holds none.
plant 'scripts/run.sh' "$(printf 'echo "${%s:-}"' TALVIREN_PLANTED)"
verdict "a read in a script" "$planted"
plant 'bench/*.sh' "$(printf 'echo "$%s"' TALVIREN_PLANTED)"
verdict "a read in a bench script" "$planted"
plant 'CMakeLists.txt' "$(printf 'message($ENV{%s})' TALVIREN_PLANTED)"
verdict "a read in CMake" "$planted"

plant 'tests/*.cpp' "$(read_of '"TALVIREN_PLANTED"')"
verdict "a test's own variable" pass
plant 'app/*.cpp' 'SDL_SetHint("SDL_PLANTED_HINT", "1");'
verdict "a hint handed to SDL" pass

exit "$failed"
