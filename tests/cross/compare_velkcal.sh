#!/usr/bin/env bash
# Runs velkcal of this build and velkcal of a reference build (the host's)
# over every panel and calibration file of a device tree, and fails unless
# both print the same bytes and exit with 0.
#
#   compare_velkcal.sh REFERENCE_VELKCAL DEVICE_TREE VELKCAL [ARG...]
#
# VELKCAL [ARG...] is the command that starts this build's velkcal, the
# emulator first in a cross build. Panels are those of the generic files
# found in the tree; every file is dumped.
set -euo pipefail
reference=$1
tree=$(cd "$2" && pwd)
shift 2
target=("$@")

if [ ! -x "$reference" ]; then
  echo "no reference velkcal at $reference: build the host (release) preset first" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# No property file and no root from the caller's environment.
unset VELK_PROPERTY_FILE VELK_SYSROOT

runs=()
files=$(cd "$tree" && find . -name '*.xml' | sed 's|^\.||' | LC_ALL=C sort)
panels=$(for f in $files; do basename "$f" .xml; done |
  sed -n 's/^velk_calib_data_//p' | LC_ALL=C sort -u)
for panel in $panels; do
  runs+=("modes --root $tree --panel $panel")
  runs+=("modes --root $tree --panel $panel --combine --json")
  runs+=("explain --root $tree --panel $panel")
done
for f in $files; do
  runs+=("dump --root $tree --json --payloads $f")
done

failures=0
for run in "${runs[@]}"; do
  # Word splitting of the run is intended: no argument holds a space.
  ref_status=0
  # shellcheck disable=SC2086
  "$reference" $run >"$work/ref.out" 2>"$work/ref.err" || ref_status=$?
  status=0
  # shellcheck disable=SC2086
  "${target[@]}" $run >"$work/out" 2>"$work/err" || status=$?
  if [ "$ref_status" -ne 0 ] || [ "$status" -ne 0 ]; then
    echo "FAIL velkcal $run: exit $ref_status (reference), $status (this build)" >&2
    cat "$work/ref.err" "$work/err" >&2
    failures=$((failures + 1))
  elif ! cmp -s "$work/ref.out" "$work/out" || ! cmp -s "$work/ref.err" "$work/err"; then
    echo "FAIL velkcal $run: output differs (- reference, + this build)" >&2
    diff -u "$work/ref.out" "$work/out" >&2 || true
    diff -u "$work/ref.err" "$work/err" >&2 || true
    failures=$((failures + 1))
  else
    echo "same: velkcal $run ($(wc -c <"$work/out") bytes)"
  fi
done
if [ ${#runs[@]} -eq 0 ]; then
  echo "no calibration files under $tree" >&2
  exit 1
fi
exit $((failures != 0))
