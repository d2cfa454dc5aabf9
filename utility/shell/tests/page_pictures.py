# Judges the pictures of the status and options pages with Pillow.
#   page_pictures.py status <png> <row-top> <row-height> <col0-left> <col0-right> <col4-left> <col4-right>
#   page_pictures.py options <png>
# Status page: rows 0 and 1 are secured, row 2 open; row 1 is connected.
# No pixel of the signal pictures' mask colour (magenta) is left; the lock's
# gold is in the security cell of the secured rows only; the connected
# mark's green is in column 0 of the connected row only. The header shows
# the antenna (dark grey) over column 0 and the lock over column 4.
#   page_pictures.py connection <png> <bars> <secured 0/1> <signal box> <lock box> <antenna box>
# Status page's current connection (boxes as left top right bottom): the
# signal picture shows <bars> lit bars (red for one, else green), the green
# lock shows only when secured, the antenna radiates (blue) when bars > 0;
# the connection area is white inside its 0xC0C0C0 frame at (23,36)-(556,158).
# Options page: the three rule lines of 0xAFAFAF at y 50, 170 and 295 from
# x 25 to 659.
import sys
from PIL import Image

GOLD = (0xD8, 0xA8, 0x20)
GREEN = (0x2E, 0x9E, 0x3C)
RULE = (0xAF, 0xAF, 0xAF)
ANTENNA_DARK = (0x30, 0x30, 0x30)


def has(image, box, colour):
    region = image.crop(box)
    return any(p[:3] == colour for p in region.getdata())


def status(path, top, height, c0l, c0r, c4l, c4r):
    image = Image.open(path).convert("RGB")
    faults = []
    # The header above the rows: the antenna over column 0, the lock over
    # column 4, and no picture over the columns between them.
    header = top - 2
    if not has(image, (c0l, 0, c0r, header), ANTENNA_DARK):
        faults.append("header 0: no antenna")
    if not has(image, (c4l, 0, c4r, header), GOLD):
        faults.append("header 4: no lock")
    if has(image, (c0r + 4, 0, c4l - 4, header), GOLD):
        faults.append("a lock over another column's header")
    if any(p == (0xFF, 0x00, 0xFF) for p in image.getdata()):
        faults.append("magenta mask colour shown")
    for row, secured, connected in ((0, True, False), (1, True, True), (2, False, False)):
        y0, y1 = top + row * height, top + (row + 1) * height
        if has(image, (c4l, y0, c4r, y1), GOLD) != secured:
            faults.append("row %d: lock %s" % (row, "missing" if secured else "shown"))
        if has(image, (c0l, y0, c0r, y1), GREEN) != connected:
            faults.append("row %d: connected mark %s" % (row, "missing" if connected else "shown"))
    return faults


LIT_GREEN = (0x2E, 0x9E, 0x3C)
LIT_RED = (0xD0, 0x20, 0x20)
LOCK_GREEN = (0x20, 0x90, 0x40)
ANTENNA_BLUE = (0x1F, 0x4E, 0x8C)


def lit_bars(image, box, colour):
    # Bars are runs of columns holding the lit colour.
    left, top, right, bottom = box
    runs, inside = 0, False
    for x in range(left, right):
        lit = any(image.getpixel((x, y))[:3] == colour for y in range(top, bottom))
        if lit and not inside:
            runs += 1
        inside = lit
    return runs


def connection(path, bars, secured, signal, lock, antenna):
    image = Image.open(path).convert("RGB")
    faults = []
    colour = LIT_RED if bars == 1 else LIT_GREEN
    if bars and lit_bars(image, signal, colour) != bars:
        faults.append("signal: %d bars lit, not %d" % (lit_bars(image, signal, colour), bars))
    if has(image, lock, LOCK_GREEN) != bool(secured):
        faults.append("lock %s" % ("missing" if secured else "shown"))
    if has(image, antenna, ANTENNA_BLUE) != (bars > 0):
        faults.append("antenna %s" % ("not radiating" if bars else "radiating"))
    # The frame's grey within the rounding of the drawing layer.
    frame = lambda p: all(abs(v - 0xC0) <= 3 for v in image.getpixel(p))
    if not (frame((23, 100)) and frame((555, 100)) and frame((300, 36))):
        faults.append("connection area frame missing")
    if image.getpixel((30, 150)) != (0xFF, 0xFF, 0xFF):
        faults.append("connection area not white")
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
    elif kind == "connection":
        n = list(map(int, sys.argv[3:]))
        faults = connection(sys.argv[2], n[0], n[1], n[2:6], n[6:10], n[10:14])
    else:
        faults = options(sys.argv[2])
    for fault in faults:
        print(fault)
    sys.exit(1 if faults else 0)
