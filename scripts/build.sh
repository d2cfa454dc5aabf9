#!/usr/bin/env bash
# build.sh <build-dir> [cmake options...] [-- build options...]: configure
# (once) and build; what follows "--" goes to the build (e.g. --target X).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
configure=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do configure+=("$1"); shift; done
[ $# -gt 0 ] && shift
cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${configure[@]}" >/dev/null
cmake --build "$dir" --parallel "$(nproc)" "$@"
