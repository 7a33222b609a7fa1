#!/usr/bin/env bash
# Compares the library's exported symbols with the checked-in list.
#
#   check_symbols.sh LIBRARY LIST          fail on any difference
#   check_symbols.sh LIBRARY LIST --update rewrite LIST from LIBRARY
#
# The list holds the demangled names of the defined dynamic symbols, sorted.
# A change to the exported set must be a deliberate edit of the list.
set -euo pipefail
lib=$1
list=$2

current=$(nm -D --defined-only --demangle "$lib" | awk '{ $1=""; $2=""; sub(/^  /, ""); print }' | LC_ALL=C sort -u)

if [ "${3:-}" = "--update" ]; then
  printf '%s\n' "$current" > "$list"
  echo "updated $list"
  exit 0
fi

if ! diff -u "$list" <(printf '%s\n' "$current"); then
  echo "The exported symbols of $lib differ from $list (- listed, + exported)." >&2
  echo "If the change is intended, run: $0 $lib $list --update" >&2
  exit 1
fi

# Nothing of the parser, GLib or the stand-ins may leave the library.
# (A symbol belongs to a namespace when the name before its parameter list
# does; our own calls may take the parser's types as parameters.)
if printf '%s\n' "$current" | grep -E '^([^(]* )?(tinyxml2|std|display|velk::platform)::|^(g_|__android_log|property_(get|set))' ; then
  echo "The library exports symbols of its dependencies." >&2
  exit 1
fi
