#!/usr/bin/env bash
# The README describes what a new user meets in the repository: every
# top-level folder, every talviren_bench command and bench script, and every
# TALVIREN_ and SDL_ environment variable that the program, its benchmarks,
# tools and scripts read. The tests and fuzz targets are left out: they set
# variables for the program, and what they read themselves is theirs.
#   scripts/check_readme.sh        this repository, then the check's own test
#   scripts/check_readme.sh TREE   the git tree TREE only
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "${1:-$here/..}"
missing=0
say() { echo "README: nothing on $1"; missing=1; }
readme=$(<README.md)
has() { [[ $readme == *"$1"* ]]; }

for folder in $(git ls-files | grep / | cut -d/ -f1 | sort -u); do
  # The module folders are named in their table.
  has "| $folder |" || has "- \`$folder/" || say "the folder $folder/"
done
# Every entry of the command table, however many share a line.
commands=$(grep -oE '\{ *"[A-Za-z0-9_-]+" *, *Bench' bench/main.cpp | cut -d'"' -f2 || true)
[ -n "$commands" ] || { echo "bench/main.cpp: no command table found"; missing=1; }
for command in $commands; do
  has "\`$command\`" || say "talviren_bench $command"
done
for script in $(git ls-files 'bench/*.sh'); do has "$script" || say "$script"; done

# A name is read where the sources hold it as a whole string literal, however
# it reaches getenv (spaces, a constant, a helper); the hints the program
# hands SDL are SDL's, not variables it reads. The scripts read $NAME or
# ${NAME...}, CMake $ENV{NAME}.
name='(TALVIREN|SDL)_[A-Za-z0-9_]+'
excluded=(':(exclude)tests/' ':(exclude)fuzz/')
variables=$(
  {
    git ls-files -z -- '*.cpp' '*.h' '*.py' "${excluded[@]}" |
      xargs -0 -r grep -ohE "(SDL_SetHint[A-Za-z]*\( *)?[\"']$name[\"']" |
      grep -v '^SDL_SetHint' | tr -d "\"'" || true
    git ls-files -z -- '*.sh' '.ci/run' '*CMakeLists.txt' '*.cmake' "${excluded[@]}" |
      xargs -0 -r grep -ohE "\\\$(ENV)?\{?$name" | sed -E 's/^\$(ENV)?\{?//' || true
  } | sort -u
)
for variable in $variables; do
  # Whole words: TALVIREN_SHOTS does not describe TALVIREN_SHOT.
  [[ $readme =~ (^|[^A-Za-z0-9_])$variable([^A-Za-z0-9_]|$) ]] || say "the variable $variable"
done

[ "$missing" -eq 0 ] || exit 1
[ $# -gt 0 ] || "$here/check_readme_test.sh"
