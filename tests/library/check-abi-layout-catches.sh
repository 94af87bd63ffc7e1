#!/usr/bin/env bash
# The layout check itself, on a copy of the public headers: it passes the
# layout it recorded; once two entries of an operation list swap places it
# fails and names the members that moved, and rewriting the record is
# refused without a new major version (or --keep-major); so does a changed
# return type of a static member, of a member that is not virtual and of a
# free function; an enumerator appended to an enum and a new static member
# are recorded as they come.
# Usage: check-abi-layout-catches.sh <check script> <generator> <compiler> <include dir> <library>
set -euo pipefail
check=$1
generator=$2
cxx=$3
include=$4
library=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$include" "$work/include"
record=$work/record.txt
layout() { "$generator" --cxx "$cxx" --include "$work/include" --layout "$work/classes.txt"; }
run_check() { "$check" "$@" "$work/classes.txt" "$library" "$record"; }

layout
run_check --update >/dev/null
run_check >/dev/null || { echo "the check failed the layout it recorded"; exit 1; }

# TryOpen before IsOpen: every class with the connection's members moves them.
connection=$work/include/VynUSB3/lists/Connection.inc
sed -i -e '/, IsOpen, /{h;d}' -e '/, TryOpen, /G' "$connection"
grep -A1 ', TryOpen, ' "$connection" | grep -q ', IsOpen, ' || { echo "the list was not reordered"; exit 1; }
layout
if output=$(run_check); then
  echo "the check passed a reordered list:"; echo "$output"; exit 1
fi
for line in 'VynUSB3::Interfaces::IDevice: virtual 1: bool TryOpen(int32_t index)' \
            'VynUSB3::GenericCamera: virtual 2: bool IsOpen()' 'new major version'; do
  grep -qF "$line" <<<"$output" || { echo "not reported: $line"; echo "$output"; exit 1; }
done
cp "$record" "$work/before.txt"
if run_check --update >/dev/null; then
  echo "the reordered list was recorded without a new major version"; exit 1
fi
cmp -s "$record" "$work/before.txt" || { echo "a refused update changed the record"; exit 1; }
run_check --update --keep-major >/dev/null
run_check >/dev/null || { echo "the check failed the layout recorded with --keep-major"; exit 1; }

# A new enumerator at the end of an enum adds to the layout.
sed -i 's/^\(    SimulatedReduced,\)$/\1\n    SimulatedLater,/' "$work/include/VynUSB3/UsbBackend.h"
layout
if run_check >/dev/null; then
  echo "the check passed a layout with an enumerator it does not record"; exit 1
fi
run_check --update >/dev/null || { echo "an appended enumerator needed a new major version"; exit 1; }
grep -qF 'VynUSB3::UsbBackend: enumerator 5: SimulatedLater' "$record" || { echo "the enumerator is not recorded"; exit 1; }

# A changed return type: the exported names do not carry it, the recorded
# declarations do. Each change is refused without a new major version.
cp "$work/classes.txt" "$work/recorded-classes.txt"
while IFS='|' read -r file change line; do
  cp "$work/include/$file" "$work/original"
  sed -i "$change" "$work/include/$file"
  cmp -s "$work/include/$file" "$work/original" && { echo "$file was not changed by $change"; exit 1; }
  layout
  if output=$(run_check); then
    echo "the check passed a changed return type in $file:"; echo "$output"; exit 1
  fi
  for expected in "$line" 'new major version'; do
    grep -qF -- "$expected" <<<"$output" || { echo "not reported: $expected"; echo "$output"; exit 1; }
  done
  if run_check --update >/dev/null; then
    echo "a changed return type in $file was recorded without a new major version"; exit 1
  fi
  cp "$work/original" "$work/include/$file"
  cp "$work/recorded-classes.txt" "$work/classes.txt"
done <<'CASES'
VynUSB3/lists/GlobalOptions.inc|s/^VYN_MEMBER(Options, uint32_t, GetNumberOfCores,/VYN_MEMBER(Options, uint8_t, GetNumberOfCores,/|+VynUSB3::GlobalOptions: function: static uint8_t GetNumberOfCores()
VynUSB3/BufferPtr.h|s/const ChunkData& GetChunkData() const;/ChunkData GetChunkData() const;/|+VynUSB3::BufferPtr: function: ChunkData GetChunkData() const
VynUSB3/UsbBackend.h|s/^VYNUSB3_API UsbBackend SelectUsbBackend(/VYNUSB3_API int SelectUsbBackend(/|-VynUSB3: function: UsbBackend SelectUsbBackend(UsbBackend choice)
CASES

# A new static member adds to the interface.
echo 'VYN_MEMBER(Options, bool, GetLaterOption, (), ())' >>"$work/include/VynUSB3/lists/GlobalOptions.inc"
layout
if run_check >/dev/null; then
  echo "the check passed a layout with a member it does not record"; exit 1
fi
run_check --update >/dev/null || { echo "a new static member needed a new major version"; exit 1; }
grep -qxF 'VynUSB3::GlobalOptions: function: static bool GetLaterOption()' "$record" ||
  { echo "the new member is not recorded"; exit 1; }
