# Judges the pictures of the status and options pages with Pillow.
#   page_pictures.py status <png> <row-top> <row-height> <col0-left> <col0-right> <col4-left> <col4-right>
#   page_pictures.py options <png>
# Status page: rows 0 and 1 are secured, row 2 open; row 1 is connected.
# No pixel of the signal pictures' mask colour (magenta) is left; the lock's
# gold is in the security cell of the secured rows only; the connected
# mark's green is in column 0 of the connected row only.
# Options page: the three rule lines of 0xAFAFAF at y 50, 170 and 295 from
# x 25 to 659.
import sys
from PIL import Image

GOLD = (0xD8, 0xA8, 0x20)
GREEN = (0x2E, 0x9E, 0x3C)
RULE = (0xAF, 0xAF, 0xAF)


def has(image, box, colour):
    region = image.crop(box)
    return any(p[:3] == colour for p in region.getdata())


def status(path, top, height, c0l, c0r, c4l, c4r):
    image = Image.open(path).convert("RGB")
    faults = []
    if any(p == (0xFF, 0x00, 0xFF) for p in image.getdata()):
        faults.append("magenta mask colour shown")
    for row, secured, connected in ((0, True, False), (1, True, True), (2, False, False)):
        y0, y1 = top + row * height, top + (row + 1) * height
        if has(image, (c4l, y0, c4r, y1), GOLD) != secured:
            faults.append("row %d: lock %s" % (row, "missing" if secured else "shown"))
        if has(image, (c0l, y0, c0r, y1), GREEN) != connected:
            faults.append("row %d: connected mark %s" % (row, "missing" if connected else "shown"))
    return faults


def options(path):
    image = Image.open(path).convert("RGB")
    faults = []
    for y in (50, 170, 295):
        line = [image.getpixel((x, y)) for x in range(25, 660)]
        if any(p != RULE for p in line):
            faults.append("rule at y %d incomplete" % y)
        if image.getpixel((24, y)) == RULE or image.getpixel((660, y)) == RULE:
            faults.append("rule at y %d too long" % y)
    return faults


if __name__ == "__main__":
    kind = sys.argv[1]
    if kind == "status":
        faults = status(sys.argv[2], *map(int, sys.argv[3:9]))
    else:
        faults = options(sys.argv[2])
    for fault in faults:
        print(fault)
    sys.exit(1 if faults else 0)
