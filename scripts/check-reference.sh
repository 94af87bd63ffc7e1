#!/usr/bin/env bash
# Fails when the reference page misses a member a host can call. For each
# include of an operation list in the public headers, the page must have a
# group of that list with every entry of the list, in the list's order (the
# entries as the preprocessor expands the list with macros of this script's
# own); and every function the library exports must be on the page, a
# member under its class.
# Usage: scripts/check-reference.sh <reference.md> <library> <compiler> <include dir>
set -euo pipefail
reference=$1
library=$2
cxx=$3
include=$4
export LC_ALL=C
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
faults=0

# The entries, list by list, as "List Name(parameters)" without spaces.
lists=$(cd "$include/VynUSB3/lists" && ls -- *.inc | sed 's/\.inc$//')
{
  echo '#define VYN_MEMBER(target, ret, name, params, args) @entry name params'
  echo '#define VYN_CUSTOM(ret, name, params, args) @entry name params'
  echo '#define VYN_EVENT(sender, data, name) @entry name()'
  for list in $lists; do
    echo "@list $list"
    echo "#include \"VynUSB3/lists/$list.inc\""
  done
} | "$cxx" -E -P -x c++ -I "$include" - |
  awk '$1 == "@list" { list = $2; print list; next }
       $1 == "@entry" { sub(/^@entry /, ""); gsub(/[ \t]/, ""); print list, $0 }' >"$work/entries"
# Where the headers include each list.
grep -rhoE '^#include "VynUSB3/lists/[A-Za-z0-9_]+\.inc"' "$include/VynUSB3" |
  sed -E 's|.*/([A-Za-z0-9_]+)\.inc"$|\1|' >"$work/sites"

# The page's groups, each as "List Group Name(parameters)", its declarations
# reduced the same way; then each group against its list.
awk '
  FILENAME == ARGV[1] { if (NF == 1) entries[$1] = ""; else entries[$1] = entries[$1] $2 "\n"; next }
  FILENAME == ARGV[2] { ++sites[$1]; next }
  /^#/ { list = "" }
  /^#### [A-Za-z0-9_]+ \(`VynUSB3\/lists\/[A-Za-z0-9_]+\.inc`\)$/ {
    list = $2; group = list "." (++groups[list]); order[++count] = group; of[group] = list; shown[group] = ""; next }
  list != "" && /^- `.*`$/ {
    code = substr($0, 4, length($0) - 4)
    if (match(code, /[A-Za-z_][A-Za-z0-9_]*\(/)) {
      code = substr(code, RSTART); gsub(/[ \t]/, "", code); shown[group] = shown[group] code "\n"
    }
  }
  END {
    for (list in entries) {
      if (groups[list] + 0 != sites[list] + 0)
        printf "lists/%s.inc is included %d time(s) in the headers, the page has %d group(s) of it\n",
               list, sites[list], groups[list]
    }
    for (i = 1; i <= count; ++i) {
      group = order[i]
      if (shown[group] != entries[of[group]]) {
        printf "the page'"'"'s group %s does not show lists/%s.inc'"'"'s entries in order:\n", group, of[group]
        printf "  the list: %s\n  the page: %s\n", Line(entries[of[group]]), Line(shown[group])
      }
    }
  }
  function Line(text) { gsub(/\n/, " ", text); return text }
' "$work/entries" "$work/sites" "$reference" >"$work/groups"
if [ -s "$work/groups" ]; then
  cat "$work/groups"
  faults=$((faults + $(grep -c '^[lt]' "$work/groups")))
fi

# Every exported function of the namespace (not of its Detail corner) by its
# class and name, against the declarations the page shows under each class.
nm -D --defined-only -C "$library" | sed -E 's/^[0-9a-fA-F]+ [A-Za-z] //' |
  grep -E '^VynUSB3::' | grep -v '^VynUSB3::Detail::' | grep -F '(' |
  sed -E 's/\[abi:[a-z0-9]+\]//g; s/^([^(]*(operator\(\))?[^(]*)\(.*$/\1/' | sort -u >"$work/exports"
missing=$(awk '
  FNR == NR {
    if (/^## /) owner = ""
    if (/^### /) { owner = $NF }
    if (/^- `/) shown[owner] = shown[owner] "\n" $0
    next
  }
  {
    name = $0; owner = "VynUSB3"
    if (match(name, /::[^:]*$/)) { owner = substr(name, 1, RSTART - 1); name = substr(name, RSTART + 2) }
    text = owner == "VynUSB3" ? all() : shown[owner]
    if (index(text, "`" name "(") == 0 && index(text, " " name "(") == 0) print $0
  }
  function all(   key, joined) { for (key in shown) joined = joined shown[key]; return joined }
' "$reference" "$work/exports")
if [ -n "$missing" ]; then
  echo "exported but not on the page under its class:"
  echo "$missing"
  faults=$((faults + $(wc -l <<<"$missing")))
fi

if [ "$faults" -gt 0 ]; then
  echo "$faults gap(s) in $reference"
  exit 1
fi
echo "the reference shows every list entry and every exported function"
