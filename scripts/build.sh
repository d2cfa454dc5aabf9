#!/usr/bin/env bash
# build.sh [-j <jobs>] <build-dir> [cmake options...] [-- build options...]:
# configure (once) and build with <jobs> parallel jobs (JOBS from the
# environment, else one per processor); what follows "--" goes to the
# build (e.g. --target X).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}
if [ "${1:-}" = "-j" ]; then jobs=$2; shift 2; fi
case "$jobs" in
  ''|*[!0-9]*|0) echo "build.sh: the job count must be a positive number, not '$jobs'" >&2; exit 2 ;;
esac
[ $# -gt 0 ] || { echo "usage: build.sh [-j <jobs>] <build-dir> [cmake options...] [-- build options...]" >&2; exit 2; }
dir=$1; shift
configure=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do configure+=("$1"); shift; done
[ $# -gt 0 ] && shift
cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${configure[@]}" >/dev/null
cmake --build "$dir" --parallel "$jobs" "$@"
