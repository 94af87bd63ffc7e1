#!/usr/bin/env bash
# Fails when the layout of the installed interface, as a build has it, is not
# the one recorded in the repository (api/abi/layout.txt): what a host built
# against the library relies on. The layout is the library's SONAME; the
# classes of the public headers with their bases, their virtual members in
# declaration order (the order of their virtual tables, which is the order of
# the operation lists), their data members and the whole declaration of
# their other member functions, aliases and static data; the enums with
# their enumerators; the namespaces' functions, aliases and variables
# (written by the build: <build>/reference/layout.txt); and the names the
# library exports, which carry no return type.
#
# A change is recorded on purpose, by rewriting the record (--update, which
# scripts/update-abi-layout.sh runs). A change that a host built against the
# record could trip over (a recorded line changes or goes, such as a
# function's return type, a class gains a virtual or data member, an export
# goes) is recorded only with a new major version (project(VERSION) in
# CMakeLists.txt, which names the SONAME), or with --keep-major; new classes,
# enumerators appended to an enum, new functions, aliases and static data
# and new exports are recorded as they come.
# Usage: scripts/check-abi-layout.sh [--update [--keep-major]] <class layout> <library> <record>
set -euo pipefail
update=0
keep_major=0
while [[ ${1:-} == --* ]]; do
  case $1 in
    --update) update=1 ;;
    --keep-major) keep_major=1 ;;
    *) echo "check-abi-layout: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
if [ $# -ne 3 ]; then
  echo "usage: $0 [--update [--keep-major]] <class layout> <library> <record>" >&2
  exit 2
fi
classes=$1
library=$2
record=$3
export LC_ALL=C

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
current=$work/layout.txt
soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ -n "$soname" ] || { echo "check-abi-layout: $library has no SONAME" >&2; exit 1; }
{
  cat <<'HEAD'
# The layout of the installed interface, which every build compares with
# itself (ctest abi_layout, scripts/check-abi-layout.sh). Rewritten by
# scripts/update-abi-layout.sh; a change that moves or removes what a host
# uses comes with a new major version (project(VERSION) in CMakeLists.txt).
HEAD
  echo "soname: $soname"
  cat "$classes"
  nm -D --defined-only -C "$library" | sed -E 's/^[0-9a-fA-F]+ [A-Za-z] //' | sort -u | sed 's/^/symbol: /'
} >"$current"

if [ -f "$record" ] && cmp -s "$record" "$current"; then
  echo "the layout is the recorded one ($record)"
  exit 0
fi

# The record's facts against the build's: the ones that went or changed, and
# the ones that came to a class or enum the record has and move what a host
# built against it relies on (all but appended enumerators and declarations
# that only add a name).
facts() { { grep -v -e '^#' -e '^soname: ' "$1" || true; } | sort; }
touch "$work/none"
recorded=$record
[ -f "$record" ] || recorded=$work/none
facts "$recorded" >"$work/old"
facts "$current" >"$work/new"
comm -23 "$work/old" "$work/new" >"$work/gone"
comm -13 "$work/old" "$work/new" >"$work/came"
{ grep -v '^symbol: ' "$work/old" || true; } | sed 's/: .*//' | sort -u >"$work/types"
awk -F': ' 'NR == FNR { known[$1] = 1; next }
            $1 != "symbol" && ($1 in known) && $2 !~ /^(enumerator [0-9]+|function|using|static data|variable)$/ { print }' "$work/types" "$work/came" >"$work/grown"
breaking=$(cat "$work/gone" "$work/grown")
recorded_soname=$(sed -n 's/^soname: //p' "$recorded")
# What a host may trip over, by class and enum, and the exports that went.
summary() {
  awk -F': ' '$1 != "symbol" { ++lines[$1] } END { for (name in lines) printf "  %s (%d line(s))\n", name, lines[name] }' \
    <<<"$breaking" | sort
  local exports
  exports=$(grep '^symbol: ' "$work/gone" | head -n 20 || true)
  [ -z "$exports" ] || printf '  exports that went:\n%s\n' "$(sed 's/^symbol: /    /' <<<"$exports")"
}

if [ "$update" -eq 0 ]; then
  echo "the layout of the installed interface differs from the record $record:"
  diff -u "$recorded" "$current" | head -n 400 || true
  if [ -n "$breaking" ]; then
    echo
    echo "a host built against the record may break: these moved, changed, went or grew:"
    summary
    echo "record them together with a new major version (project(VERSION) in CMakeLists.txt)"
  fi
  echo
  echo "to record the layout on purpose: scripts/update-abi-layout.sh <build-dir>"
  exit 1
fi

if [ -f "$record" ] && [ -n "$breaking" ] && [ "$soname" = "$recorded_soname" ] && [ "$keep_major" -eq 0 ]; then
  echo "not recorded: a host built against the record may break: these moved, changed, went or grew:"
  summary
  echo "raise the major version (project(VERSION) in CMakeLists.txt) and build again, or pass --keep-major"
  echo "to record them under $soname all the same"
  exit 1
fi
mkdir -p "$(dirname "$record")"
cp "$current" "$record"
echo "recorded the layout in $record ($(grep -c -v '^#' "$record") lines)"
