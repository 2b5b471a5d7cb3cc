#!/usr/bin/env bash
# Keeps the include lines to the dependency layers:
#   dsp <- sound modules <- core <- io <- ui <- app
# with bench, tools and fuzz on top (tests may include anything). Each folder,
# its subfolders included, includes only the folders listed for it below; dsp
# and the sound modules also only standard headers. In core, only a module's
# adapter includes the module, and only its one public header; the tools that
# generate or audit a module's data may reach its own headers, and measure
# with the tests' signal kit (tests/support/signal.h), which the tools link
# with dsp alone and so includes only dsp and standard headers.
set -euo pipefail
cd "$(dirname "$0")/.."
modules=(vornel tesmar kalvo durnig orlun fendra holmet mesvik)
declare -A adapter=([mesvik]=core/fx_rack.cpp)  # else core/<module>_engine.cpp
declare -A may_include=(
  [dsp]="dsp"
  [core]="core dsp"
  [io]="io core dsp"
  [ui]="ui io core dsp"
  [app]="app ui io core dsp"
  [bench]="bench ui io core dsp"
  [tools]="tools support core dsp ${modules[*]}"
  [fuzz]="io core dsp"
  [support]="support tools app ui io core dsp ${modules[*]}")
for mod in "${modules[@]}"; do may_include[$mod]="$mod dsp"; done
standard_only=" dsp ${modules[*]} "
signal_kit=" tests/support/signal.h tests/support/signal.cpp "
declare -A public_header=()  # the one header of each module its adapter includes

failed=0
fail() {
  echo "include check: $1"
  failed=1
}

for path in dsp "${modules[@]}" core io ui app bench tools fuzz tests/support; do
  [ -d "$path" ] || continue
  folder=${path##*/}
  while IFS=: read -r file line text; do
    if [[ "$text" =~ \#[[:space:]]*include[[:space:]]*\"([a-z_]+)/([^\"]+)\" ]]; then
      dir="${BASH_REMATCH[1]}"
      header="${BASH_REMATCH[2]}"
      allowed=${may_include[$folder]}
      [[ "$signal_kit" == *" $file "* ]] && allowed="support dsp"
      if [ "$dir" = support ] && [ "$folder" != support ] && [ "$header" != signal.h ]; then
        fail "$file:$line includes a test support header other than the signal kit ($text)"
      elif [[ " $allowed " == *" $dir "* ]]; then
        continue
      elif [ "$folder" != core ] || [[ " ${modules[*]} " != *" $dir "* ]]; then
        fail "$file:$line includes $dir/ ($text)"
      elif [ "$file" != "${adapter[$dir]:-core/${dir}_engine.cpp}" ]; then
        fail "$file:$line includes $dir/, which only its adapter may ($text)"
      elif [ "${public_header[$dir]:-$header}" != "$header" ]; then
        fail "$file:$line includes a second header of $dir besides ${public_header[$dir]} ($text)"
      else
        public_header[$dir]=$header
      fi
    elif [[ "$text" =~ \#[[:space:]]*include[[:space:]]*\<([^>]*)\> ]]; then
      header="${BASH_REMATCH[1]}"
      if [[ " ${!may_include[*]} tests " == *" ${header%%/*} "* ]]; then
        fail "$file:$line includes a project header as a system one ($text)"
      elif [[ ( "$standard_only" == *" $folder "* || "$signal_kit" == *" $file "* ) &&
              ! "$header" =~ ^[a-z_]+$ ]]; then
        fail "$file:$line is not a standard header ($text)"
      fi
    else
      fail "$file:$line ($text)"
    fi
  done < <(grep -rHn --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include' "$path" || true)
done

[ "$failed" -eq 0 ] && echo "include check: ok"
exit "$failed"
