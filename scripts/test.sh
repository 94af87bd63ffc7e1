#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test.
# A new build folder is configured as an optimised Release build; cmake
# options given here come after and win (-DCMAKE_BUILD_TYPE=Debug, say), and
# an existing folder keeps its own settings.
# Usage: scripts/test.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
shift || true

"$root/scripts/install-deps.sh"
defaults=()
[ -f "$build/CMakeCache.txt" ] || defaults=(-DCMAKE_BUILD_TYPE=Release)
cmake -S "$root" -B "$build" "${defaults[@]}" "$@"
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" ${VYN_CTEST_ARGS:-}
