#!/usr/bin/env bash
# The whole test suite under Valgrind's memcheck.
#
#   scripts/valgrind.sh [ctest arguments...]
#
# Configures a debug build with g++ in build/valgrind whose tests run as
#   valgrind --leak-check=full --error-exitcode=1 <test> ...
# (Valgrind is the tests' launcher, through CMAKE_CROSSCOMPILING_EMULATOR),
# builds it, and runs every test: a leak or a memory error fails the test
# that caused it. Output from processes that a test forks is kept quiet.
# scripts/valgrind.supp excuses GoogleTest's byte dump of test parameters
# (their padding), nothing else.
# VELK_UNDER_VALGRIND=1 tells the tests, so that the ones that measure
# memory skip the bound that Valgrind's own memory would break.
#
# Takes about 2.5 minutes from scratch on 8 cores (JOBS, default 8), of
# which about 1.5 run the tests.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v valgrind >/dev/null; then
  echo "valgrind is missing: apt-get install valgrind" >&2
  exit 1
fi

build=build/valgrind
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  -DVELK_BUILD_TESTS=ON -DVELK_BUILD_TOOLS=ON \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=valgrind;--leak-check=full;--error-exitcode=1;--child-silent-after-fork=yes;--quiet;--suppressions=$PWD/scripts/valgrind.supp" \
  >/dev/null
cmake --build "$build" -j"${VELK_BUILD_JOBS:-6}"

# InitFailureTest makes allocations fail by replacing operator new, which
# Valgrind replaces with its own: it cannot run here (ASan runs it).
export VELK_UNDER_VALGRIND=1
ctest --test-dir "$build" -j"${JOBS:-8}" --output-on-failure \
  -E '^InitFailureTest\.' "$@"
