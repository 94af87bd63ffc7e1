#!/usr/bin/env bash
# The reference check itself: a page without one entry of an operation list,
# or without an exported member, fails and is named; the page as built passes.
# Usage: check-reference-catches.sh <check script> <reference.md> <library> <compiler> <include dir>
set -euo pipefail
check=$1
reference=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$check" "$reference" "$@" >/dev/null || { echo "the check failed the page as built"; exit 1; }

# The first TryOpen on the page (in the first group of the connection's
# members) and BufferPtr's GetWidth go.
awk '!done && /^- `bool TryOpen\(int32_t index\)`$/ { done = 1; next } { print }' "$reference" |
  grep -vxF -- '- `uint32_t GetWidth() const`' >"$work/reference.md"
if output=$("$check" "$work/reference.md" "$@"); then
  echo "the check passed a page with gaps:"; echo "$output"; exit 1
fi
for line in "does not show lists/Connection.inc's entries in order" 'the page: IsOpen() IsBusy(int32_tindex)' \
            'VynUSB3::BufferPtr::GetWidth' 'VynUSB3::VideoEncoder::GetWidth'; do
  grep -qF -- "$line" <<<"$output" || { echo "not reported: $line"; echo "$output"; exit 1; }
done
