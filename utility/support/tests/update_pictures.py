# Judges the pictures of the progress window and the help page's dialogs
# with Pillow.
#   update_pictures.py <png> <check>...
#     line:x1,y1,x2,y2             every pixel of the horizontal line from x1
#                                  to x2 - 1 at y1 is 0xAFAFAF
#     blue:l,t,r,b,yes|no          the box holds (or not) clearly blue pixels
#                                  (a progress bar's fill in its shades)
#     text:l,t,r,b                 the box holds pixels far from its own most
#                                  common colour (text drawn on a background)
import sys
from collections import Counter
from PIL import Image


def main():
    image = Image.open(sys.argv[1]).convert("RGB")
    faults = []
    for check in sys.argv[2:]:
        kind, values = check.split(":", 1)
        v = values.split(",")
        if kind == "line":
            x1, y1, x2, _ = (int(n) for n in v)
            bad = [x for x in range(x1, x2) if image.getpixel((x, y1)) != (0xAF, 0xAF, 0xAF)]
            if bad:
                faults.append("%s: %d pixels not the line colour, first at x %d" % (check, len(bad), bad[0]))
        elif kind == "blue":
            box = tuple(int(n) for n in v[:4])
            found = any(p[2] - p[0] > 40 and p[2] - p[1] > 40 for p in image.crop(box).getdata())
            if found != (v[4] == "yes"):
                faults.append("%s: blue %s" % (check, "found" if found else "missing"))
        elif kind == "text":
            pixels = list(image.crop(tuple(int(n) for n in v)).getdata())
            background = Counter(pixels).most_common(1)[0][0]
            if not any(sum(abs(a - b) for a, b in zip(p, background)) > 120 for p in pixels):
                faults.append("%s: no text" % check)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
