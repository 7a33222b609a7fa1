#!/usr/bin/env bash
# The whole test suite: installs what is missing, then configures, builds and
# tests the optimised build and the AddressSanitizer + UndefinedBehaviorSanitizer
# build, then the concurrency tests under ThreadSanitizer, then the packaging
# check, then every fuzz target for a minute. Stops at the first failure or
# sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

for preset in release asan tsan; do
  echo "=== ${preset} ==="
  cmake --workflow --preset "${preset}"
done
echo "=== packaging ==="
scripts/package-test.sh
echo "=== fuzzing (60 s per target) ==="
fuzz/run.sh 60
echo "All builds passed."
