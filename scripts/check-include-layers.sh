#!/usr/bin/env bash
# Fails when a file includes a layer above its own: layers point down only.
# Usage: scripts/check-include-layers.sh [source-root]
# A quoted include, or an angle include that starts with a project folder, is
# a project include; anything else is a system header and always allowed.
# A file belongs to the longest folder of the table that holds it, and an
# include points at the longest folder of the table that holds the included
# file (<VynUSB3/...> is the public interface, api/include).
set -euo pipefail
root=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}
cd "$root"

# The platform layers stand apart from each other, above os/ only; the USB
# layer knows none of its backends (api/ chooses one).
platform_below="platform/os platform/usb platform/paint"
library_core="core $platform_below"
library_all="api/include api platform/usb/libusb acquisition video imaging controls device cameras io calibration $library_core"

# folder: what its files may include (their own folder among them). An entry
# is a folder of this table, a single header, or "?" for a quoted name
# without a folder (a file beside the includer).
declare -A allowed=(
  [platform/os]="platform/os"
  [platform/usb]="platform/usb platform/os"
  [platform/usb/libusb]="platform/usb/libusb platform/usb platform/os"
  [platform/paint]="platform/paint platform/os"
  [core]="$library_core"
  [device]="device $library_core"
  # The controls reach the camera's registers through the device link.
  [controls]="controls device $library_core"
  [imaging]="imaging $library_core"
  [video]="video controls device imaging $library_core"
  # A video source delivers what the video controller acquires.
  [acquisition]="acquisition video controls device imaging $library_core"
  [io]="io acquisition video controls device imaging $library_core"
  [calibration]="calibration acquisition video controls device imaging $library_core"
  [cameras]="cameras io calibration acquisition video controls device imaging $library_core"
  # The top: composes everything, the backends and the simulator among them.
  [api]="$library_all sim"
  # The public headers show nothing of the library's own.
  [api/include]="api/include"
  # The simulator speaks to the library only through the USB layer; it
  # raises the library's argument exceptions, so that a host sees one kind.
  [sim]="sim platform/usb platform/os core/Exception.h"
  # Samples use the public interface only...
  [examples]="api/include ?"
  # ...but the demo opens the internal camera class until the public
  # camera classes exist; then it moves to the public interface and this
  # line goes.
  [examples/demo]="? $library_all sim"
  # Build tools read the sources as text and include nothing of them.
  [tools]="?"
  # Benchmarks measure internals, with the simulator as the camera.
  [bench]="? $library_all sim"
  # Tests reach whatever they test, with the simulator as the peer.
  [tests]="? tests examples $library_all sim"
  # The simulator's own tests hold it to the camera's side, not the library's.
  [tests/sim]="? tests/support tests/sim sim platform/usb platform/os core/Exception.h"
)

# Sets `found` to the longest folder of the table that holds the path ("" for
# none); no subshell, as it runs for every include.
layer_of() {
  local key
  found=""
  for key in "${!allowed[@]}"; do
    if [[ $1 == "$key"/* && ${#key} -gt ${#found} ]]; then
      found=$key
    fi
  done
}

include_pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*(["<])([^">]*)[">]'

faults=0
folders=()
for top in $(printf '%s\n' "${!allowed[@]}" | sed 's|/.*||' | sort -u); do
  [ -d "$top" ] && folders+=("$top")
done
[ ${#folders[@]} -gt 0 ] || { echo "no folder of the table in $root"; exit 1; }

while IFS= read -r match; do
  file=${match%%:*}
  rest=${match#*:}
  line=${rest%%:*}
  text=${rest#*:}
  [[ $text =~ $include_pattern ]] || continue
  quote=${BASH_REMATCH[1]}
  path=${BASH_REMATCH[2]}
  top=${path%%/*}
  # What the included file belongs to; "?" for a quoted name without a folder.
  if [ "$top" = "$path" ]; then
    [ "$quote" = '"' ] || continue
    target="?"
  elif [ "$top" = VynUSB3 ]; then
    target=api/include
  elif [ -d "$top" ]; then
    layer_of "$path"
    target=${found:-$top}
  else
    [ "$quote" = '"' ] || continue
    target="?"
  fi
  layer_of "$file"
  layer=$found
  if [ -z "$layer" ]; then
    echo "$file:$line: lies in no folder of the layer table"
    faults=$((faults + 1))
    continue
  fi
  permitted=" ${allowed[$layer]} "
  if [[ $permitted != *" $target "* && $permitted != *" $path "* ]]; then
    echo "$file:$line: includes \"$path\"; $layer/ may include only: ${allowed[$layer]}"
    faults=$((faults + 1))
  fi
done < <(grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.in' \
           '^[[:space:]]*#[[:space:]]*include' "${folders[@]}" || true)

if [ "$faults" -gt 0 ]; then
  echo "$faults include(s) point up a layer"
  exit 1
fi
echo "layers point down only"
