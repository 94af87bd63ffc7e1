#!/usr/bin/env bash
# The shared library exports only what a host should use: names in namespace
# VynUSB3 (with their type information) and C functions vynusb3_*; nothing of
# the library's own namespace CVynUSB3, not even as a parameter type.
# Usage: check-exports.sh <library> [name that must be exported...]
set -euo pipefail
library=$1
shift

symbols=$(nm -D --defined-only -C "$library" | sed -E 's/^[0-9a-fA-F]* *[A-Za-z] //')
allowed='^((typeinfo|typeinfo name|vtable|VTT) for |(non-)?virtual thunk to )?VynUSB3::|^vynusb3_'

faults=$(grep -vE "$allowed" <<<"$symbols" || true)
faults+=$'\n'$(grep -F 'CVynUSB3::' <<<"$symbols" || true)
faults=$(grep -v '^$' <<<"$faults" | sort -u || true)
if [ -n "$faults" ]; then
  echo "exported but not part of the public interface:"
  echo "$faults"
  exit 1
fi
for name in "$@"; do
  grep -qE "^$name(\[|\(|$)" <<<"$symbols" || { echo "not exported: $name"; exit 1; }
done
echo "exports: $(grep -c . <<<"$symbols" || true) public name(s)"
