#!/usr/bin/env python3
"""The picture of "no garment" in the customisation window: a grey ring crossed by a bar, 96 x 96.

    empty_garment_icon.py <output .png>
"""
import math
import sys

from pngwriter import canvas, write_png

SIZE = 96


def main():
    pixels = canvas(SIZE, SIZE)
    centre, outer, inner = SIZE / 2, 30.0, 24.0
    grey = (205, 210, 218)
    for y in range(SIZE):
        for x in range(SIZE):
            dx, dy = x + 0.5 - centre, y + 0.5 - centre
            r = math.hypot(dx, dy)
            # The bar runs from the top right to the bottom left, inside the ring.
            bar = abs(dx + dy) / math.sqrt(2) < 3.5 and r < inner
            ring = inner <= r <= outer
            if ring or bar:
                edge = min(1.0, outer + 0.5 - r) if ring else 1.0
                pixels[y][x] = grey + (int(255 * max(0.0, edge)),)
    write_png(sys.argv[1], SIZE, SIZE, pixels)


if __name__ == "__main__":
    main()
