#!/usr/bin/env bash
# Sets up, builds and runs the simulated machine described by the given
# machine description (the default one when none is given).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh" "$top/build/normal"
exec "$top/build/normal/bin/tamsohost" run "${1:-$top/machine/default.machine}"
