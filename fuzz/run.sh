#!/usr/bin/env bash
# Builds the "fuzz" preset (clang, libFuzzer, ASan + UBSan), writes the seed
# corpora and runs every fuzz target for SECONDS seconds, all targets at the
# same time, each in libFuzzer's fork mode with JOBS worker processes.
#
#   fuzz/run.sh [SECONDS [JOBS]]      (defaults: 60 seconds, 1 job; CI: 60)
#
# The corpora grow in build/fuzz/run/corpus/<target> and are kept between
# runs; the seeds are written afresh each time to build/fuzz/run/seeds. An
# input that crashes a target, leaks, times out (10 s) or runs out of memory
# (2 GB) is kept in build/fuzz/run/artifacts/<target>/ and makes the script
# fail. At the end one line per target gives the executions and the coverage
# (libFuzzer's cov: and ft:); the logs are build/fuzz/run/<target>.log.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
jobs=${2:-1}
root=$PWD
bin=$root/build/fuzz/fuzz
run=$root/build/fuzz/run

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"${VELK_BUILD_JOBS:-6}"

rm -rf "$run/seeds"
"$bin/velk-fuzz-seeds" "$run/seeds"

# target:seed folders (comma-separated)
targets=(readers:xml roundtrip:xml hex_codec:hex service:service,xml markup:xml)
targets+=(init_readers:init,service,xml)

pids=()
for entry in "${targets[@]}"; do
  name=${entry%%:*}
  seed_dirs=()
  IFS=, read -r -a folders <<<"${entry#*:}"
  for f in "${folders[@]}"; do seed_dirs+=("$run/seeds/$f"); done
  mkdir -p "$run/corpus/$name" "$run/artifacts/$name"
  (
    cd "$run"  # fork mode writes its scratch files here
    exec "$bin/fuzz_$name" "$run/corpus/$name" "${seed_dirs[@]}" \
      -fork="$jobs" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=65536 -dict="$root/fuzz/calibration.dict" \
      -artifact_prefix="$run/artifacts/$name/" -print_final_stats=1
  ) >"$run/$name.log" 2>&1 &
  pids+=("$!")
done

status=0
for i in "${!targets[@]}"; do
  name=${targets[$i]%%:*}
  if ! wait "${pids[$i]}"; then
    echo "fuzz_$name FAILED: see $run/$name.log and $run/artifacts/$name/" >&2
    status=1
  fi
done

for entry in "${targets[@]}"; do
  name=${entry%%:*}
  # Fork mode reports "#EXECS: cov: C ft: F corp: ..." as it goes.
  last=$(grep -E '^#[0-9]+: cov: ' "$run/$name.log" | tail -n 1 || true)
  printf 'fuzz_%-10s %s\n' "$name" "${last:-no statistics (see $run/$name.log)}"
done
exit $status
