#!/usr/bin/env python3
"""Writes the particle editor's icons under data/Data/Gui/Editor, drawn as the other editor
icons are: the open-section arrow (ed_icon_arrowup.png), the back arrow of the file bar
(ed_icon_arrowleft.png), the emitter list's shown and hidden eyes (ed_icon_show.png,
ed_icon_hide.png) and the gizmo buttons of the vector rows (ed_icon_translate.png: a cross of
arrows; ed_icon_rotate.png: a turning arrow).

    tools/make_sparkbench_gui_content.py [data root, default data/Data]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import make_editor_gui_content as editor  # noqa: E402
from pngwriter import write_png  # noqa: E402


def arrow_up(x, y):
    return 12 <= y <= 22 and abs(x - 16) <= (y - 12) * 0.9


def arrow_left(x, y):
    return 10 <= x <= 20 and abs(y - 16) <= (x - 10) * 0.9


def eye_outline(x, y):
    # An almond: two arcs meeting at the corners of the eye.
    dx, dy = (x - 16) / 13.0, (y - 16) / 8.0
    return dx * dx + dy * dy <= 1.0


def show(x, y):
    iris = (x - 16) ** 2 + (y - 16) ** 2
    return eye_outline(x, y) and not (16 <= iris <= 30)


def hide(x, y):
    return (eye_outline(x, y) and (y - 16) > 1.5) or editor.near_line(x, y, 6, 26, 26, 6, 2.5)


def translate(x, y):
    dx, dy = abs(x - 16), abs(y - 16)
    shaft = (dx <= 1.5 and dy <= 10) or (dy <= 1.5 and dx <= 10)
    # An arrow head at each of the four ends.
    heads = (8 <= max(dx, dy) <= 13) and min(dx, dy) <= (13 - max(dx, dy)) * 0.9
    return shaft or heads


def rotate(x, y):
    dx, dy = x - 16, y - 16
    r = (dx * dx + dy * dy) ** 0.5
    ring = 7.5 <= r <= 10.5 and not (dx > 0 and dy < 0 and dx > -dy * 0.3)
    # The head at the ring's open end, pointing clockwise.
    head = 3 <= y <= 12 and abs(x - 22) <= (12 - y) * 0.6 and x <= 27
    return ring or head


ICONS = {
    "ed_icon_arrowup": arrow_up,
    "ed_icon_arrowleft": arrow_left,
    "ed_icon_show": show,
    "ed_icon_hide": hide,
    "ed_icon_translate": translate,
    "ed_icon_rotate": rotate,
}


def main():
    data = sys.argv[1] if len(sys.argv) > 1 else os.path.join(editor.ROOT, "data", "Data")
    folder = os.path.join(data, "Gui", "Editor")
    os.makedirs(folder, exist_ok=True)
    for name, draw in ICONS.items():
        write_png(os.path.join(folder, name + ".png"), editor.ICON, editor.ICON, editor.icon(draw))
    print(f"particle editor GUI content: {len(ICONS)} icons")


if __name__ == "__main__":
    main()
