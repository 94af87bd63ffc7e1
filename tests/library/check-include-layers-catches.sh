#!/usr/bin/env bash
# The layer check itself: on a small tree with known faults it must name each
# fault and fail, and pass the same tree once the faults are gone.
set -euo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/{platform/os,core,device,api/include/VynUSB3}

cat >"$tree/platform/os/Clock.h" <<'SRC'
#include "platform/os/Other.h"
#include <vector>
#include "core/String.h"
SRC
cat >"$tree/core/Thread.cpp" <<'SRC'
#include "core/Thread.h"
#include "platform/os/Clock.h"
#  include <device/Device.h>
#include <VynUSB3/Version.h>
#include "Local.h"
SRC
cat >"$tree/device/Device.h" <<'SRC'
#include "api/LibraryAssembly.h"
SRC

expected=(
  'platform/os/Clock.h:3: includes "core/String.h"'
  'core/Thread.cpp:3: includes "device/Device.h"'
  'core/Thread.cpp:4: includes "VynUSB3/Version.h"'
  'core/Thread.cpp:5: includes "Local.h"'
)
if output=$("$check" "$tree"); then
  echo "the check passed a tree with upward includes:"; echo "$output"; exit 1
fi
for line in "${expected[@]}"; do
  grep -qF "$line" <<<"$output" || { echo "not reported: $line"; echo "$output"; exit 1; }
done
[ "$(grep -c ': includes ' <<<"$output")" -eq ${#expected[@]} ] || { echo "reported more than the faults:"; echo "$output"; exit 1; }

sed -i '3d' "$tree/platform/os/Clock.h"
sed -i '3,5d' "$tree/core/Thread.cpp"
"$check" "$tree" || { echo "the check failed a clean tree"; exit 1; }
