#!/usr/bin/env bash
# Installs what is missing, configures and builds the library, installs it
# into a prefix inside the build folder, builds the demo against that
# installed SDK as a host program would (tests/install is the host project)
# and runs it: against the first attached camera, or the built-in simulated
# camera when none is attached. Its files go to ./vynusb3-demo-output unless --output
# names another folder.
# A new build folder is configured as a Release build, as scripts/test.sh
# does, so the two commands share one build.
# Usage: scripts/demo.sh [build-dir] [demo options...]   (scripts/demo.sh --help lists them)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
  build=$1
  shift
fi

"$root/scripts/install-deps.sh"
defaults=()
[ -f "$build/CMakeCache.txt" ] || defaults=(-DCMAKE_BUILD_TYPE=Release)
cmake -S "$root" -B "$build" "${defaults[@]}"
cmake --build "$build" -j "$(nproc)" --target vynusb3
cmake --install "$build" --prefix "$build/sdk" >/dev/null
cmake -S "$root/tests/install" -B "$build/host" -DVYN_INSTALLED_PREFIX="$build/sdk" >/dev/null
cmake --build "$build/host" -j "$(nproc)" --target vynusb3-demo
"$build/host/examples/demo/vynusb3-demo" "$@"
