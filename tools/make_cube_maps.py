#!/usr/bin/env python3
"""Writes the cube maps the lighting looks up by name, and their library:
data/Survival/Lighting/CubeMaps/cube_map_library.json and, per cube map, six 16 x 16 uncompressed
32-bit TGA faces in the layer order of a cube texture (+x, -x, +y, -y, +z, -z). Each face is a
gradient over the elevation of the texel's direction: ground below the horizon, horizon to zenith
above it.

Run from the repository root (or pass it): tools/make_cube_maps.py [root]
"""
import json
import math
import os
import struct
import sys

SIZE = 16
FACES = ["px", "nx", "py", "ny", "pz", "nz"]

# name: (ground, horizon, zenith) as R, G, B.
CUBE_MAPS = {
    "sky": ((92, 84, 72), (196, 214, 230), (70, 130, 210)),
    "default": ((96, 96, 96), (170, 170, 170), (140, 150, 165)),
    "preview": ((150, 150, 150), (220, 220, 220), (235, 235, 240)),
    "challenge_indoor": ((60, 50, 42), (150, 128, 100), (110, 100, 90)),
    "legacy_flat": ((128, 128, 128), (128, 128, 128), (128, 128, 128)),
}


def direction(face, u, v):
    """The unit direction through texel (u, v) in -1..1 of a face, as cube maps address them."""
    x, y, z = {
        "px": (1.0, -v, -u),
        "nx": (-1.0, -v, u),
        "py": (u, 1.0, v),
        "ny": (u, -1.0, -v),
        "pz": (u, -v, 1.0),
        "nz": (-u, -v, -1.0),
    }[face]
    length = math.sqrt(x * x + y * y + z * z)
    return x / length, y / length, z / length


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def colour(colours, elevation):
    ground, horizon, zenith = colours
    if elevation < 0.0:
        return mix(horizon, ground, min(1.0, -elevation * 4.0))
    return mix(horizon, zenith, math.sqrt(elevation))


def write_tga(path, pixels):
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, SIZE, SIZE, 32, 8 | 0x20)  # top row first
    with open(path, "wb") as out:
        out.write(header)
        for r, g, b in pixels:
            out.write(bytes((b, g, r, 255)))


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    folder = os.path.join(root, "data", "Survival", "Lighting", "CubeMaps")
    library = {}
    for name, colours in CUBE_MAPS.items():
        os.makedirs(os.path.join(folder, name), exist_ok=True)
        paths = []
        for face in FACES:
            pixels = []
            for row in range(SIZE):
                for column in range(SIZE):
                    u = (column + 0.5) / SIZE * 2.0 - 1.0
                    v = (row + 0.5) / SIZE * 2.0 - 1.0
                    pixels.append(colour(colours, direction(face, u, v)[1]))
            write_tga(os.path.join(folder, name, face + ".tga"), pixels)
            paths.append("$SURVIVAL_DATA/Lighting/CubeMaps/%s/%s.tga" % (name, face))
        library[name] = {"textures": paths}
    with open(os.path.join(folder, "cube_map_library.json"), "w") as out:
        json.dump(library, out, indent=2, sort_keys=True)
        out.write("\n")


if __name__ == "__main__":
    main()
