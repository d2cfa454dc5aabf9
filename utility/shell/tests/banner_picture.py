# Judges the main dialog's picture for its banner with Pillow.
#   banner_picture.py <dialog.png> <left> <top> <right> <bottom> <face>
# The banner (the given rectangle, right and bottom outside it) is a blue
# band with rounded ends on the colour its control leaves out (magenta):
# no magenta pixel may be seen anywhere, the banner's corner shows the
# face a window is erased with (<face>, RRGGBB in hexadecimal), and its
# right part, past the text, shows the band.
import sys
from PIL import Image

MAGENTA = (0xFF, 0x00, 0xFF)


def judge(path, left, top, right, bottom, face):
    faults = []
    image = Image.open(path).convert("RGB")
    if any(p == MAGENTA for p in image.getdata()):
        faults.append("the mask colour is shown")
    if image.getpixel((left, top)) != face:
        faults.append("the banner's corner is %s, not the face %s" % (image.getpixel((left, top)), face))
    r, g, b = image.getpixel((right - 30, (top + bottom) // 2))
    if (r, g, b) == face or not b > r:
        faults.append("the banner's middle is %s, not the blue band" % ((r, g, b),))
    return faults


if __name__ == "__main__":
    face = int(sys.argv[6], 16)
    faults = judge(sys.argv[1], *(int(a) for a in sys.argv[2:6]), (face >> 16, (face >> 8) & 0xFF, face & 0xFF))
    for fault in faults:
        print(fault)
    sys.exit(1 if faults else 0)
