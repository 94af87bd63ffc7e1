#!/usr/bin/env bash
# Installs a built library into a fresh prefix, checks what lies there (the
# versioned shared library and its links, its exports, the public headers,
# the reference page, the udev rules, the CMake package and the pkg-config
# file), then builds the host project tests/install against that prefix
# alone, with find_package and with pkg-config, and runs its tests (the
# public examples among them). The host project sets no C++ standard: the
# package's own requirement must bring it.
# Usage: scripts/check-install.sh <build-dir> [work-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
work=${2:-"$build/install-check"}
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >"$work/install.log"

fail() { echo "check-install: $*" >&2; exit 1; }
version=$(sed -n 's/^Version: //p' "$prefix"/lib*/pkgconfig/vynusb3.pc 2>/dev/null || true)
[ -n "$version" ] || fail "no vynusb3.pc with a version under $prefix"
libdir=$(dirname "$(ls "$prefix"/lib*/pkgconfig/vynusb3.pc)")/..
libdir=$(cd "$libdir" && pwd)
major=${version%%.*}

[ -f "$libdir/libvynusb3.so.$version" ] || fail "missing $libdir/libvynusb3.so.$version"
[ "$(readlink "$libdir/libvynusb3.so.$major")" = "libvynusb3.so.$version" ] ||
  fail "libvynusb3.so.$major does not link to libvynusb3.so.$version"
[ "$(readlink "$libdir/libvynusb3.so")" = "libvynusb3.so.$major" ] ||
  fail "libvynusb3.so does not link to libvynusb3.so.$major"
soname=$(readelf -d "$libdir/libvynusb3.so.$version" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = "libvynusb3.so.$major" ] || fail "SONAME is '$soname', not libvynusb3.so.$major"
runpath=$(readelf -d "$libdir/libvynusb3.so.$version" | grep -E '\((RPATH|RUNPATH)\)' || true)
[ -z "$runpath" ] || fail "the installed library keeps a build-tree search path: $runpath"
"$root/tests/library/check-exports.sh" "$libdir/libvynusb3.so.$version" VynUSB3::GetLibraryVersion

# The public headers with the lists' README.md, and nothing else, under
# include/VynUSB3.
expected_headers=$(cd "$root/api/include" && find VynUSB3 \( -name '*.h' -o -name '*.inc' -o -name README.md \) | sort)
installed_headers=$(cd "$prefix/include" && find . -type f | sed 's|^\./||' | sort)
[ "$installed_headers" = "$expected_headers" ] ||
  fail "installed headers differ from api/include:"$'\n'"$(diff <(echo "$expected_headers") <(echo "$installed_headers"))"
[ -f "$prefix/lib/udev/rules.d/70-vynusb3.rules" ] || fail "missing lib/udev/rules.d/70-vynusb3.rules"
# The reference page, as this build generated it from the headers.
cmp -s "$prefix/share/doc/vynusb3/reference.md" "$build/reference/reference.md" ||
  fail "share/doc/vynusb3/reference.md is missing or not the build's reference/reference.md"
[ -f "$libdir/cmake/VynUSB3/VynUSB3Config.cmake" ] || fail "missing the CMake package"
grep -qx "prefix=$prefix" "$libdir/pkgconfig/vynusb3.pc" || fail "vynusb3.pc does not name the prefix $prefix"
echo "check-install: VynUSB3 $version installed in $prefix"

for way in package pkg-config; do
  host=$work/host-$way
  cmake -S "$root/tests/install" -B "$host" -DCMAKE_BUILD_TYPE=Release \
    -DVYN_INSTALLED_PREFIX="$prefix" -DVYN_FIND_WITH="$way"
  cmake --build "$host" -j "$(nproc)"
  ctest --test-dir "$host" --output-on-failure -j "$(nproc)"
done
