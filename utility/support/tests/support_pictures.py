# Judges the pictures of the connection test and the diagnostics dialog with Pillow.
#   support_pictures.py connection <png> <left,top,right,bottom,colour>...
#     each result field holds text of its colour (green 0,200,0; red 255,0,0;
#     grey 150,150,150) and none of the other two.
#   support_pictures.py diagnostics <png>
#     the headings' blue (COLORREF 0xFF0000) in their rectangles, the rule
#     lines of 0xAFAFAF: under each heading from past its text to the end,
#     and the four tool lines from x 30 to 663.
import sys
from PIL import Image

COLOURS = {"green": (0, 200, 0), "red": (255, 0, 0), "grey": (150, 150, 150)}
RULE = (0xAF, 0xAF, 0xAF)
BLUE = (0, 0, 255)


def has(image, box, colour):
    return any(p[:3] == colour for p in image.crop(box).getdata())


def connection(path, fields):
    image = Image.open(path).convert("RGB")
    faults = []
    for field in fields:
        l, t, r, b, colour = field.split(",")
        box = (int(l), int(t), int(r), int(b))
        for name, rgb in COLOURS.items():
            if has(image, box, rgb) != (name == colour):
                faults.append("%s: %s %s" % (field, name, "missing" if name == colour else "shown"))
    return faults


def diagnostics(path):
    image = Image.open(path).convert("RGB")
    faults = []
    if image.width < 665 or image.height < 500:
        return ["picture %dx%d smaller than the painted area" % image.size]
    for box, y, end in (((16, 13, 75, 40), 21, 325), ((329, 13, 500, 40), 21, 664),
                        ((16, 121, 75, 140), 129, 664), ((16, 304, 80, 330), 312, 664)):
        if not has(image, box, BLUE):
            faults.append("heading %s not blue" % (box,))
        # The line runs from past the heading text to just before its end.
        run = [image.getpixel((x, y)) == RULE for x in range(box[0], end)]
        if not run[-1] or sum(run) < (end - box[0]) // 3:
            faults.append("rule at y %d not drawn to x %d" % (y, end - 1))
    for y in (355, 407, 450, 498):
        if not all(image.getpixel((x, y)) == RULE for x in range(30, 664)):
            faults.append("tool line at y %d broken" % y)
    return faults


if __name__ == "__main__":
    kind, path = sys.argv[1], sys.argv[2]
    faults = connection(path, sys.argv[3:]) if kind == "connection" else diagnostics(path)
    for fault in faults:
        print(fault)
    sys.exit(1 if faults else 0)
