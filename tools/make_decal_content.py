#!/usr/bin/env python3
"""Writes the default decal content under data/Survival/Decals/:
- decalsets.json: the list of decal sets ("decalSetList": set file and category);
- Sets/decals_ground.json: one set with its diffuse, normal and AGS sheets and its decals, each a
  rectangle of the 16 x 16 grid over the 2048 x 2048 sheets;
- Textures/decals_ground_dif.png, _nor.png, _ags.png: the sheets (PNG, mostly empty, so they stay
  small on disk).
The decals: "Scorch", a dark burn mark (diffuse only); "Stain", a dark wet patch that also writes
normals and material ("DifNorAgs"); "Arrow", a painted white arrow (diffuse, a little glow).

Run from the repository root (or pass it): tools/make_decal_content.py [root]
"""
import json
import math
import os
import struct
import sys
import zlib

SIZE = 2048
CELL = SIZE // 16


def write_png(path, width, height, rows):
    """rows: list of bytes objects of width * 4 RGBA bytes, top row first."""
    raw = b"".join(b"\x00" + row for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(png)


def blank(value):
    return [bytearray(value * SIZE) for _ in range(SIZE)]


def cell_pixels(x0, x1, y0, y1):
    """The pixels of a grid rectangle (columns from the left, rows from the bottom), with their
    position in it from -1 to 1 on each axis."""
    left, right = x0 * CELL, (x1 + 1) * CELL
    top, bottom = SIZE - (y1 + 1) * CELL, SIZE - y0 * CELL
    for py in range(top, bottom):
        for px in range(left, right):
            u = (px + 0.5 - left) / (right - left) * 2.0 - 1.0
            v = 1.0 - (py + 0.5 - top) / (bottom - top) * 2.0
            yield px, py, u, v


def put(sheet, px, py, rgba):
    sheet[py][px * 4:px * 4 + 4] = bytes(rgba)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    decals = os.path.join(root, "data", "Survival", "Decals")
    dif = blank(b"\x00\x00\x00\x00")
    nor = blank(b"\x80\x80\xff\x00")
    ags = blank(b"\x00\x00\x00\x00")
    # Scorch: columns 0-3, rows 0-3; a soft round dark mark.
    for px, py, u, v in cell_pixels(0, 3, 0, 3):
        r = math.hypot(u, v)
        if r < 1.0:
            a = int(255 * min(1.0, (1.0 - r) * 2.5))
            put(dif, px, py, (24, 20, 18, a))
    # Stain: columns 4-7, rows 0-3; a wet dark patch, glossy, its rim raised.
    for px, py, u, v in cell_pixels(4, 7, 0, 3):
        r = math.hypot(u, v)
        if r < 1.0:
            a = int(255 * min(1.0, (1.0 - r) * 3.0))
            put(dif, px, py, (40, 34, 28, a))
            nx, ny = (u * 0.4, v * 0.4) if r > 0.7 else (0.0, 0.0)
            nz = math.sqrt(max(0.0, 1.0 - nx * nx - ny * ny))
            put(nor, px, py, (int(127.5 + 127 * nx), int(127.5 + 127 * ny), int(127.5 + 127 * nz), a))
            put(ags, px, py, (255, 40, 200, a))
    # Arrow: columns 8-11, rows 0-3; a white arrow pointing up the sheet.
    for px, py, u, v in cell_pixels(8, 11, 0, 3):
        shaft = abs(u) < 0.18 and -0.8 < v < 0.2
        head = 0.2 <= v < 0.85 and abs(u) < (0.85 - v) * 0.9
        if shaft or head:
            put(dif, px, py, (235, 235, 225, 255))
    textures = os.path.join(decals, "Textures")
    write_png(os.path.join(textures, "decals_ground_dif.png"), SIZE, SIZE, dif)
    write_png(os.path.join(textures, "decals_ground_nor.png"), SIZE, SIZE, nor)
    write_png(os.path.join(textures, "decals_ground_ags.png"), SIZE, SIZE, ags)
    ground = {
        "difSheet": "$SURVIVAL_DATA/Decals/Textures/decals_ground_dif.png",
        "norSheet": "$SURVIVAL_DATA/Decals/Textures/decals_ground_nor.png",
        "agsSheet": "$SURVIVAL_DATA/Decals/Textures/decals_ground_ags.png",
        "decalList": {
            "Scorch": {"uuid": "6f3b1d52-0c1e-4a8e-9d55-2f1c7a9e4b01", "region": [0, 3, 0, 3], "material": "Dif"},
            "Stain": {"uuid": "6f3b1d52-0c1e-4a8e-9d55-2f1c7a9e4b02", "region": [4, 7, 0, 3],
                      "material": "DifNorAgs"},
            "Arrow": {"uuid": "6f3b1d52-0c1e-4a8e-9d55-2f1c7a9e4b03", "region": [8, 11, 0, 3], "material": "Dif",
                      "glow": 0.25},
        },
    }
    os.makedirs(os.path.join(decals, "Sets"), exist_ok=True)
    with open(os.path.join(decals, "Sets", "decals_ground.json"), "w", newline="\n") as out:
        json.dump(ground, out, indent=2)
        out.write("\n")
    with open(os.path.join(decals, "decalsets.json"), "w", newline="\n") as out:
        json.dump({"decalSetList": [{"set": "$SURVIVAL_DATA/Decals/Sets/decals_ground.json", "category": "Ground"}]},
                  out, indent=2)
        out.write("\n")


if __name__ == "__main__":
    main()
