#!/usr/bin/env bash
# Sets up, builds and runs Tamsoview on a machine with the brand card and
# three access points (open, WEP, WPA2): on the display when there is one,
# offscreen otherwise. It writes a picture of the main window to the file
# given (tamsoview.png when none is) and says where it is; closing Tamsoview
# or Ctrl-C stops the machine.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
# Only what the demonstration runs: Tamsoview, the host, the driver module,
# the libraries and the language modules, not the tests.
"$top/scripts/build.sh" "$top/build/normal" -- --target tamsoview-demo
exec "$top/build/normal/bin/tamsoview-demo" --screenshot "${1:-$PWD/tamsoview.png}"
