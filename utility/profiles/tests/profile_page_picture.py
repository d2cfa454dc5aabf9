# Judges the picture of the profile list with Pillow.
#   profile_page_picture.py <png> <row-top> <row-height> <mark-left> <mark-right> <name-left> <name-right> <rows> <connected-row>
# No pixel of the row pictures' mask colour (magenta) is left; the connected
# mark's green is in the mark column of the connected row only; every row
# has its name drawn (dark text pixels in the name column) and the row below
# the last has none.
import sys
from PIL import Image

GREEN = (0x2E, 0x9E, 0x3C)


def region(image, box):
    return list(image.crop(box).getdata())


def dark(p):
    return p[0] + p[1] + p[2] < 3 * 100


def judge(path, top, height, ml, mr, nl, nr, rows, connected):
    image = Image.open(path).convert("RGB")
    faults = []
    if any(p == (0xFF, 0x00, 0xFF) for p in image.getdata()):
        faults.append("magenta mask colour shown")
    for row in range(rows + 1):
        y0, y1 = top + row * height, top + (row + 1) * height
        has_mark = any(p == GREEN for p in region(image, (ml, y0, mr, y1)))
        if has_mark != (row == connected):
            faults.append("row %d: connected mark %s" % (row, "shown" if has_mark else "missing"))
        has_name = any(dark(p) for p in region(image, (nl, y0 + 1, nr, y1 - 1)))
        if has_name != (row < rows):
            faults.append("row %d: name %s" % (row, "drawn" if has_name else "missing"))
    return faults


if __name__ == "__main__":
    faults = judge(sys.argv[1], *map(int, sys.argv[2:10]))
    for fault in faults:
        print(fault)
    sys.exit(1 if faults else 0)
