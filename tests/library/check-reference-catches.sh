#!/usr/bin/env bash
# The reference check itself: the page as built passes; a page without one
# entry of an operation list, or without an exported member, fails and is
# named, and so does one that repeats an interface's group in an
# implementing class, shows a member of the library's own corner, heads a
# namespace function as the type before it, leaves a function out of the
# contents, links to no anchor or gives an anchor twice.
# Usage: check-reference-catches.sh <check script> <reference.md> <library> <compiler> <include dir>
set -euo pipefail
check=$1
reference=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The class layout beside the page goes with the changed pages too.
cp "$(dirname "$reference")/layout.txt" "$work/"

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

# Each case: a change of the page as built, and what the check must report.
expect_fault() {
  local what=$1 program=$2
  shift 2
  awk "$program" "$reference" "$reference" >"$work/reference.md"
  cmp -s "$reference" "$work/reference.md" && { echo "$what: the page was not changed"; exit 1; }
  if output=$("$check" "$work/reference.md" "$@"); then
    echo "the check passed a page that $what:"; echo "$output"; exit 1
  fi
  for line in "${expected[@]}"; do
    grep -qF -- "$line" <<<"$output" || { echo "$what: not reported: $line"; echo "$output"; exit 1; }
  done
}
# The first pass of each program reads the page, the second writes it.
expected=("repeats the members of the interface's group Connection." '(VynUSB3::TamoCamera)')
expect_fault "lists an interface's members again" '
  FNR == NR { if (/^<a id=/) copying = $0 == "<a id=\"VynUSB3-Interfaces-IDevice-Connection\"></a>"
              if (copying && /^- `/) members = members $0 "\n"; next }
  /^Implements the members of \[IDevice: Connection\]/ && !done { printf "%s", members; done = 1; next } { print }' "$@"
expected=('the link #VynUSB3-Interfaces-IDevice-Gone leads to no anchor' 'links to #VynUSB3-Interfaces-IDevice-Gone, which is no group')
expect_fault "links to no group" 'FNR == NR { next } /^Implements the members of \[IDevice: Connection\]/ && !done {
  sub(/IDevice-Connection/, "IDevice-Gone"); done = 1 } { print }' "$@"
expected=('shows the library'"'"'s own corner: - `explicit BufferPtr(Detail::FrameHandle frame)`')
expect_fault "shows a member of the library's own corner" 'FNR == NR { next } { print }
  /^- `BufferPtr\(const BufferPtr& other\)`$/ { print "- `explicit BufferPtr(Detail::FrameHandle frame)`" }' "$@"
expected=('not on the page under its class or heading: VynUSB3::SelectUsbBackend')
expect_fault "shows a namespace function under the type before it" 'FNR == NR { next }
  /^<a id="VynUSB3-SelectUsbBackend"><\/a>$/ || /^### function VynUSB3::SelectUsbBackend$/ { next } { print }' "$@"
expected=('not in the contents: VynUSB3::GetLibraryVersion')
expect_fault "leaves a function out of the contents" 'FNR == NR { next } { sub(/: \[GetLibraryVersion\(\)\]\(#VynUSB3-GetLibraryVersion\)$/, "") } { print }' "$@"
expected=('the anchor #VynUSB3-BufferPtr is given twice')
expect_fault "gives an anchor twice" 'FNR == NR { next } { print } $0 == "<a id=\"VynUSB3-BufferPtr\"></a>" { print }' "$@"
