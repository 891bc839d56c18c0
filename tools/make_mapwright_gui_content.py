#!/usr/bin/env python3
"""Writes the world editor's tool-bar and menu icons under data/Data/Gui/Editor, white on clear
as the other editor icons (the menus tint them): the tile brush (ed_icon_tileplace), the eraser
(ed_icon_tileerase), the grabbing hand (ed_icon_tilegrab), the turn arrow (ed_icon_tilerotate),
the copy pipette (ed_icon_tilecopy), the paint roller (ed_icon_tileroller), the three brush sizes
(ed_icon_tilesmall, ed_icon_tilemedium, ed_icon_tilelarge), undo and redo arrows (ed_icon_undo,
ed_icon_redo), the share mark (ed_icon_share) and the exit door (ed_icon_exit).

    tools/make_mapwright_gui_content.py [data root, default data/Data]
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import make_editor_gui_content as editor  # noqa: E402
from pngwriter import write_png  # noqa: E402

near_line = editor.near_line


def ring(x, y, cx, cy, r, width):
    return abs(math.hypot(x - cx, y - cy) - r) <= width / 2.0


def tile_place(x, y):
    # A tile square with a plus beside it.
    square = 5 <= x <= 19 and 13 <= y <= 27 and not (8 <= x <= 16 and 16 <= y <= 24)
    plus = near_line(x, y, 24, 4, 24, 14, 3) or near_line(x, y, 19, 9, 29, 9, 3)
    return square or plus


def tile_erase(x, y):
    # A slanted eraser block over a base line.
    u, v = (x - y) / math.sqrt(2), (x + y) / math.sqrt(2)
    block = abs(u - 0) <= 6 and 14 <= v <= 34
    return block or (6 <= x <= 27 and 26 <= y <= 28)


def tile_grab(x, y):
    # An open hand: a palm and four fingers.
    palm = 9 <= x <= 23 and 15 <= y <= 26
    fingers = any(abs(x - fx) <= 1.5 and 6 <= y <= 16 for fx in (10.5, 14.5, 18.5, 22.5))
    thumb = near_line(x, y, 6, 14, 10, 21, 3)
    return palm or fingers or thumb


def tile_rotate(x, y):
    # Three quarters of a ring with an arrow head.
    angle = math.atan2(y - 16, x - 16)
    arc = ring(x, y, 16, 16, 9, 3) and not (angle < -math.pi / 2 and angle > -math.pi)
    head = near_line(x, y, 7, 16, 3, 11, 3) or near_line(x, y, 7, 16, 11, 11, 3)
    return arc or head


def tile_copy(x, y):
    # A pipette: a slanted tube with a bulb.
    return near_line(x, y, 8, 24, 20, 12, 3.5) or math.hypot(x - 23, y - 9) <= 4.5 or near_line(x, y, 5, 27, 8, 24, 2)


def tile_roller(x, y):
    # A paint roller: the roll, its arm and handle.
    roll = 6 <= x <= 24 and 5 <= y <= 11
    arm = near_line(x, y, 24, 8, 27, 8, 2) or near_line(x, y, 27, 8, 27, 16, 2) or near_line(x, y, 27, 16, 16, 18, 2)
    handle = 14 <= x <= 18 and 18 <= y <= 28
    return roll or arm or handle


def squares(n):
    def draw(x, y):
        size = 24 // n
        cx, cy = (x - 4) / size, (y - 4) / size
        if not (0 <= cx < n and 0 <= cy < n):
            return False
        fx, fy = (x - 4) % size, (y - 4) % size
        return 1 <= fx <= size - 2 and 1 <= fy <= size - 2
    return draw


def arrow(mirror):
    def draw(x, y):
        if mirror:
            x = 32 - x
        arc = ring(x, y, 17, 20, 9, 3) and y <= 20
        head = near_line(x, y, 8, 20, 4, 14, 3) or near_line(x, y, 8, 20, 13, 15, 3)
        return arc or head
    return draw


def share(x, y):
    dots = [(23, 8), (9, 16), (23, 24)]
    return (any(math.hypot(x - dx, y - dy) <= 3.5 for dx, dy in dots) or near_line(x, y, 9, 16, 23, 8, 2)
            or near_line(x, y, 9, 16, 23, 24, 2))


def exit_door(x, y):
    door = (8 <= x <= 20 and 5 <= y <= 27) and not (11 <= x <= 17 and 8 <= y <= 27)
    out = near_line(x, y, 16, 16, 28, 16, 3) or near_line(x, y, 28, 16, 24, 12, 3) or near_line(x, y, 28, 16, 24, 20, 3)
    return door or out


ICONS = {
    "ed_icon_tileplace": tile_place,
    "ed_icon_tileerase": tile_erase,
    "ed_icon_tilegrab": tile_grab,
    "ed_icon_tilerotate": tile_rotate,
    "ed_icon_tilecopy": tile_copy,
    "ed_icon_tileroller": tile_roller,
    "ed_icon_tilesmall": squares(1),
    "ed_icon_tilemedium": squares(2),
    "ed_icon_tilelarge": squares(4),
    "ed_icon_undo": arrow(False),
    "ed_icon_redo": arrow(True),
    "ed_icon_share": share,
    "ed_icon_exit": exit_door,
}


def main():
    data = sys.argv[1] if len(sys.argv) > 1 else os.path.join(editor.ROOT, "data", "Data")
    folder = os.path.join(data, "Gui", "Editor")
    os.makedirs(folder, exist_ok=True)
    for name, draw in ICONS.items():
        write_png(os.path.join(folder, name + ".png"), editor.ICON, editor.ICON, editor.icon(draw))
    print(f"world editor GUI content: {len(ICONS)} icons")


if __name__ == "__main__":
    main()
