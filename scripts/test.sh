#!/usr/bin/env bash
# The whole test suite: installs what is missing, then configures, builds and
# tests the optimised build and the AddressSanitizer + UndefinedBehaviorSanitizer
# build, then the concurrency tests under ThreadSanitizer, then the aarch64
# cross build with its tests under qemu-aarch64 (velkcal's output compared
# byte for byte with the optimised host build's), then the packaging check for
# the host and for aarch64, then the device flavour against Debian's liblog
# and the device double for both, then every fuzz target for a minute. Stops
# at the first failure or sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

# release first: the aarch64 tests compare velkcal with its velkcal.
for preset in release asan tsan aarch64; do
  echo "=== ${preset} ==="
  cmake --workflow --preset "${preset}"
done
for target in host aarch64; do
  args=()
  if [ "$target" != host ]; then
    args=(--target "$target")
  fi
  echo "=== packaging (${target}) ==="
  scripts/package-test.sh "${args[@]}"
  echo "=== device flavour (${target}) ==="
  scripts/package-test.sh "${args[@]}" --device
done
echo "=== fuzzing (60 s per target) ==="
fuzz/run.sh 60
echo "All builds passed."
