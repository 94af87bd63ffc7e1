#!/usr/bin/env bash
# Rewrites the record of the installed interface's layout (api/abi/layout.txt)
# from a build, after building what it is made of (the library and the
# generated class layout): the one command that records a deliberate change
# of the public classes, the operation lists or the exports. A change that
# moves or removes what a host uses is refused until the major version
# (project(VERSION) in CMakeLists.txt) has changed, unless --keep-major says
# that it stays within the major version all the same.
# Usage: scripts/update-abi-layout.sh [build-dir] [--keep-major]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
options=()
for argument in "$@"; do
  case $argument in
    --keep-major) options+=("$argument") ;;
    -*) echo "usage: $0 [build-dir] [--keep-major]" >&2; exit 2 ;;
    *) build=$argument ;;
  esac
done
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build"
cmake --build "$build" --target vynusb3 vynusb3_reference
library=$(cd "$build" && pwd)/libvynusb3.so
"$root/scripts/check-abi-layout.sh" --update "${options[@]}" \
  "$build/reference/layout.txt" "$library" "$root/api/abi/layout.txt"
