#!/usr/bin/env python3
"""Writes the pictures of the tile editor's asset library and tile browser under data/Data/Gui:
the kind icons, the search and workshop marks and the picture of a tile without one (Gui/Editor).
The icons of the shipped assets and harvestables (Gui/AssetIcons, Gui/HarvestableIcons) are drawn
from their models by the content tool (`Kilnworks --asset`, `--harvestable`).

    tools/make_plotsmith_library_content.py [data root, default data/Data]
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "gui_content"))

from pngwriter import canvas, write_png  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ICON = 32
PICTURE = 64
WHITE = (255, 255, 255, 255)


def near_line(x, y, x0, y0, x1, y1, width):
    dx, dy = x1 - x0, y1 - y0
    t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / float(dx * dx + dy * dy)))
    px, py = x0 + t * dx - x, y0 + t * dy - y
    return px * px + py * py <= width * width / 4.0


def disc(x, y, cx, cy, r):
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(x, y, cx, cy, r, w):
    d = math.hypot(x - cx, y - cy)
    return r - w / 2.0 <= d <= r + w / 2.0


KIND_ICONS = {
    "ed_icon_asset": lambda x, y: disc(x, y, 16, 19, 10) and y < 26,
    "ed_icon_harvestable": lambda x, y: near_line(x, y, 16, 28, 16, 14, 4) or disc(x, y, 16, 11, 8),
    "ed_icon_kinematic": lambda x, y: ring(x, y, 16, 16, 10, 4) or disc(x, y, 16, 16, 3),
    "ed_icon_decal": lambda x, y: 6 <= x <= 26 and 6 <= y <= 26 and (x + y) % 8 < 4,
    "ed_icon_shape": lambda x, y: (7 <= x <= 25 and 7 <= y <= 25) and not (11 <= x <= 21 and 11 <= y <= 21),
    "ed_icon_node": lambda x, y: disc(x, y, 9, 23, 4) or disc(x, y, 23, 9, 4) or near_line(x, y, 9, 23, 23, 9, 2),
    "ed_icon_blueprint": lambda x, y: 6 <= x <= 26 and 6 <= y <= 26 and (x % 6 == 0 or y % 6 == 0),
    "ed_icon_prefab": lambda x, y: (5 <= x <= 17 and 5 <= y <= 17) or (15 <= x <= 27 and 15 <= y <= 27),
    "ed_icon_asset_prefab": lambda x, y: (5 <= x <= 17 and 5 <= y <= 17) or disc(x, y, 21, 21, 7),
    "ed_icon_voxelmesh": lambda x, y: 6 <= x <= 26 and 6 <= y <= 26 and (x // 5 + y // 5) % 2 == 0,
    "ed_icon_search": lambda x, y: ring(x, y, 13, 13, 8, 3) or near_line(x, y, 19, 19, 27, 27, 4),
    "ed_icon_workshop": lambda x, y: ring(x, y, 16, 16, 11, 3) or near_line(x, y, 16, 9, 16, 23, 3)
    or near_line(x, y, 9, 16, 23, 16, 3),
}


def icon(draw):
    pixels = canvas(ICON, ICON)
    for y in range(ICON):
        for x in range(ICON):
            if draw(x + 0.5, y + 0.5):
                pixels[y][x] = WHITE
    return pixels


def error_tile():
    pixels = canvas(PICTURE, PICTURE, (70, 70, 74, 255))
    for y in range(PICTURE):
        for x in range(PICTURE):
            if near_line(x + 0.5, y + 0.5, 16, 16, 48, 48, 6) or near_line(x + 0.5, y + 0.5, 48, 16, 16, 48, 6):
                pixels[y][x] = (220, 60, 60, 255)
    return pixels


def main():
    data = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "data", "Data")
    gui = os.path.join(data, "Gui")
    editor = os.path.join(gui, "Editor")
    os.makedirs(editor, exist_ok=True)
    for name, draw in KIND_ICONS.items():
        write_png(os.path.join(editor, name + ".png"), ICON, ICON, icon(draw))
    write_png(os.path.join(editor, "ed_error_tile.png"), PICTURE, PICTURE, error_tile())

    print(f"tile editor library content: {len(KIND_ICONS) + 1} editor icons")


if __name__ == "__main__":
    main()
