# Judges the pictures of the confirmations with Pillow.
#   confirm_pictures.py <png> delete|disconnect <continued 0|1>
# The sentence is drawn (dark pixels in its first line); the line below the
# name holds text only when the name was too long for its line.
import sys
from PIL import Image

# (first line of the sentence, the line below the name) as boxes, in pixels
# of the client area.
BOXES = {
    "delete": ((47, 19, 235, 31), (47, 47, 235, 57)),
    "disconnect": ((55, 25, 277, 37), (55, 53, 277, 63)),
}


def dark(p):
    return p[0] + p[1] + p[2] < 3 * 110


def judge(path, kind, continued):
    image = Image.open(path).convert("RGB")
    sentence, below = BOXES[kind]
    faults = []
    if not any(dark(p) for p in image.crop(sentence).getdata()):
        faults.append("no sentence")
    if any(dark(p) for p in image.crop(below).getdata()) != continued:
        faults.append("the line below the name is %s" % ("empty" if continued else "written"))
    return faults


if __name__ == "__main__":
    faults = judge(sys.argv[1], sys.argv[2], sys.argv[3] == "1")
    for fault in faults:
        print(fault)
    sys.exit(1 if faults else 0)
