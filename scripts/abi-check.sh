#!/usr/bin/env bash
# ABI check of the released library against the checked-in baseline of its
# architecture, with Debian's abigail-tools (a release step, not part of
# every CI run).
#
#   scripts/abi-check.sh [--target aarch64]             compare with abi/ARCH/
#   scripts/abi-check.sh [--target aarch64] --baseline  record abi/ARCH/
#
# Each architecture has its own baseline (the records holding a mutex differ
# in size between x86-64 and aarch64); ARCH is read from the built library.
# --target aarch64 cross-builds with cmake/toolchains/aarch64-linux-gnu.cmake.
# Only the types reachable from the installed public headers are compared.
set -euo pipefail
cd "$(dirname "$0")/.."

record=0
build=build/abi
toolchain=()
while [ $# -gt 0 ]; do
  case $1 in
    --baseline) record=1; shift ;;
    --target)
      [ "${2:-}" = aarch64 ] || { echo "unknown target '${2:-}' (known: aarch64)" >&2; exit 2; }
      toolchain=(--toolchain "$PWD/cmake/toolchains/aarch64-linux-gnu.cmake")
      build=build/abi-aarch64
      shift 2
      ;;
    *) echo "usage: $0 [--target aarch64] [--baseline]" >&2; exit 2 ;;
  esac
done

if ! command -v abidw >/dev/null || ! command -v abidiff >/dev/null; then
  echo "abigail-tools is not installed (apt-get install abigail-tools)" >&2
  exit 2
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${toolchain[@]}" \
  -DVELK_BUILD_TESTS=OFF -DVELK_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" >/dev/null
prefix=$build/prefix
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
lib=$prefix/lib/libvelk-mode-parser.so.1
headers=$prefix/include/velk-mode-parser

machine=$(readelf -h "$lib" | sed -n 's/^ *Machine: *//p')
case $machine in
  *X86-64*) arch=x86_64 ;;
  AArch64) arch=aarch64 ;;
  *) echo "no baseline directory for the machine '$machine' of $lib" >&2; exit 2 ;;
esac
baseline=abi/$arch/libvelk-mode-parser.so.1.abi

if [ "$record" -eq 1 ]; then
  mkdir -p "abi/$arch"
  abidw --headers-dir "$headers" --out-file "$baseline" "$lib"
  echo "recorded $baseline"
  exit 0
fi

if [ ! -f "$baseline" ]; then
  echo "no baseline for $arch: run $0 --baseline on the released tree first" >&2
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
