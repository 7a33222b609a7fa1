#!/usr/bin/env bash
# The benchmarks: installs what is missing, builds the optimised benchmark
# executable (preset "bench"), generates the calibration files of 4, 16, 64
# and 256 modes in a temporary directory, runs every benchmark five times
# (the repetitions of all benchmarks interleaved in random order, so that a
# change in the machine's load spreads over all of them) and prints the
# summary table of medians. The full results are written as
# JSON to build/bench/velk-bench.json.
#
# Extra arguments go to the executable, e.g. --velk_sizes=4,16 or
# --benchmark_filter=Init or --benchmark_repetitions=9.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh >&2
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null

build/bench/bench/velk-bench \
  --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true \
  --benchmark_enable_random_interleaving=true \
  --benchmark_out=build/bench/velk-bench.json \
  --benchmark_out_format=json \
  "$@"
