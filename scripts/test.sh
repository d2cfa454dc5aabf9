#!/usr/bin/env bash
# Sets up, builds and runs every test, in three stages:
#   normal      the package as it ships (-O2, no tests: the sanitizer stage
#               runs every one of them)
#   x86         the 32-bit build of the driver (tamsonic), the kernel
#               environment, the machine and the host, with their tests
#   sanitizers  everything with AddressSanitizer, UndefinedBehaviorSanitizer
#               and libFuzzer's coverage instrumentation, every test, and a
#               short libFuzzer run of every fuzz target (clang: it compiles
#               the suite in half the time g++ takes; one build serves the
#               tests and the fuzz targets)
# Each stage spends on code generation only what it needs (no debug
# information but line tables for the sanitizers' reports; the test
# programs' own sources at -O0), which keeps CI within a two-core machine.
#
# With TAMSO_PRUNE_BUILDS=1 (as CI runs it) each stage's build is removed
# once nothing later needs it, so that the three builds never share the disk:
# the normal build's objects after it is built (the 32-bit stage still runs
# its host), the normal and 32-bit builds after the 32-bit tests.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
jobs=${JOBS:-$(nproc)}
# Tests wait on each other's processes (hosts, judges, peers) part of the
# time: twice as many at once as there are jobs keeps the processors busy.
test_jobs=$((jobs * 2))
# No test waits on a fixed real-time bound; a test that hangs fails after
# this many seconds instead of holding the run.
test_timeout=1800
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$top/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen

# CPU seconds (user + system) of everything this script has waited for:
# `times` must run in this shell itself (a command substitution is a
# subshell, with times of its own), so it writes to a file.
times_file=$(mktemp)
trap 'rm -f "$times_file"' EXIT
cpu_seconds() {
  awk 'NR == 2 { s = 0; for (i = 1; i <= 2; i++) { split($i, t, /[ms]/); s += t[1] * 60 + t[2] } printf "%d", s }' "$times_file"
}
stage_start=$SECONDS
stage_cpu=0
stage_done() {
  local cpu
  times >"$times_file"
  cpu=$(cpu_seconds)
  echo "== $1: $((SECONDS - stage_start)) s, $((cpu - stage_cpu)) CPU s, $(df -h --output=avail "$top" | tail -1 | tr -d ' ') free"
  stage_start=$SECONDS
  stage_cpu=$cpu
}
prune() {
  [ "${TAMSO_PRUNE_BUILDS:-0}" = 1 ] || return 0
  echo "== prune: $*"
  "$@"
}

echo "== build: normal"
"$top/scripts/build.sh" -j "$jobs" "$top/build/normal" -DTAMSO_TESTS=OFF -DTAMSO_DEBUG_INFO=none
echo "== test: normal (the default machine comes up and runs with no violation)"
"$top/build/normal/bin/tamsohost" run "$top/machine/default.machine" --virtual --for 60
stage_done normal
prune find "$top/build/normal" -name '*.o' -delete

echo "== build: x86 (32-bit driver, kernel environment, machine and host)"
"$top/scripts/build.sh" -j "$jobs" "$top/build/x86" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-x86.cmake" \
  -DTAMSO_OTHER_WIDTH_HOST="$top/build/normal/bin/tamsohost" -DTAMSO_DEBUG_INFO=none -DTAMSO_TESTS_OPTIMIZED=OFF
echo "== test: x86"
ctest --test-dir "$top/build/x86" -L 'driver|machine|platform' --output-on-failure --timeout "$test_timeout" -j "$test_jobs"
stage_done x86
prune rm -rf "$top/build/normal" "$top/build/x86"

echo "== build: sanitizers and fuzzing (clang)"
"$top/scripts/build.sh" -j "$jobs" "$top/build/sanitize" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTAMSO_SANITIZE=ON -DTAMSO_FUZZ=ON -DTAMSO_BENCHMARKS=OFF -DTAMSO_DEBUG_INFO=lines -DTAMSO_TESTS_OPTIMIZED=OFF
echo "== test: sanitizers and fuzzing"
ctest --test-dir "$top/build/sanitize" --output-on-failure --timeout "$test_timeout" -j "$test_jobs"
stage_done sanitizers
