# Judges the pictures of the tray menu with Pillow.
#   tray_menu_pictures.py <main.png> <networks.png>
# The menus' rows are 20 pixels high below a 3-pixel frame. The main menu's
# second row is the connected network (secured, five bars). The network
# sub-menu's rows are, in order: secured with five bars, open with one,
# secured with two, open with five. A network's icon shows its bars in
# green (lit) and grey, and a secured network's a gold lock; no pixel of
# the mask colour (magenta) is left anywhere.
import sys
from PIL import Image

GREEN = (0x2E, 0x9E, 0x3C)
GOLD = (0xD8, 0xA8, 0x20)
MAGENTA = (0xFF, 0x00, 0xFF)
FRAME = 3
ROW = 20
ICON_AREA = 40  # the icon column lies within the row's first pixels


def row_box(index):
    top = FRAME + index * ROW
    return (0, top, ICON_AREA, top + ROW)


def lit_bars(image, box):
    # The most runs of green along one line of the icon area.
    best = 0
    for y in range(box[1], box[3]):
        runs, inside = 0, False
        for x in range(box[0], box[2]):
            green = image.getpixel((x, y)) == GREEN
            if green and not inside:
                runs += 1
            inside = green
        best = max(best, runs)
    return best


def has(image, box, colour):
    return any(p == colour for p in image.crop(box).getdata())


def judge(main_path, networks_path):
    faults = []
    main = Image.open(main_path).convert("RGB")
    networks = Image.open(networks_path).convert("RGB")
    for name, image in (("main", main), ("networks", networks)):
        if any(p == MAGENTA for p in image.getdata()):
            faults.append("%s: mask colour shown" % name)
    if lit_bars(main, row_box(1)) != 5 or not has(main, row_box(1), GOLD):
        faults.append("main: the connected network's icon is not five bars and a lock")
    if has(main, row_box(0), GREEN):
        faults.append("main: the header has an icon")
    for index, (bars, secured) in enumerate(((5, True), (1, False), (2, True), (5, False))):
        box = row_box(index)
        if lit_bars(networks, box) != bars:
            faults.append("networks row %d: %d bars, not %d" % (index, lit_bars(networks, box), bars))
        if has(networks, box, GOLD) != secured:
            faults.append("networks row %d: lock %s" % (index, "missing" if secured else "shown"))
    return faults


if __name__ == "__main__":
    faults = judge(sys.argv[1], sys.argv[2])
    for fault in faults:
        print(fault)
    sys.exit(1 if faults else 0)
