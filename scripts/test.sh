#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build, then the 32-bit
# build of the driver (tamsonic), the kernel environment, the machine and the
# host with their tests, then the build with AddressSanitizer and
# UndefinedBehaviorSanitizer, then a short libFuzzer run of every fuzz target
# in the clang fuzzing build.
#
# With TAMSO_PRUNE_BUILDS=1 (as CI runs it) each stage's build is removed
# once nothing later needs it, so that the four builds never share the disk:
# the normal build's objects after its tests (the 32-bit stage still runs
# its host), the normal and 32-bit builds after the 32-bit tests, the
# sanitizer build after its tests.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
jobs=${JOBS:-$(nproc)}
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$top/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen

stage_start=$SECONDS
stage_done() {
  echo "== $1: $((SECONDS - stage_start)) s, $(df -h --output=avail "$top" | tail -1 | tr -d ' ') free"
  stage_start=$SECONDS
}
prune() {
  [ "${TAMSO_PRUNE_BUILDS:-0}" = 1 ] || return 0
  echo "== prune: $*"
  "$@"
}

echo "== build: normal"
"$top/scripts/build.sh" -j "$jobs" "$top/build/normal"
echo "== test: normal"
ctest --test-dir "$top/build/normal" --output-on-failure -j "$jobs"
stage_done normal
prune find "$top/build/normal" -name '*.o' -delete

echo "== build: x86 (32-bit driver, kernel environment, machine and host)"
"$top/scripts/build.sh" -j "$jobs" "$top/build/x86" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-x86.cmake" \
  -DTAMSO_OTHER_WIDTH_HOST="$top/build/normal/bin/tamsohost"
echo "== test: x86"
ctest --test-dir "$top/build/x86" -L 'driver|machine|platform' --output-on-failure -j "$jobs"
stage_done x86
prune rm -rf "$top/build/normal" "$top/build/x86"

echo "== build: sanitizers"
"$top/scripts/build.sh" -j "$jobs" "$top/build/sanitize" -DTAMSO_SANITIZE=ON -DTAMSO_BENCHMARKS=OFF
echo "== test: sanitizers"
ctest --test-dir "$top/build/sanitize" --output-on-failure -j "$jobs"
stage_done sanitizers
prune rm -rf "$top/build/sanitize"

echo "== build: fuzzing (clang, libFuzzer)"
"$top/scripts/build.sh" -j "$jobs" "$top/build/fuzz" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTAMSO_FUZZ=ON -DTAMSO_BENCHMARKS=OFF -- --target tamso_fuzzers
echo "== test: fuzzing"
ctest --test-dir "$top/build/fuzz" -L fuzzer --output-on-failure -j "$jobs"
stage_done fuzzing
