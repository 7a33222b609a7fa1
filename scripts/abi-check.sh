#!/usr/bin/env bash
# ABI check of the released library against the checked-in baseline, with
# Debian's abigail-tools (a release step, not part of every CI run).
#
#   scripts/abi-check.sh             compare the current library with abi/
#   scripts/abi-check.sh --baseline  record the current library as the baseline
#
# Only the types reachable from the installed public headers are compared.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v abidw >/dev/null || ! command -v abidiff >/dev/null; then
  echo "abigail-tools is not installed (apt-get install abigail-tools)" >&2
  exit 2
fi

build=build/abi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELK_BUILD_TESTS=OFF -DVELK_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" >/dev/null
prefix=$build/prefix
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
lib=$prefix/lib/libvelk-mode-parser.so.1
headers=$prefix/include/velk-mode-parser
baseline=abi/libvelk-mode-parser.so.1.abi

if [ "${1:-}" = "--baseline" ]; then
  mkdir -p abi
  abidw --headers-dir "$headers" --out-file "$baseline" "$lib"
  echo "recorded $baseline"
  exit 0
fi

if [ ! -f "$baseline" ]; then
  echo "no baseline: run $0 --baseline on the released tree first" >&2
  exit 2
fi
# abidiff exits non-zero on any change; bit 3 (8) marks an incompatible one.
set +e
abidiff --headers-dir2 "$headers" "$baseline" "$lib"
status=$?
set -e
if [ $((status & 8)) -ne 0 ]; then
  echo "incompatible ABI change against $baseline" >&2
  exit 1
fi
if [ $((status & 3)) -ne 0 ]; then
  echo "abidiff failed (status $status)" >&2
  exit 1
fi
echo "ABI compatible with $baseline"
