#!/usr/bin/env bash
# Keeps the include lines to the dependency layers:
#   dsp <- sound modules <- core <- io <- ui <- app
# with bench, tools and fuzz on top (tests may include anything). Each folder
# includes only the folders listed for it below; dsp and the sound modules
# also only standard headers. A module's one public header is included only
# by its adapter in core; every other header of a module is its own.
set -euo pipefail
cd "$(dirname "$0")/.."
modules=(vornel tesmar kalvo durnig orlun fendra holmet mesvik)
declare -A public_header=(
  [vornel]=macro_voice.h [tesmar]=macro_oscillator.h [kalvo]=resonator.h
  [durnig]=modal_synthesizer.h [orlun]=slope_generator.h [fendra]=meta_modulator.h
  [holmet]=drum_voices.h [mesvik]=texture_processor.h)
declare -A adapter=([mesvik]=core/fx_rack.cpp)  # else core/<module>_engine.cpp
declare -A may_include=(
  [dsp]="dsp"
  [core]="core dsp"
  [io]="io core dsp"
  [ui]="ui io core dsp"
  [app]="app ui io core dsp"
  [bench]="bench ui io core dsp"
  [tools]="tools core dsp"
  [fuzz]="io core dsp")
for mod in "${modules[@]}"; do may_include[$mod]="$mod dsp"; done
standard_only=" dsp ${modules[*]} "

failed=0
fail() {
  echo "include check: $1"
  failed=1
}

for folder in dsp "${modules[@]}" core io ui app bench tools fuzz; do
  [ -d "$folder" ] || continue
  while IFS=: read -r file line text; do
    if [[ "$text" =~ \#[[:space:]]*include[[:space:]]*\"([a-z_]+)/([^\"]+)\" ]]; then
      dir="${BASH_REMATCH[1]}"
      header="${BASH_REMATCH[2]}"
      if [[ " ${may_include[$folder]} " == *" $dir "* ]]; then
        continue
      elif [ "$folder" != core ] || [ -z "${public_header[$dir]:-}" ]; then
        fail "$file:$line includes $dir/ ($text)"
      elif [ "$header" != "${public_header[$dir]}" ]; then
        fail "$file:$line includes an internal header of $dir ($text)"
      elif [ "$file" != "${adapter[$dir]:-core/${dir}_engine.cpp}" ]; then
        fail "$file:$line includes $dir/, which only its adapter may ($text)"
      fi
    elif [[ "$text" =~ \#[[:space:]]*include[[:space:]]*\<([^>]*)\> ]]; then
      [[ "$standard_only" != *" $folder "* || "${BASH_REMATCH[1]}" =~ ^[a-z_]+$ ]] ||
        fail "$file:$line is not a standard header ($text)"
    else
      fail "$file:$line ($text)"
    fi
  done < <(grep -Hn '^[[:space:]]*#[[:space:]]*include' "$folder"/*.{h,cpp} 2>/dev/null || true)
done

[ "$failed" -eq 0 ] && echo "include check: ok"
exit "$failed"
