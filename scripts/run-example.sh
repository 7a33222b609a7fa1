#!/usr/bin/env bash
# The main job on the bundled example: installs what building it needs (and
# nothing the test suite alone needs), builds the optimised library and
# velkcal without the tests, and prints the colour modes that a caller of the
# library gets for the example panel "demo" (examples/device).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --example >&2
cmake --preset example >/dev/null
cmake --build --preset example --target velkcal >/dev/null

exec build/example/tools/velkcal/velkcal modes --root examples/device --panel demo "$@"
