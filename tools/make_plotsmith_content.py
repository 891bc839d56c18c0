#!/usr/bin/env python3
"""Writes the tile editor's icon content:
- data/Data/Plotsmith/gizmos.json: the editor's icon table ({"gizmos": [{"name", "path"}]}), one
  icon per entity kind that has no model of its own;
- data/Data/Plotsmith/Gizmos/gizmo_<name>.png: those icons, 64 x 64 RGBA, a coloured disc with a
  white mark of its own per kind;
- data/Data/Gui/Editor/ed_gizmo_ring.png: the default icon, a white ring;
- data/Data/Nodes/nodelist.json: the node definitions ({"nodeList": [...]}) of the tags the game's
  scripts and the shipped tiles use;
- data/Data/Nodes/Renderable/node_cube.obj and node_cube.rend: the model of a node whose definition
  names none, a white half-metre cube.

Run from the repository root (or pass it): tools/make_plotsmith_content.py [root]
"""
import json
import math
import os
import struct
import sys
import zlib

SIZE = 64

# name, disc colour, mark
KINDS = [
    ("asset", (70, 160, 90), "square"),
    ("decal", (170, 110, 60), "diamond"),
    ("error", (200, 40, 40), "cross"),
    ("harvestable", (60, 150, 60), "dot"),
    ("kinematic", (70, 110, 190), "bar"),
    ("prefab", (140, 80, 170), "ring"),
    ("voxelmesh", (150, 140, 60), "grid"),
    ("effect", (210, 160, 40), "star"),
    ("node", (60, 150, 200), "dot"),
]

# The node definitions: what a node with these tags is, which parameters it carries.
NAME_PARAM = {"name": "name", "type": "string", "default": ""}
NODES = [
    {"name": "Water", "tags": ["WATER"], "color": "#3366cc", "billboardColor": "#66aaff",
     "useUnitBounds": True, "optionalParams": [NAME_PARAM]},
    {"name": "Camera", "tags": ["CAMERA"], "scaleFlags": "ScaleUniform", "billboardColor": "#ffdd55",
     "optionalParams": [NAME_PARAM]},
    {"name": "Reflection", "tags": ["REFLECTION"], "color": "#cccccc", "useUnitBounds": True},
    {"name": "Spawn", "tags": ["SPAWN"], "optionalTags": ["PLAYER"], "initYUp": True,
     "optionalParams": [NAME_PARAM]},
    {"name": "Waypoint", "tags": ["WAYPOINT"], "optionalTags": ["START"], "billboardColor": "#55ff77",
     "params": [{"name": "connections", "type": "connections"}],
     "optionalParams": [NAME_PARAM, {"name": "speed", "type": "float", "default": 1.0}]},
]


def write_png(path, rows):
    raw = b"".join(b"\x00" + bytes(row) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(png)


def coverage(d, edge):
    """1 inside (d < edge), fading to 0 over one pixel."""
    return max(0.0, min(1.0, edge - d + 0.5))


def mark_alpha(mark, x, y):
    """x, y from -1 to 1 (y up); how much of the white mark covers the point."""
    r = math.hypot(x, y)
    if mark == "square":
        return 1.0 if max(abs(x), abs(y)) < 0.35 else 0.0
    if mark == "diamond":
        return 1.0 if abs(x) + abs(y) < 0.45 else 0.0
    if mark == "cross":
        return 1.0 if (abs(x - y) < 0.14 or abs(x + y) < 0.14) and r < 0.5 else 0.0
    if mark == "dot":
        return 1.0 if r < 0.25 else 0.0
    if mark == "bar":
        return 1.0 if abs(y) < 0.12 and abs(x) < 0.5 else 0.0
    if mark == "ring":
        return 1.0 if 0.28 < r < 0.45 else 0.0
    if mark == "grid":
        return 1.0 if (abs(x) < 0.45 and abs(y) < 0.45) and (abs(x) < 0.06 or abs(y) < 0.06 or abs(abs(x) - 0.4) < 0.05 or abs(abs(y) - 0.4) < 0.05) else 0.0
    if mark == "star":
        angle = math.atan2(y, x)
        return 1.0 if r < 0.25 + 0.2 * abs(math.cos(2.5 * angle)) else 0.0
    return 0.0


def icon(colour, mark):
    rows = []
    half = SIZE / 2.0
    for py in range(SIZE):
        row = bytearray()
        for px in range(SIZE):
            x = (px + 0.5 - half) / half
            y = (half - py - 0.5) / half
            d = math.hypot(px + 0.5 - half, py + 0.5 - half)
            disc = coverage(d, half - 2.0)
            border = disc - coverage(d, half - 5.0)
            white = max(mark_alpha(mark, x, y), border)
            rgb = [int(c * (1.0 - white) + 255 * white) for c in colour]
            row += bytes(rgb + [int(255 * disc)])
        rows.append(row)
    return rows


def ring():
    rows = []
    half = SIZE / 2.0
    for py in range(SIZE):
        row = bytearray()
        for px in range(SIZE):
            d = math.hypot(px + 0.5 - half, py + 0.5 - half)
            a = coverage(d, half - 3.0) - coverage(d, half - 10.0)
            row += bytes([255, 255, 255, int(255 * a)])
        rows.append(row)
    return rows


def write_node_cube(data):
    """The default model of a node: a half-metre cube round its pivot, flat-shaded, white."""
    lines = ["# The default node model: a 0.5 m cube, one normal per face."]
    h = 0.25
    for x in (-h, h):
        for y in (-h, h):
            for z in (-h, h):
                lines.append("v %g %g %g" % (x, y, z))
    lines += ["vt 0 0", "vt 1 0", "vt 1 1", "vt 0 1"]
    normals = [(-1, 0, 0), (1, 0, 0), (0, -1, 0), (0, 1, 0), (0, 0, -1), (0, 0, 1)]
    lines += ["vn %d %d %d" % n for n in normals]
    # Corners by index: 1 + 4x + 2y + z (OBJ counts from 1), each face wound outwards.
    faces = [(1, 2, 4, 3), (5, 7, 8, 6), (1, 5, 6, 2), (3, 4, 8, 7), (1, 3, 7, 5), (2, 6, 8, 4)]
    for n, (a, b, c, d) in enumerate(faces, start=1):
        lines.append("f %d/1/%d %d/2/%d %d/3/%d" % (a, n, b, n, c, n))
        lines.append("f %d/1/%d %d/3/%d %d/4/%d" % (a, n, c, n, d, n))
    folder = os.path.join(data, "Nodes", "Renderable")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "node_cube.obj"), "w") as out:
        out.write("\n".join(lines) + "\n")
    rend = {"lodList": [{"mesh": "$GAME_DATA/Nodes/Renderable/node_cube.obj", "subMeshList": [
        {"material": "Default", "textureList": ["$GAME_DATA/Textures/white.png", "$GAME_DATA/Textures/white.png"]}]}]}
    with open(os.path.join(folder, "node_cube.rend"), "w") as out:
        json.dump(rend, out, indent=2)
        out.write("\n")


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    data = os.path.join(root, "data", "Data")
    table = {"gizmos": []}
    for name, colour, mark in KINDS:
        write_png(os.path.join(data, "Plotsmith", "Gizmos", "gizmo_%s.png" % name), icon(colour, mark))
        table["gizmos"].append({"name": name, "path": "$GAME_DATA/Plotsmith/Gizmos/gizmo_%s.png" % name})
    write_png(os.path.join(data, "Gui", "Editor", "ed_gizmo_ring.png"), ring())
    with open(os.path.join(data, "Plotsmith", "gizmos.json"), "w") as out:
        json.dump(table, out, indent=3)
        out.write("\n")
    os.makedirs(os.path.join(data, "Nodes"), exist_ok=True)
    with open(os.path.join(data, "Nodes", "nodelist.json"), "w") as out:
        json.dump({"nodeList": NODES}, out, indent=3)
        out.write("\n")
    write_node_cube(data)


if __name__ == "__main__":
    main()
