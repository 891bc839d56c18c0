#!/usr/bin/env python3
"""Writes the placeholder textures every FILE texture shows until it is loaded:
data/Data/Textures/Default/default_{dif,nor,asg,ao}.tga, 4 x 4 uncompressed 32-bit TGA files.

Run from the repository root (or pass it): tools/make_default_textures.py [root]
"""
import os
import struct
import sys

# R, G, B, A of each placeholder: a neutral grey, a flat normal, mid gloss without metal and no glow, no
# occlusion.
TEXTURES = {
    "default_dif": (128, 128, 128, 255),
    "default_nor": (128, 128, 255, 255),
    "default_asg": (255, 64, 0, 255),
    "default_ao": (255, 255, 255, 255),
}


def write_tga(path, width, height, rgba):
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 8)
    r, g, b, a = rgba
    with open(path, "wb") as out:
        out.write(header)
        out.write(bytes((b, g, r, a)) * (width * height))


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    folder = os.path.join(root, "data", "Data", "Textures", "Default")
    os.makedirs(folder, exist_ok=True)
    for name, rgba in TEXTURES.items():
        write_tga(os.path.join(folder, name + ".tga"), 4, 4, rgba)


if __name__ == "__main__":
    main()
