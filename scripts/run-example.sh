#!/usr/bin/env bash
# The main job on the bundled example: installs what is missing, builds the
# optimised library and velkcal, and prints the colour modes that a caller of
# the library gets for the example panel "demo" (examples/device).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh >&2
cmake --preset release >/dev/null
cmake --build --preset release --target velkcal >/dev/null

exec build/release/tools/velkcal/velkcal modes --root examples/device --panel demo "$@"
