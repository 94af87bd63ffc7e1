#!/usr/bin/env bash
# The layer check itself: on a small tree with known faults it must name each
# fault and fail, and pass the same tree once the faults are gone.
set -euo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/{platform/os,platform/usb/libusb,platform/paint,core,device,sim,api/include/VynUSB3} \
  "$tree"/{examples/sample,examples/demo,tests/sim,tests/device}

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
#include "core/Thread.h"
#include "api/LibraryAssembly.h"
SRC
cat >"$tree/platform/usb/UsbPort.h" <<'SRC'
#include "platform/os/Clock.h"
#include "platform/usb/libusb/LibusbBackend.h"
SRC
cat >"$tree/platform/usb/libusb/LibusbBackend.h" <<'SRC'
#include "platform/usb/UsbPort.h"
SRC
cat >"$tree/platform/paint/Surface.h" <<'SRC'
#include "platform/usb/UsbPort.h"
SRC
cat >"$tree/sim/Camera.h" <<'SRC'
#include "platform/usb/UsbPort.h"
#include "core/Exception.h"
#include "device/ProductTables.h"
SRC
cat >"$tree/api/include/VynUSB3/Version.h" <<'SRC'
#include "VynUSB3/Export.h"
#include "core/String.h"
SRC
cat >"$tree/examples/sample/main.cpp" <<'SRC'
#include <VynUSB3/Version.h>
#include "Helper.h"
#include "device/Device.h"
SRC
cat >"$tree/examples/demo/main.cpp" <<'SRC'
#include "device/Device.h"
SRC
cat >"$tree/tests/sim/CameraTest.cpp" <<'SRC'
#include "CameraLink.h"
#include "sim/Camera.h"
#include "device/Device.h"
SRC
cat >"$tree/tests/device/DeviceTest.cpp" <<'SRC'
#include "device/Device.h"
#include "sim/Camera.h"
SRC

expected=(
  'platform/os/Clock.h:3: includes "core/String.h"'
  'core/Thread.cpp:3: includes "device/Device.h"'
  'core/Thread.cpp:4: includes "VynUSB3/Version.h"'
  'core/Thread.cpp:5: includes "Local.h"'
  'device/Device.h:2: includes "api/LibraryAssembly.h"'
  'platform/usb/UsbPort.h:2: includes "platform/usb/libusb/LibusbBackend.h"'
  'platform/paint/Surface.h:1: includes "platform/usb/UsbPort.h"'
  'sim/Camera.h:3: includes "device/ProductTables.h"'
  'api/include/VynUSB3/Version.h:2: includes "core/String.h"'
  'examples/sample/main.cpp:3: includes "device/Device.h"'
  'tests/sim/CameraTest.cpp:3: includes "device/Device.h"'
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
for file in device/Device.h platform/usb/UsbPort.h api/include/VynUSB3/Version.h; do
  sed -i '2d' "$tree/$file"
done
sed -i '1d' "$tree/platform/paint/Surface.h"
for file in sim/Camera.h examples/sample/main.cpp tests/sim/CameraTest.cpp; do
  sed -i '3d' "$tree/$file"
done
"$check" "$tree" || { echo "the check failed a clean tree"; exit 1; }
