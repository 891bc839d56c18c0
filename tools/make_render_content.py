#!/usr/bin/env python3
"""Writes the render systems' own content:
- data/Data/Textures/ConnectTool/connection.tga: the texture of connection lines (white, alpha
  falling off across the line);
- data/Data/Textures/ConnectTool/t_connection_arrowballs.tga and t_connection_error.tga: the
  builder guide's lines along their length (u) and across (v): a band with arrows pointing to the
  far end and a ball between them, and a band of slanted stripes;
- data/Data/Textures/transparent.tga and ConnectTool/cw.tga, ccw.tga, controlled.tga,
  controlled_ccw.tga: the connect tool's bearing markers (nothing drives it; a part turns it one
  way or the other; a sequence does), white to take the marker's colour;
- data/Data/Textures/ConnectTool/motorpoint.png and j_01.png to j_10.png: the connect tool's
  part marker (a ring round a dot) and its number badges (the numbers 1 to 10 on a dark disc);
- data/Data/Textures/builderguide_blocks_nor.tga: the normal map of visualised blocks (flat, with
  a bevelled rim);
- data/Survival/Lighting/Textures/skybox_detail.tga: soft grey cloud detail;
- data/Data/Mesh/skydome.mesh: the sky dome, a unit sphere with texture coordinates (Wavefront
  text, as every ".mesh" file of ours);
- data/Data/Mesh/obj_sphere.fbx and obj_cone.fbx: the light volumes (ASCII FBX): a sphere of
  radius 1 inside which the point light's reach lies once scaled by 1.036 x its radius, and a cone
  with its apex at the origin opening along -z to a base of radius 1 at z = -1.

Run from the repository root (or pass it): tools/make_render_content.py [root]
"""
import math
import os
import random
import struct
import sys
import zlib


def write_tga(path, width, height, pixel):
    """32-bit uncompressed TGA, bottom row first; pixel(x, y) gives (r, g, b, a) with y = 0 the top."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 8)
    rows = []
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b, a = pixel(x, y)
            row += bytes((b, g, r, a))
        rows.append(bytes(row))
    with open(path, "wb") as out:
        out.write(header)
        out.write(b"".join(rows))


def write_png(path, width, height, pixel):
    """8-bit RGBA PNG; pixel(x, y) gives (r, g, b, a) with y = 0 the top."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw += bytes(pixel(x, y))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        out.write(chunk(b"IEND", b""))


# Digits of a 3 x 5 pixel font, rows top first.
DIGITS = {
    "0": ("111", "101", "101", "101", "111"), "1": ("010", "110", "010", "010", "111"),
    "2": ("111", "001", "111", "100", "111"), "3": ("111", "001", "011", "001", "111"),
    "4": ("101", "101", "111", "001", "001"), "5": ("111", "100", "111", "001", "111"),
    "6": ("111", "100", "111", "101", "111"), "7": ("111", "001", "010", "010", "010"),
    "8": ("111", "101", "111", "101", "111"), "9": ("111", "101", "111", "001", "111"),
}


def badge(number):
    """A dark disc with the number in white, 32 x 32 (each font pixel 3 texels)."""
    text = str(number)
    scale, gap = 3, 1
    width = len(text) * 3 * scale + (len(text) - 1) * gap * scale
    left, top = (32 - width) // 2, (32 - 5 * scale) // 2

    def pixel(x, y):
        r = math.hypot(x + 0.5 - 16.0, y + 0.5 - 16.0)
        if r > 15.5:
            return 0, 0, 0, 0
        gx, gy = x - left, y - top
        if 0 <= gy < 5 * scale and gx >= 0:
            cell = gx // scale
            digit, column = cell // (3 + gap), cell % (3 + gap)
            if digit < len(text) and column < 3 and DIGITS[text[digit]][gy // scale][column] == "1":
                return 255, 255, 255, 255
        return 20, 20, 24, 230
    return pixel


def ring_marker(x, y):
    r = math.hypot(x + 0.5 - 16.0, y + 0.5 - 16.0)
    if 11.0 <= r <= 15.0 or r <= 5.0:
        return 255, 255, 255, 255
    return 255, 255, 255, 0


def bearing_marker(turn, sequence):
    """A ring with an arrowhead showing the turn (+1 clockwise, -1 counter-clockwise, 0 none);
    a sequence's marker has a dot in the middle."""
    def pixel(x, y):
        dx, dy = x + 0.5 - 16.0, y + 0.5 - 16.0
        r = math.hypot(dx, dy)
        if turn == 0:
            return 255, 255, 255, 0
        if sequence and r <= 4.0:
            return 255, 255, 255, 255
        angle = math.atan2(dy, dx)  # y down: positive angles run clockwise on screen
        if 10.0 <= r <= 13.0 and not (-0.6 < angle * turn < 0.0):
            return 255, 255, 255, 255
        # The arrowhead at angle 0 (the right), pointing along the turn.
        ax, ay = dx - 11.5, dy * turn
        if 0.0 <= ay <= 6.0 and abs(ax) <= 6.0 - ay:
            return 255, 255, 255, 255
        return 255, 255, 255, 0
    return pixel


def clamp01(v):
    return max(0.0, min(1.0, v))


def byte(v):
    return int(round(clamp01(v) * 255.0))


def connection(x, y):
    v = (y + 0.5) / 16.0
    edge = 1.0 - abs(v - 0.5) * 2.0
    return 255, 255, 255, byte(min(1.0, edge * 1.6))


def arrow_balls(x, y):
    # One period of 64 texels along u: a chevron pointing to +u, then a ball; a faint band between.
    u, v = x + 0.5, (y + 0.5) / 16.0
    across = abs(v - 0.5) * 2.0
    band = 0.45 * max(0.0, 1.0 - across * 1.2)
    chevron = u - 8.0 - 10.0 * (1.0 - across)
    arrow = 1.0 if 0.0 <= chevron < 8.0 and across < 0.9 else 0.0
    ball = 1.0 if (u - 44.0) ** 2 / 64.0 + across ** 2 < 0.5 else 0.0
    return 255, 255, 255, byte(max(band, arrow, ball))


def error_stripes(x, y):
    # Slanted stripes across the band, 16 texels apart.
    v = (y + 0.5) / 16.0
    across = abs(v - 0.5) * 2.0
    stripe = ((x + y) // 8) % 2
    return 255, 255, 255, byte((0.95 if stripe else 0.55) * (1.0 if across < 0.85 else 0.4))


def builder_normal(x, y):
    # A bevel four texels wide at each border, tilting the normal outward.
    nx = ny = 0.0
    if x < 4:
        nx = -0.4
    elif x >= 28:
        nx = 0.4
    if y < 4:
        ny = 0.4
    elif y >= 28:
        ny = -0.4
    nz = math.sqrt(max(0.0, 1.0 - nx * nx - ny * ny))
    return byte(nx * 0.5 + 0.5), byte(ny * 0.5 + 0.5), byte(nz * 0.5 + 0.5), 255


def detail_table(size, seed):
    rng = random.Random(seed)
    coarse = [[rng.random() for _ in range(8)] for _ in range(8)]

    def sample(x, y):
        fx, fy = x / size * 8.0, y / size * 8.0
        x0, y0 = int(fx) % 8, int(fy) % 8
        x1, y1 = (x0 + 1) % 8, (y0 + 1) % 8
        tx, ty = fx - int(fx), fy - int(fy)
        tx, ty = tx * tx * (3 - 2 * tx), ty * ty * (3 - 2 * ty)
        top = coarse[y0][x0] * (1 - tx) + coarse[y0][x1] * tx
        bottom = coarse[y1][x0] * (1 - tx) + coarse[y1][x1] * tx
        return top * (1 - ty) + bottom * ty

    return sample


def write_text(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", newline="\n") as out:
        out.write(text)


def sky_dome(rings=16, segments=32):
    lines = ["# sky dome: unit sphere, u around, v from the zenith (0) to the nadir (1)"]
    for r in range(rings + 1):
        theta = math.pi * r / rings
        for s in range(segments + 1):
            phi = 2.0 * math.pi * s / segments
            x = math.sin(theta) * math.cos(phi)
            y = math.sin(theta) * math.sin(phi)
            z = math.cos(theta)
            lines.append(f"v {x:.5f} {y:.5f} {z:.5f}")
            lines.append(f"vt {s / segments:.5f} {r / rings:.5f}")
    for r in range(rings):
        for s in range(segments):
            a = r * (segments + 1) + s + 1
            b = a + segments + 1
            lines.append(f"f {a}/{a} {b}/{b} {b + 1}/{b + 1}")
            lines.append(f"f {a}/{a} {b + 1}/{b + 1} {a + 1}/{a + 1}")
    return "\n".join(lines) + "\n"


def fbx(name, vertices, triangles):
    flat = ",".join(f"{c:.5f}" for v in vertices for c in v)
    indices = []
    for a, b, c in triangles:
        indices += [a, b, -c - 1]
    return f"""; FBX 7.4.0 project file
FBXHeaderExtension:  {{
\tFBXHeaderVersion: 1003
\tFBXVersion: 7400
}}
GlobalSettings:  {{
\tVersion: 1000
\tProperties70:  {{
\t\tP: "UpAxis", "int", "Integer", "",2
\t\tP: "UpAxisSign", "int", "Integer", "",1
\t\tP: "FrontAxis", "int", "Integer", "",1
\t\tP: "FrontAxisSign", "int", "Integer", "",1
\t\tP: "CoordAxis", "int", "Integer", "",0
\t\tP: "CoordAxisSign", "int", "Integer", "",1
\t\tP: "UnitScaleFactor", "double", "Number", "",100
\t}}
}}
Objects:  {{
\tGeometry: 1000, "Geometry::{name}", "Mesh" {{
\t\tVertices: *{len(vertices) * 3} {{
\t\t\ta: {flat}
\t\t}}
\t\tPolygonVertexIndex: *{len(indices)} {{
\t\t\ta: {",".join(str(i) for i in indices)}
\t\t}}
\t\tGeometryVersion: 124
\t}}
\tModel: 2000, "Model::{name}", "Mesh" {{
\t\tVersion: 232
\t}}
}}
Connections:  {{
\tC: "OO",1000,2000
\tC: "OO",2000,0
}}
"""


def sphere_volume(rings=8, segments=12):
    vertices = [(0.0, 0.0, 1.0)]
    for r in range(1, rings):
        theta = math.pi * r / rings
        for s in range(segments):
            phi = 2.0 * math.pi * s / segments
            vertices.append((math.sin(theta) * math.cos(phi), math.sin(theta) * math.sin(phi), math.cos(theta)))
    vertices.append((0.0, 0.0, -1.0))
    bottom = len(vertices) - 1
    triangles = []
    ring = lambda r, s: 1 + (r - 1) * segments + s % segments
    for s in range(segments):  # outward, counter-clockwise seen from outside
        triangles.append((0, ring(1, s), ring(1, s + 1)))
        triangles.append((bottom, ring(rings - 1, s + 1), ring(rings - 1, s)))
    for r in range(1, rings - 1):
        for s in range(segments):
            a, b = ring(r, s), ring(r, s + 1)
            c, d = ring(r + 1, s), ring(r + 1, s + 1)
            triangles.append((a, c, d))
            triangles.append((a, d, b))
    return vertices, triangles


def cone_volume(segments=16):
    vertices = [(0.0, 0.0, 0.0), (0.0, 0.0, -1.0)]
    for s in range(segments):
        phi = 2.0 * math.pi * s / segments
        vertices.append((math.cos(phi), math.sin(phi), -1.0))
    rim = lambda s: 2 + s % segments
    triangles = []
    for s in range(segments):
        triangles.append((0, rim(s + 1), rim(s)))  # the side, seen from outside
        triangles.append((1, rim(s), rim(s + 1)))  # the base cap, facing -z
    return vertices, triangles


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    data = os.path.join(root, "data")
    write_tga(os.path.join(data, "Data", "Textures", "ConnectTool", "connection.tga"), 64, 16, connection)
    write_tga(os.path.join(data, "Data", "Textures", "ConnectTool", "t_connection_arrowballs.tga"), 64, 16,
              arrow_balls)
    write_tga(os.path.join(data, "Data", "Textures", "ConnectTool", "t_connection_error.tga"), 16, 16,
              error_stripes)
    write_tga(os.path.join(data, "Data", "Textures", "builderguide_blocks_nor.tga"), 32, 32, builder_normal)
    connect = os.path.join(data, "Data", "Textures", "ConnectTool")
    write_tga(os.path.join(data, "Data", "Textures", "transparent.tga"), 32, 32, bearing_marker(0, False))
    write_tga(os.path.join(connect, "cw.tga"), 32, 32, bearing_marker(1, False))
    write_tga(os.path.join(connect, "ccw.tga"), 32, 32, bearing_marker(-1, False))
    write_tga(os.path.join(connect, "controlled.tga"), 32, 32, bearing_marker(1, True))
    write_tga(os.path.join(connect, "controlled_ccw.tga"), 32, 32, bearing_marker(-1, True))
    write_png(os.path.join(connect, "motorpoint.png"), 32, 32, ring_marker)
    for n in range(1, 11):
        write_png(os.path.join(connect, "j_%02d.png" % n), 32, 32, badge(n))
    lighting = os.path.join(data, "Survival", "Lighting", "Textures")
    clouds = detail_table(64, 7)
    write_tga(os.path.join(lighting, "skybox_detail.tga"), 64, 64,
              lambda x, y: (byte(0.6 + 0.4 * clouds(x, y)),) * 3 + (255,))
    mesh = os.path.join(data, "Data", "Mesh")
    write_text(os.path.join(mesh, "skydome.mesh"), sky_dome())
    write_text(os.path.join(mesh, "obj_sphere.fbx"), fbx("LightSphere", *sphere_volume()))
    write_text(os.path.join(mesh, "obj_cone.fbx"), fbx("LightCone", *cone_volume()))


if __name__ == "__main__":
    main()
