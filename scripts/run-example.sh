#!/usr/bin/env bash
# The main job on the bundled example: installs what is missing, builds the
# optimised library and tools, and shows what the library offers.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh >&2
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null

build/release/tools/velk-probe/velk-probe
