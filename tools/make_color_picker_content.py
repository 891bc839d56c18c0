#!/usr/bin/env python3
"""Writes the colour picker's textures under data/Data/Gui/Editor: the checkerboard that shows
through translucent colours (8-pixel squares, large enough that strips and swatches never stretch
it) and the pick button's icon (a dropper).

    tools/make_color_picker_content.py [data root, default data/Data]
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "gui_content"))

from pngwriter import canvas, write_png  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LIGHT = (204, 204, 204, 255)
DARK = (128, 128, 128, 255)
WHITE = (255, 255, 255, 255)


def checkerboard(width, height, square):
    return [[LIGHT if ((x // square) + (y // square)) % 2 == 0 else DARK for x in range(width)]
            for y in range(height)]


def dropper(size):
    pixels = canvas(size, size)
    for y in range(size):
        for x in range(size):
            px, py = x + 0.5, y + 0.5
            # A slanted stem from the lower left to a bulb at the upper right.
            t = max(0.0, min(1.0, ((px - 7) * 15 + (py - 25) * -15) / (2 * 15 * 15)))
            sx, sy = 7 + 15 * t - px, 25 - 15 * t - py
            stem = sx * sx + sy * sy <= 2.6 * 2.6
            bulb = (px - 23) ** 2 + (py - 9) ** 2 <= 5.0 * 5.0
            if stem or bulb:
                pixels[y][x] = WHITE
    return pixels


def main():
    data = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "data", "Data")
    folder = os.path.join(data, "Gui", "Editor")
    os.makedirs(folder, exist_ok=True)
    write_png(os.path.join(folder, "checkerboard.png"), 512, 128, checkerboard(512, 128, 8))
    write_png(os.path.join(folder, "ed_icon_pickcolour.png"), 32, 32, dropper(32))
    print("colour picker content: checkerboard, pick icon")


if __name__ == "__main__":
    main()
