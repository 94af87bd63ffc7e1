#!/usr/bin/env bash
# Fails when a file includes a layer above its own: layers point down only.
# Usage: scripts/check-include-layers.sh [source-root]
# A quoted include, or an angle include that starts with a project folder, is
# a project include; anything else is a system header and always allowed.
set -euo pipefail
root=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}
cd "$root"

# folder: the folders its files may include (their own among them).
declare -A allowed=(
  [platform]="platform"
  [core]="core platform"
)

include_pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*(["<])([^">]*)[">]'

faults=0
for layer in "${!allowed[@]}"; do
  [ -d "$layer" ] || continue
  while IFS= read -r match; do
    file=${match%%:*}
    rest=${match#*:}
    line=${rest%%:*}
    text=${rest#*:}
    [[ $text =~ $include_pattern ]] || continue
    quote=${BASH_REMATCH[1]}
    path=${BASH_REMATCH[2]}
    top=${path%%/*}
    # The folder the included file lives in; "?" for a quoted name without one.
    if [ "$top" = "$path" ]; then
      [ "$quote" = '"' ] || continue
      target="?"
    elif [ "$top" = VynUSB3 ]; then
      target=api
    elif [ -d "$top" ]; then
      target=$top
    else
      [ "$quote" = '"' ] || continue
      target="?"
    fi
    if [[ " ${allowed[$layer]} " != *" $target "* ]]; then
      echo "$file:$line: includes \"$path\"; $layer/ may include only: ${allowed[$layer]}"
      faults=$((faults + 1))
    fi
  done < <(grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.in' \
             '^[[:space:]]*#[[:space:]]*include' "$layer" || true)
done

if [ "$faults" -gt 0 ]; then
  echo "$faults include(s) point up a layer"
  exit 1
fi
echo "layers point down only"
