#!/usr/bin/env bash
# Makes the README's pictures with the demonstration (offscreen): the main
# window with each of its four pages, the connect prompt of a secured
# network and the tray menu, written small (a palette of 64 colours) into
# tools/tamsoview_demo/pictures/ or the folder given.
#
#   tools/tamsoview_demo/readme_pictures.sh [folder] [build folder]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
folder=$(realpath -m "${1:-$here/pictures}")
build=${2:-$here/../../build/normal}
work=$(mktemp -d /tmp/readme-pictures-XXXXXX)
trap 'rm -rf "$work"' EXIT
env -u DISPLAY -u WAYLAND_DISPLAY "$build/bin/tamsoview-demo" --screenshot "$work/main.png" --pictures "$work/pictures"
mkdir -p "$folder"
/usr/bin/python3 - "$work/pictures" "$folder" <<'PY'
import os, sys
from PIL import Image
source, target = sys.argv[1], sys.argv[2]
for name in sorted(os.listdir(source)):
    image = Image.open(os.path.join(source, name)).convert("RGB")
    image.quantize(colors=64, method=Image.Quantize.MEDIANCUT).save(os.path.join(target, name), optimize=True)
    print("readme_pictures: %s" % os.path.join(target, name))
PY
