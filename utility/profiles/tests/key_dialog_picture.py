# Judges a picture of a dialog with a key typed, with Pillow.
#   key_dialog_picture.py <png> <key-left> <key-top> <key-right> <key-bottom> [<characters>]
# The key field shows the key masked: its dark marks are <characters>
# (10 by default) separate marks of one and the same shape, where the key's
# own characters would give shapes of their own; and the dialog is drawn
# (dark text pixels to the left of the key field, its labels). The text
# cursor of a focused field is not a mark.
import sys
from PIL import Image


def dark(p):
    return p[0] + p[1] + p[2] < 3 * 110


def marks(image, box):
    left, top, right, bottom = box
    columns = [[dark(image.getpixel((x, y))) for y in range(top, bottom)] for x in range(left, right)]
    found, current = [], []
    for column in columns:
        if any(column):
            current.append(tuple(column))
        elif current:
            found.append(tuple(current))
            current = []
    if current:
        found.append(tuple(current))
    return found


def judge(path, box, characters):
    image = Image.open(path).convert("RGB")
    faults = []
    # Two pixels in from the frame of the edit.
    inner = (box[0] + 2, box[1] + 2, box[2] - 2, box[3] - 2)
    found = marks(image, inner)
    # The focused field may show its text cursor after the marks, or not,
    # as its blink goes: a last mark one pixel wide is that cursor.
    if found and len(found[-1]) == 1:
        found.pop()
    if len(found) != characters:
        faults.append("%d marks in the key field, %d characters typed" % (len(found), characters))
    elif len(set(found)) != 1:
        faults.append("the key field's marks differ: the key is shown")
    left = (0, box[1], max(1, box[0] - 4), box[3])
    if not any(dark(p) for p in image.crop(left).getdata()):
        faults.append("no label beside the key field")
    return faults


if __name__ == "__main__":
    box = tuple(map(int, sys.argv[2:6]))
    characters = int(sys.argv[6]) if len(sys.argv) > 6 else 10
    faults = judge(sys.argv[1], box, characters)
    for fault in faults:
        print(fault)
    sys.exit(1 if faults else 0)
