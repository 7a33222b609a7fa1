#!/usr/bin/env bash
# Builds the "fuzz" preset (clang, libFuzzer, ASan + UBSan), writes the seed
# corpora and runs every fuzz target for SECONDS seconds, all targets at the
# same time, each in libFuzzer's fork mode with JOBS worker processes.
#
#   fuzz/run.sh [SECONDS [JOBS]]      (defaults: 60 seconds, 1 job; CI: 60)
#
# Besides, in the same SECONDS, the run for slow inputs: the readers' and the
# service's targets on inputs of up to 4 MiB, seeded with long texts of
# repeated markup fragments (<target>-slow in what follows), where an input
# that takes more than 5 s fails. Every target but hex_codec and init_readers
# fails an input that makes a read allocate beyond its budget
# (fuzz/allocation_budget.h).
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

# run:target:seed folders (comma-separated); a run's options are below.
targets=(
  fast:readers:xml
  fast:roundtrip:xml
  fast:hex_codec:hex
  fast:service:service,xml
  fast:markup:xml
  fast:edits:xml
  fast:init_readers:init,service,xml
  slow:readers:long,xml
  slow:service:long,service
)
# Fork mode passes over timeouts and running out of memory unless told not to.
common=(-fork="$jobs" -max_total_time="$seconds" -ignore_timeouts=0
  -ignore_ooms=0 -dict="$root/fuzz/calibration.dict" -print_final_stats=1)
fast=(-max_len=65536 -timeout=10 -rss_limit_mb=2048)
# Inputs of up to 4 MiB, each within 5 s, the time a well-behaved read of
# such a file takes here many times over (one of 1 MiB takes about 0.5 s).
# A read may allocate 64 times its input plus one read's payloads (48 MiB,
# kMaxReadPayloadBytes in xmldb/load_bounds.h) and 16 MiB (the budget), and
# the service holds two reads: 640 MiB at 4 MiB, with ASan's quarantine
# (256 MiB) and the corpus below 1 GiB. No single allocation may take what
# all the payloads of a read may take.
slow=(-max_len=4194304 -timeout=5 -rss_limit_mb=1024 -malloc_limit_mb=48
  -len_control=0)

# Fork mode keeps an input that fails while it reads the seeds, but goes on:
# every artifact newer than this stamp fails the script.
touch "$run/started"
pids=()
labels=()
for entry in "${targets[@]}"; do
  IFS=: read -r mode name folders <<<"$entry"
  label=$name
  options=("${fast[@]}")
  if [ "$mode" = slow ]; then
    label=$name-slow
    options=("${slow[@]}")
  fi
  seed_dirs=()
  IFS=, read -r -a dirs <<<"$folders"
  for f in "${dirs[@]}"; do seed_dirs+=("$run/seeds/$f"); done
  mkdir -p "$run/corpus/$label" "$run/artifacts/$label"
  (
    cd "$run"  # fork mode writes its scratch files here
    exec "$bin/fuzz_$name" "$run/corpus/$label" "${seed_dirs[@]}" \
      "${common[@]}" "${options[@]}" \
      -artifact_prefix="$run/artifacts/$label/"
  ) >"$run/$label.log" 2>&1 &
  pids+=("$!")
  labels+=("$label")
done

# How far it is, every ten seconds: the time and the inputs run so far by
# all targets (fork mode's "#EXECS: cov: ..." lines). The test command shows these
# lines as they come.
start=$SECONDS
while :; do
  running=0
  for pid in "${pids[@]}"; do
    if kill -0 "$pid" 2>/dev/null; then running=$((running + 1)); fi
  done
  [ "$running" -eq 0 ] && break
  sleep 10
  execs=0
  for label in "${labels[@]}"; do
    n=$(grep -oE '^#[0-9]+' "$run/$label.log" 2>/dev/null | tail -n 1 || true)
    n=${n#\#}
    execs=$((execs + ${n:-0}))
  done
  elapsed=$((SECONDS - start))
  [ "$elapsed" -gt "$seconds" ] && elapsed=$seconds
  echo "progress: fuzzing ${elapsed} s of ${seconds} s, ${running} of ${#labels[@]} targets running, ${execs} inputs run"
done

status=0
for i in "${!labels[@]}"; do
  label=${labels[$i]}
  failed=0
  wait "${pids[$i]}" || failed=1
  found=$(find "$run/artifacts/$label" -type f -newer "$run/started")
  if [ "$failed" -eq 1 ] || [ -n "$found" ]; then
    echo "fuzz_$label FAILED: see $run/$label.log and $run/artifacts/$label/" >&2
    [ -z "$found" ] || printf '  %s\n' $found >&2
    status=1
  fi
done

for label in "${labels[@]}"; do
  # Fork mode reports "#EXECS: cov: C ft: F corp: ..." as it goes.
  last=$(grep -E '^#[0-9]+: cov: ' "$run/$label.log" | tail -n 1 || true)
  printf 'fuzz_%-13s %s\n' "$label" "${last:-no statistics (see $run/$label.log)}"
done
exit $status
