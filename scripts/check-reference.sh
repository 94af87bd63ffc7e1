#!/usr/bin/env bash
# Fails when the reference page misses a member a host can call, or shows
# one twice or one it cannot call. For each include of an operation list in
# the public headers, the page must have a group of that list with every
# entry of the list, in the list's order (the entries as the preprocessor
# expands the list with macros of this script's own), or a link to the one
# group that has them (an implementing class links to its interface's
# group): a list that an interface's group shows is shown nowhere else.
# Every function the library exports must be on the page, a member under its
# class (or in the interface group it links to), a function of the namespace
# under a heading of its own and in the contents; but none that takes a
# type of the library's own corner (Detail) or returns one (as the class
# layout beside the page records), and nothing of that corner.
# Every link of the page leads to an anchor, and no anchor is there twice.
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
# reduced the same way, or as the anchor of the group it links to; then each
# group against its list.
awk '
  FILENAME == ARGV[1] { if (NF == 1) entries[$1] = ""; else entries[$1] = entries[$1] $2 "\n"; next }
  FILENAME == ARGV[2] { ++sites[$1]; next }
  /^#/ { list = "" }
  /^### / { owner = $NF }
  /^<a id="[^"]*"><\/a>$/ { anchor = substr($0, 8, length($0) - 13) }
  /^#### [A-Za-z0-9_]+ \(`VynUSB3\/lists\/[A-Za-z0-9_]+\.inc`\)$/ {
    list = $2; group = list "." (++groups[list]); order[++count] = group; of[group] = list; shown[group] = ""
    at[anchor] = group; ownerOf[group] = owner; interface[group] = owner ~ /::Interfaces::/; next }
  list != "" && /^Implements the members of \[[^]]*\]\(#[^)]*\)/ {
    link[group] = substr($0, index($0, "](#") + 3); sub(/\).*/, "", link[group]); next }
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
      if (interface[group] && !(group in link)) shownBy[of[group]] = group
    }
    for (i = 1; i <= count; ++i) {
      group = order[i]
      if (group in link) {
        target = at[link[group]]
        if (shown[group] != "")
          printf "the page'"'"'s group %s lists members and links to #%s\n", Name(group), link[group]
        else if (target == "" || (target in link) || of[target] != of[group])
          printf "the page'"'"'s group %s links to #%s, which is no group of lists/%s.inc with its entries\n",
                 Name(group), link[group], of[group]
        continue
      }
      if (shown[group] != entries[of[group]]) {
        printf "the page'"'"'s group %s does not show lists/%s.inc'"'"'s entries in order:\n", Name(group), of[group]
        printf "  the list: %s\n  the page: %s\n", Line(entries[of[group]]), Line(shown[group])
      } else if ((of[group] in shownBy) && shownBy[of[group]] != group) {
        printf "the page'"'"'s group %s repeats the members of the interface'"'"'s group %s in place of a link\n",
               Name(group), Name(shownBy[of[group]])
      }
    }
  }
  function Line(text) { gsub(/\n/, " ", text); return text }
  function Name(group) { return group " (" ownerOf[group] ")" }
' "$work/entries" "$work/sites" "$reference" >"$work/groups"
if [ -s "$work/groups" ]; then
  cat "$work/groups"
  faults=$((faults + $(grep -c '^[lt]' "$work/groups")))
fi

# Links that lead nowhere, anchors given twice, and the library's own corner.
awk '
  { line = $0
    while (match(line, /\]\(#[^)]*\)/)) { links[substr(line, RSTART + 3, RLENGTH - 4)] = 1; line = substr(line, RSTART + RLENGTH) } }
  /^<a id="[^"]*"><\/a>$/ { id = substr($0, 8, length($0) - 13); if (id in ids) printf "the anchor #%s is given twice\n", id; ids[id] = 1 }
  /Detail::/ { printf "line %d shows the library'"'"'s own corner: %s\n", NR, $0 }
  END { for (link in links) if (!(link in ids)) printf "the link #%s leads to no anchor\n", link }
' "$reference" | sort >"$work/links"
if [ -s "$work/links" ]; then
  cat "$work/links"
  faults=$((faults + $(wc -l <"$work/links")))
fi

# Every exported function of the namespace, but those of its Detail corner
# and those that take one of its types (the library's own), by its class and
# name, against the declarations the page shows under each class and in the
# groups the class links to; a function of the namespace under a heading of
# its own ("### function VynUSB3::Name") and in the contents, unless a class
# declares it as its friend (operator==).
nm -D --defined-only -C "$library" | sed -E 's/^[0-9a-fA-F]+ [A-Za-z] //' |
  grep -E '^VynUSB3::' | grep -v 'VynUSB3::Detail::' | grep -F '(' |
  sed -E 's/\[abi:[a-z0-9]+\]//g; s/^([^(]*(operator\(\))?[^(]*)\(.*$/\1/' | sort -u >"$work/exports"
# An exported name carries no return type: a member that only returns a
# Detail type (the library's own) is known by its declaration in the class
# layout the generator writes beside the page.
layout=$(dirname "$reference")/layout.txt
if [ -f "$layout" ]; then
  sed -nE 's/^(VynUSB3[A-Za-z0-9_:]*): function: (.*)$/\1 \2/p' "$layout" | grep -F 'Detail::' |
    awk '{ owner = $1; $1 = ""; sub(/\(.*/, ""); n = split($0, words, " "); print owner "::" words[n] }' |
    sort -u >"$work/library-only"
  comm -23 "$work/exports" "$work/library-only" >"$work/exports.kept"
  mv "$work/exports.kept" "$work/exports"
fi
missing=$(awk '
  FNR == NR {
    if (/^## /) { owners = ""; contents = $0 == "## Contents" }
    if (contents && /^- \[/) listed = listed $0
    if (/^### /) {
      owners = ""
      for (i = 2; i <= NF; ++i) { word = $i; sub(/,$/, "", word); if (word ~ /::/) { owners = owners " " word; headed[word] = 1 } }
    }
    if (/^<a id="[^"]*"><\/a>$/) anchor = substr($0, 8, length($0) - 13)
    if (/^- `/) {
      at[anchor] = at[anchor] "\n" $0
      if (/^- `friend /) friends = friends "\n" $0
      count = split(owners, named, " ")
      for (i = 1; i <= count; ++i) shown[named[i]] = shown[named[i]] "\n" $0
    }
    if (/^Implements the members of \[[^]]*\]\(#[^)]*\)/) {
      target = substr($0, index($0, "](#") + 3); sub(/\).*/, "", target)
      count = split(owners, named, " ")
      for (i = 1; i <= count; ++i) links[named[i]] = links[named[i]] " " target
    }
    next
  }
  {
    name = $0; owner = ""
    if (match(name, /::[^:]*$/)) { owner = substr(name, 1, RSTART - 1); name = substr(name, RSTART + 2) }
    text = shown[owner]
    count = split(links[owner], targets, " ")
    for (i = 1; i <= count; ++i) text = text at[targets[i]]
    if (Shows(shown[$0])) {
      if (index(listed, "[" name "]") == 0 && index(listed, "[" name "()]") == 0) print "not in the contents: " $0
    } else if (!Shows(text) && (owner in headed || !Shows(friends))) {
      print "not on the page under its class or heading: " $0
    }
  }
  function Shows(text) { return index(text, "`" name "(") > 0 || index(text, " " name "(") > 0 }
' "$reference" "$work/exports")
if [ -n "$missing" ]; then
  echo "exported functions:"
  echo "$missing"
  faults=$((faults + $(wc -l <<<"$missing")))
fi

if [ "$faults" -gt 0 ]; then
  echo "$faults gap(s) in $reference"
  exit 1
fi
echo "the reference shows every list entry and every exported function"
