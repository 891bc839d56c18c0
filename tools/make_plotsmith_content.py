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
  names none, a white half-metre cube;
- data/Data/Nodes/Renderable/node_camera.obj and node_camera.rend: the camera's model (a body with
  a lens hood looking along +y, a viewfinder on top), white, drawn by the editor in the colour its
  owner gives: the camera nodes and the camera window's marker of the viewed camera;
- data/Data/Nodes/Renderable/node_marker.obj and node_marker.rend: the model of the spawn and
  waypoint nodes, a diamond a metre tall round its pivot (water and reflection nodes, volumes,
  keep the cube);
- data/Data/Textures/ConnectTool/connection_blank.tga, connection_unidirectional.tga and
  connection_bidirectional.tga: the node links' textures, the same along the line and told apart
  across it (v): a plain soft band (two-way links), a bright core over a faint band (one-way
  links), and two bright rails (two-way links with actions or conditions).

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
MARKER = "$GAME_DATA/Nodes/Renderable/node_marker.rend"
NODES = [
    {"name": "Water", "tags": ["WATER"], "color": "#3366cc",
     "billboardColor": "#66aaff", "useUnitBounds": True, "optionalParams": [NAME_PARAM]},
    {"name": "Camera", "tags": ["CAMERA"], "renderable": "$GAME_DATA/Nodes/Renderable/node_camera.rend",
     "color": "#ffdd55", "scaleFlags": "ScaleUniform", "billboardColor": "#ffdd55",
     "optionalParams": [NAME_PARAM]},
    {"name": "Reflection", "tags": ["REFLECTION"], "color": "#cccccc",
     "useUnitBounds": True},
    {"name": "Spawn", "tags": ["SPAWN"], "optionalTags": ["PLAYER"], "renderable": MARKER,
     "color": "#ff8844", "initYUp": True, "optionalParams": [NAME_PARAM]},
    {"name": "Waypoint", "tags": ["WAYPOINT"], "optionalTags": ["START"], "renderable": MARKER,
     "color": "#55ff77", "billboardColor": "#55ff77",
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


def face_normal(a, b, c):
    u = [b[i] - a[i] for i in range(3)]
    v = [c[i] - a[i] for i in range(3)]
    n = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]
    length = math.sqrt(sum(x * x for x in n)) or 1.0
    return [x / length for x in n]


def box_quads(centre, size):
    """The six faces of a box, each four corners wound outwards."""
    cx, cy, cz = centre
    hx, hy, hz = (s / 2.0 for s in size)

    def p(x, y, z):
        return (cx + x * hx, cy + y * hy, cz + z * hz)

    return [
        [p(-1, -1, -1), p(-1, -1, 1), p(-1, 1, 1), p(-1, 1, -1)],
        [p(1, -1, -1), p(1, 1, -1), p(1, 1, 1), p(1, -1, 1)],
        [p(-1, -1, -1), p(1, -1, -1), p(1, -1, 1), p(-1, -1, 1)],
        [p(-1, 1, -1), p(-1, 1, 1), p(1, 1, 1), p(1, 1, -1)],
        [p(-1, -1, -1), p(-1, 1, -1), p(1, 1, -1), p(1, -1, -1)],
        [p(-1, -1, 1), p(1, -1, 1), p(1, 1, 1), p(-1, 1, 1)],
    ]


def hood_quads(y0, y1, r0, r1):
    """A square hood along +y, open at both ends, r0 across at y0 widening to r1 at y1, its faces
    seen from outside and from inside."""
    def ring(y, r):
        return [(-r, y, -r), (r, y, -r), (r, y, r), (-r, y, r)]

    a, b = ring(y0, r0), ring(y1, r1)
    quads = []
    for i in range(4):
        j = (i + 1) % 4
        quads.append([a[i], a[j], b[j], b[i]])
        quads.append([a[i], b[i], b[j], a[j]])
    return quads


def write_model(data, stem, comment, quads, triangles=()):
    """A flat-shaded OBJ (one normal per face) and its .rend, white in the default part material
    (which also draws in the visualisation queues, in the colour its owner's buffer gives)."""
    lines = ["# " + comment, "vt 0 0", "vt 1 0", "vt 1 1", "vt 0 1"]
    vertices, normals, faces = [], [], []
    for polygon in list(quads) + list(triangles):
        normals.append(face_normal(polygon[0], polygon[1], polygon[2]))
        first = len(vertices) + 1
        vertices.extend(polygon)
        n = len(normals)
        corners = [(first + k, k % 4 + 1) for k in range(len(polygon))]
        for k in range(1, len(polygon) - 1):
            tri = [corners[0], corners[k], corners[k + 1]]
            faces.append("f " + " ".join("%d/%d/%d" % (v, t, n) for v, t in tri))
    lines += ["v %.4f %.4f %.4f" % v for v in vertices]
    lines += ["vn %.4f %.4f %.4f" % tuple(n) for n in normals]
    lines += faces
    folder = os.path.join(data, "Nodes", "Renderable")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, stem + ".obj"), "w") as out:
        out.write("\n".join(lines) + "\n")
    rend = {"lodList": [{"mesh": "$GAME_DATA/Nodes/Renderable/%s.obj" % stem, "subMeshList": [
        {"material": "Default", "textureList": ["$GAME_DATA/Textures/white.png", "$GAME_DATA/Textures/white.png"]}]}]}
    with open(os.path.join(folder, stem + ".rend"), "w") as out:
        json.dump(rend, out, indent=2)
        out.write("\n")


def write_node_camera(data):
    """A film camera 0.5 m wide round its pivot, looking along +y."""
    quads = box_quads((0.0, 0.0, 0.0), (0.5, 0.6, 0.4))
    quads += box_quads((0.0, -0.05, 0.27), (0.16, 0.3, 0.14))
    quads += hood_quads(0.3, 0.65, 0.1, 0.22)
    write_model(data, "node_camera", "The camera model: body, viewfinder and lens hood along +y.", quads)


def write_node_marker(data):
    """An octahedron one metre tall and 0.6 m across round its pivot."""
    top, bottom = (0.0, 0.0, 0.5), (0.0, 0.0, -0.5)
    ring = [(0.3, 0.0, 0.0), (0.0, 0.3, 0.0), (-0.3, 0.0, 0.0), (0.0, -0.3, 0.0)]
    triangles = []
    for i in range(4):
        a, b = ring[i], ring[(i + 1) % 4]
        triangles.append([a, b, top])
        triangles.append([b, a, bottom])
    write_model(data, "node_marker", "The visualised node model: a diamond a metre tall.", [], triangles)


def write_tga(path, width, height, pixel):
    """32-bit uncompressed TGA, bottom row first; pixel(x, y) gives (r, g, b, a) with y = 0 the top."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 8)
    body = bytearray()
    for y in range(height - 1, -1, -1):
        for x in range(width):
            r, g, b, a = pixel(x, y)
            body += bytes([b, g, r, a])
    with open(path, "wb") as out:
        out.write(header + bytes(body))


def link_profile(alpha_of):
    """A texture the same along the line (the links draw it without repeating along u), whose
    alpha across the band is alpha_of(across): 0 at the band's middle, 1 at its edges."""
    def pixel(x, y):
        across = abs((y + 0.5) / 16.0 - 0.5) * 2.0
        return 255, 255, 255, int(round(255 * max(0.0, min(1.0, alpha_of(across)))))
    return pixel


def link_blank(across):
    return (1.0 - across) * 1.6


def link_arrows(across):
    # One-way links: a bright core over a faint band.
    return 1.0 if across < 0.4 else 0.3 if across < 0.9 else 0.0


def link_rails(across):
    # Links with actions or conditions: two bright rails with a faint middle.
    return 1.0 if 0.5 < across < 0.95 else 0.3 if across <= 0.5 else 0.0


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
    write_node_camera(data)
    write_node_marker(data)
    links = os.path.join(data, "Textures", "ConnectTool")
    write_tga(os.path.join(links, "connection_blank.tga"), 16, 16, link_profile(link_blank))
    write_tga(os.path.join(links, "connection_unidirectional.tga"), 16, 16, link_profile(link_arrows))
    write_tga(os.path.join(links, "connection_bidirectional.tga"), 16, 16, link_profile(link_rails))


if __name__ == "__main__":
    main()
