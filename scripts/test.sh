#!/usr/bin/env bash
# The whole test suite: installs what is missing, then configures, builds and
# tests the optimised build and the AddressSanitizer + UndefinedBehaviorSanitizer
# build, then the concurrency tests under ThreadSanitizer, then the aarch64
# cross build with its tests under qemu-aarch64 (velkcal's output compared
# byte for byte with the optimised host build's), then the packaging check for
# the host and for aarch64, then the device flavour against Debian's liblog
# and the device double for both, then every fuzz target for a minute. Stops
# at the first failure or sanitizer report.
#
# Each stage's whole output goes to build/logs/STAGE.log; the screen gets a
# line a stage (and the fuzzing's progress), then a table of the stages with
# their tests, failures, skips (with the reasons) and times. On a failure the
# end of that stage's log is shown, and the last line names the stage.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
logs=$top/build/logs
mkdir -p "$logs"
rm -f "$logs"/*.log

rows=()     # one table row a stage that ran
skips=()    # "stage: reason (n tests)" lines
notes=()    # what the tests said of this machine, once a stage
started=$SECONDS

# The tests, failures and skips of a CTest run, from its summary lines in the
# stage's log; the reasons of the skips from GoogleTest's output in the
# build's LastTest.log ("file:line: Skipped" and the reason on the next line).
ctest_counts() {
  local log=$1
  awk '
    /tests passed, [0-9]+ tests? failed out of [0-9]+/ {
      total += $NF
      for (i = 2; i <= NF; i++) if ($i == "failed") failed += $(i - 2)
    }
    /^The following tests did not run:/ { listing = 1; next }
    listing && /\(Skipped\)$/ { skipped++ ; next }
    listing && !/^\t/ { listing = 0 }
    END { printf "%d %d %d\n", total, failed, skipped }
  ' "$log"
}

skip_reasons() {
  local stage=$1 testlog=$2
  [ -f "$testlog" ] || return 0
  awk -v stage="$stage" '
    /: Skipped$/ { getline reason; if (reason == "") reason = "(no reason given)"; n[reason]++ }
    END { for (r in n) printf "%s: %s (%d %s)\n", stage, r, n[r], n[r] == 1 ? "test" : "tests" }
  ' "$testlog" | sort
}

table() {
  printf '\n%-22s %7s %8s %8s %8s\n' stage tests failed skipped time
  local r
  for r in "${rows[@]}"; do printf '%s\n' "$r"; done
  if [ ${#skips[@]} -gt 0 ]; then
    echo
    echo "skipped:"
    for r in "${skips[@]}"; do printf '  %s\n' "$r"; done
  fi
  if [ ${#notes[@]} -gt 0 ]; then
    echo
    echo "notes:"
    for r in "${notes[@]}"; do printf '  %s\n' "$r"; done
  fi
  printf '\ntotal time %d min %02d s; logs in %s\n' \
    $(((SECONDS - started) / 60)) $(((SECONDS - started) % 60)) "${logs#"$top"/}"
}

# stage NAME BUILD_DIR COMMAND...: runs COMMAND with its output in the log;
# BUILD_DIR ("-" for none) holds the CTest run whose counts the table shows.
# Lines of the form "progress: ..." reach the screen as they come.
stage() {
  local name=$1 build=$2
  shift 2
  local log=$logs/$name.log t0=$SECONDS status=0
  printf '%-22s ... ' "$name"
  if [ "$name" = fuzzing ]; then echo; fi
  set +e
  "$@" 2>&1 | tee "$log" | { grep --line-buffered '^progress: ' || true; } | sed -u 's/^progress: /    /'
  status=${PIPESTATUS[0]}
  set -e
  local secs=$((SECONDS - t0)) tests=- failed=- skipped=-
  if [ "$build" != - ] && grep -q 'tests passed, ' "$log"; then
    read -r tests failed skipped < <(ctest_counts "$log")
    local reason
    while IFS= read -r reason; do
      [ -n "$reason" ] && skips+=("$reason")
    done < <(skip_reasons "$name" "$build/Testing/Temporary/LastTest.log")
    # The browser tests run Chromium without its sandbox where it cannot
    # start, and say so.
    local note
    note=$(grep -m1 -h '^headless browser: ' "$build/Testing/Temporary/LastTest.log" 2>/dev/null || true)
    [ -n "$note" ] && notes+=("$name: $note")
  fi
  if [ "$name" = fuzzing ]; then printf '%-22s ... ' "$name"; fi
  if [ "$status" -eq 0 ]; then
    printf 'ok (%d s)\n' "$secs"
  else
    printf 'FAILED (%d s)\n' "$secs"
  fi
  rows+=("$(printf '%-22s %7s %8s %8s %6d s' "$name" "$tests" "$failed" "$skipped" "$secs")")
  if [ "$status" -ne 0 ]; then
    echo
    echo "--- the last 60 lines of ${log#"$top"/} ---"
    tail -n 60 "$log"
    table
    echo
    echo "FAILED: stage '$name' (exit status $status); its whole output is ${log#"$top"/}"
    exit 1
  fi
}

stage install-deps - scripts/install-deps.sh
# release first: the aarch64 tests compare velkcal with its velkcal.
for preset in release asan tsan aarch64; do
  stage "$preset" "build/$preset" cmake --workflow --preset "$preset"
done
for target in host aarch64; do
  args=()
  if [ "$target" != host ]; then
    args=(--target "$target")
  fi
  stage "packaging-$target" - scripts/package-test.sh "${args[@]}"
  stage "device-$target" - scripts/package-test.sh "${args[@]}" --device
done
stage fuzzing - fuzz/run.sh 60
table
echo
echo "All stages passed."
