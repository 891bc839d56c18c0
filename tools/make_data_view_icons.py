#!/usr/bin/env python3
"""Writes the data view's node and file-path icons into data/Data/Gui/Editor: white shapes on
transparent ground, tinted in code like the row's name.

    tools/make_data_view_icons.py [data root, default data/Data]
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "gui_content"))

from pngwriter import canvas, write_png  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ICON = 32
WHITE = (255, 255, 255, 255)


def icon(draw):
    pixels = canvas(ICON, ICON)
    for y in range(ICON):
        for x in range(ICON):
            if draw(x + 0.5, y + 0.5):
                pixels[y][x] = WHITE
    return pixels


def ring(x, y, cx, cy, outer, inner):
    d = (x - cx) ** 2 + (y - cy) ** 2
    return inner * inner <= d <= outer * outer


def frame(x, y, x0, y0, x1, y1, width):
    inside = x0 <= x <= x1 and y0 <= y <= y1
    core = x0 + width <= x <= x1 - width and y0 + width <= y <= y1 - width
    return inside and not core


def brackets(x, y):
    # [ ] with three element bars between them.
    left = (6 <= x <= 9 and 5 <= y <= 27) or (6 <= x <= 12 and (5 <= y <= 8 or 24 <= y <= 27))
    right = (23 <= x <= 26 and 5 <= y <= 27) or (20 <= x <= 26 and (5 <= y <= 8 or 24 <= y <= 27))
    bars = 13 <= x <= 19 and any(abs(y - c) <= 1.5 for c in (11, 16, 21))
    return left or right or bars


def page(x, y):
    # A sheet with its top right corner folded over.
    outline = frame(x, y, 7, 4, 25, 28, 2.5) and not (x > 18 and y < 11 and x - 18 > y - 4)
    fold = abs((x - 18) - (y - 4)) <= 1.5 and 18 <= x <= 25 and 4 <= y <= 11
    crease = (17 <= x <= 19.5 and 4 <= y <= 12) or (17 <= x <= 25 and 10 <= y <= 12.5)
    return outline or fold or crease


def cube(x, y):
    # A box seen from above a corner: a hexagon outline with the three inner edges.
    cx, cy = 16, 16
    dx, dy = abs(x - cx), abs(y - cy)
    hexagon = dx <= 11 and dy <= 12 - dx * 0.5
    core = dx <= 8.5 and dy <= 9.5 - dx * 0.5
    inner = (abs(x - cx) <= 1.2 and cy <= y <= cy + 10) or (
        dx <= 9 and abs((y - cy) + dx * 0.55) <= 1.2 and y <= cy)
    return (hexagon and not core) or inner


ICONS = {
    "ed_icon_object": lambda x, y: frame(x, y, 5, 5, 27, 27, 3) or (11 <= x <= 21 and 14 <= y <= 18),
    "ed_icon_array": brackets,
    "ed_icon_colorid": lambda x, y: ring(x, y, 16, 16, 11, 7) or ring(x, y, 16, 16, 3.5, 0),
    "ed_icon_newfile": page,
    "ed_icon_rendable": cube,
}


def main():
    data = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "data", "Data")
    folder = os.path.join(data, "Gui", "Editor")
    os.makedirs(folder, exist_ok=True)
    for name, draw in ICONS.items():
        write_png(os.path.join(folder, name + ".png"), ICON, ICON, icon(draw))
    print(f"data view icons: {len(ICONS)}")


if __name__ == "__main__":
    main()
