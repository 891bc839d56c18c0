#!/usr/bin/env python3
"""Writes the liquids' textures into data/Survival/Lighting/Textures/, as uncompressed 32-bit TGA:
per liquid (water, chemicals, oil) a 256 x 4 fog colour map (the width colour ramps are read at), the
colour seen through the liquid from just under its surface (left) to deep inside it (right), and a
64 x 64 tileable caustics pattern in grey (a sum of sine waves whose bright crests cross).

Run from the repository root (or pass it): tools/make_liquid_textures.py [root]
"""
import math
import os
import struct
import sys

FOG_WIDTH, FOG_HEIGHT = 256, 4
CAUSTICS_SIZE = 64

# name: (fog near the surface, fog deep inside) as R, G, B; caustics wave count and phase.
LIQUIDS = {
    "water": ((120, 190, 210), (10, 40, 70), 3, 0.0),
    "chemical": ((170, 220, 90), (30, 70, 10), 4, 1.3),
    "oil": ((90, 70, 40), (10, 8, 5), 2, 2.1),
}


def write_tga(path, width, height, pixels):
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 8 | 0x20)  # top row first
    with open(path, "wb") as out:
        out.write(header)
        for r, g, b in pixels:
            out.write(bytes((b, g, r, 255)))


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def fog_pixels(near, deep):
    pixels = []
    for _ in range(FOG_HEIGHT):
        for x in range(FOG_WIDTH):
            pixels.append(mix(near, deep, math.sqrt(x / (FOG_WIDTH - 1))))
    return pixels


def caustics_pixels(waves, phase):
    pixels = []
    for y in range(CAUSTICS_SIZE):
        for x in range(CAUSTICS_SIZE):
            u = 2.0 * math.pi * x / CAUSTICS_SIZE
            v = 2.0 * math.pi * y / CAUSTICS_SIZE
            # Whole periods over the tile in both directions keep it seamless.
            s = (math.sin(waves * u + phase) + math.sin(waves * v - phase) +
                 math.sin(waves * (u + v) + 2.0 * phase) + math.sin((waves + 1) * (u - v))) / 4.0
            value = int(round(255.0 * (0.5 + 0.5 * s) ** 3))
            pixels.append((value, value, value))
    return pixels


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    folder = os.path.join(root, "data", "Survival", "Lighting", "Textures")
    os.makedirs(folder, exist_ok=True)
    for name, (near, deep, waves, phase) in LIQUIDS.items():
        write_tga(os.path.join(folder, "under%s_colormap.tga" % name), FOG_WIDTH, FOG_HEIGHT,
                  fog_pixels(near, deep))
        write_tga(os.path.join(folder, "under%s_caustics_gra.tga" % name), CAUSTICS_SIZE, CAUSTICS_SIZE,
                  caustics_pixels(waves, phase))


if __name__ == "__main__":
    main()
