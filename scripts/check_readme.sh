#!/usr/bin/env bash
# The README describes what a new user meets in the repository: every
# top-level folder, every talviren_bench command and bench script, and every
# TALVIREN_ and SDL_ environment variable the program reads.
set -euo pipefail
cd "$(dirname "$0")/.."
missing=0
need() {
  grep -qF -- "$1" README.md || { echo "README: nothing on $2"; missing=1; }
}
for folder in $(git ls-files | grep / | cut -d/ -f1 | sort -u); do
  # The module folders are named in their table.
  grep -qF "| $folder |" README.md || need "- \`$folder/" "the folder $folder/"
done
for command in $(sed -n 's/.*{"\([a-z]*\)", Bench[A-Za-z]*, [0-9]}.*/\1/p' bench/main.cpp); do
  need "\`$command\`" "talviren_bench $command"
done
for script in bench/*.sh; do need "$script" "$script"; done
for variable in $(grep -rhoE '(EnvValue|getenv)\("(TALVIREN|SDL)_[A-Z_]+"\)' app ui io core |
                  sed 's/.*("\(.*\)")/\1/' | sort -u); do
  need "$variable" "the variable $variable"
done
exit "$missing"
