#!/usr/bin/env bash
# Sets up, builds and runs the simulated machine described by the given
# machine description (the default one when none is given).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
# Only what the machine runs: the host, the driver module and the board
# images a description can name, not the tests.
"$top/scripts/build.sh" "$top/build/normal" -- --target tamsohost tamsonic64 tamso_eeprom_images
exec "$top/build/normal/bin/tamsohost" run "${1:-$top/machine/default.machine}"
