#!/usr/bin/env bash
# Keeps the include lines to the dependency layers:
#   dsp <- sound modules <- core <- io <- ui <- app
# A sound module (and dsp) includes its own folder, dsp/ and the standard
# library only; core includes at most one header of each module, its public
# one; no layer includes a layer above it.
set -euo pipefail
cd "$(dirname "$0")/.."
modules=(vornel tesmar kalvo durnig orlun fendra holmet mesvik)
failed=0
fail() {
  echo "include check: $1"
  failed=1
}

for folder in dsp "${modules[@]}"; do
  [ -d "$folder" ] || continue
  while IFS=: read -r file line text; do
    if [[ "$text" =~ \#include[[:space:]]*\"([a-z_]+)/ ]]; then
      dir="${BASH_REMATCH[1]}"
      [ "$dir" = "$folder" ] || [ "$dir" = dsp ] || fail "$file:$line includes $dir/ ($text)"
    elif [[ "$text" =~ \#include[[:space:]]*\<([^>]*)\> ]]; then
      [[ "${BASH_REMATCH[1]}" =~ ^[a-z_]+$ ]] || fail "$file:$line is not a standard header ($text)"
    else
      fail "$file:$line ($text)"
    fi
  done < <(grep -Hn '^[[:space:]]*#[[:space:]]*include' "$folder"/*.{h,cpp} 2>/dev/null || true)
done

for mod in "${modules[@]}"; do
  headers=$(grep -ho "#include \"$mod/[^\"]*\"" core/*.{h,cpp} 2>/dev/null | sort -u || true)
  if [ "$(printf '%s' "$headers" | grep -c . || true)" -gt 1 ]; then
    fail "core includes more than one header of $mod: $(echo $headers)"
  fi
done

check_layer() {  # folder, then the folders it must not include
  local folder="$1"
  shift
  for above in "$@"; do
    if grep -Hn "#include \"$above/" "$folder"/*.{h,cpp} 2>/dev/null; then
      fail "$folder includes $above/"
    fi
  done
}
check_layer core io ui app bench tests
check_layer io ui app bench tests
check_layer ui app bench tests

[ "$failed" -eq 0 ] && echo "include check: ok"
exit "$failed"
