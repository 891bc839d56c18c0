#!/usr/bin/env python3
"""Writes the voxel mesh library of the built-in data under data/Data/Terrain/:
- VoxelMeshes/: three meshes (Wavefront OBJ text as ".mesh", in cells of 0.25 m, closed so that
  they voxelise solid), an earth texture (TGA) and a renderable (.rend) for each: a mound, a ramp
  and a tunnel bore (subtractive: it cuts voxel terrain away).
- Database/voxelmeshes.json: the list the voxel mesh kind reads, one entry per mesh with its uuid,
  name, renderable and default voxel settings (priority, material, blur mode, subtractive, scale).
- Materials/vox_earth_materialset.json: the voxel material set the tile editor draws voxel terrain
  with ("Voxel Earth": clay, moss and slate, one colour, asg and normal map each, 64 x 64 TGA under
  VoxelMeshes/Textures/), the three materials a voxel mesh chooses among.
Everything is generated; run it again after changing it:  tools/make_voxel_mesh_content.py [root]
"""
import json
import math
import os
import struct
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
DATA = os.path.join(ROOT, "data", "Data")

# Fixed uuids: tiles and prefabs name voxel meshes by them.
MOUND = "7d1a0c00-3b5e-4e11-9a40-2c7f00000201"
RAMP = "7d1a0c00-3b5e-4e11-9a40-2c7f00000202"
TUNNEL = "7d1a0c00-3b5e-4e11-9a40-2c7f00000203"


def path(rel):
    p = os.path.join(DATA, rel)
    os.makedirs(os.path.dirname(p), exist_ok=True)
    return p


def write_json(rel, value):
    with open(path(rel), "w", encoding="utf-8", newline="\n") as f:
        f.write(json.dumps(value, indent=2) + "\n")


def write_tga(rel, width, height, pixel):
    """An uncompressed 32-bit TGA, rows bottom first; pixel(x, y) gives (r, g, b, a)."""
    out = bytearray(struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 8))
    for y in range(height):
        for x in range(width):
            r, g, b, a = pixel(x, y)
            out += bytes((b, g, r, a))
    with open(path(rel), "wb") as f:
        f.write(out)


class Mesh:
    """Triangles wound counter-clockwise seen from outside."""

    def __init__(self):
        self.v, self.vt, self.vn, self.f = [], [], [], []

    def vertex(self, p, n, uv):
        self.v.append(tuple(p))
        l = math.sqrt(sum(c * c for c in n)) or 1.0
        self.vn.append(tuple(c / l for c in n))
        self.vt.append(tuple(uv))
        return len(self.v)

    def tri(self, a, b, c):
        self.f.append((a, b, c))

    def quad(self, corners, n, scale):
        """A flat quad of four corners counter-clockwise seen from outside, textured along it."""
        u = [corners[1][k] - corners[0][k] for k in range(3)]
        w = [corners[3][k] - corners[0][k] for k in range(3)]
        lu, lw = math.sqrt(sum(c * c for c in u)), math.sqrt(sum(c * c for c in w))
        uvs = [(0.0, 0.0), (lu * scale, 0.0), (lu * scale, lw * scale), (0.0, lw * scale)]
        ids = [self.vertex(p, n, uv) for p, uv in zip(corners, uvs)]
        self.tri(ids[0], ids[1], ids[2])
        self.tri(ids[0], ids[2], ids[3])

    def write(self, rel, comment):
        lines = ["# " + comment]
        lines += ["v %.4f %.4f %.4f" % p for p in self.v]
        lines += ["vt %.4f %.4f" % t for t in self.vt]
        lines += ["vn %.4f %.4f %.4f" % n for n in self.vn]
        for a, b, c in self.f:
            lines.append("f %d/%d/%d %d/%d/%d %d/%d/%d" % (a, a, a, b, b, b, c, c, c))
        with open(path(rel), "w", newline="\n") as f:
            f.write("\n".join(lines) + "\n")


def mound(radius, height, rings=8, segments=16):
    """Half an ellipsoid on a flat disc: a hill to put on the ground."""
    m = Mesh()
    rows = []
    for i in range(rings + 1):
        theta = 0.5 * math.pi * i / rings
        row = []
        for j in range(segments + 1):
            phi = 2 * math.pi * (j % segments) / segments
            s, c = math.sin(theta), math.cos(theta)
            p = (radius * s * math.cos(phi), radius * s * math.sin(phi), height * c)
            n = (s * math.cos(phi) / radius, s * math.sin(phi) / radius, c / height)
            row.append(m.vertex(p, n, (j / segments * 4.0, i / rings * 2.0)))
        rows.append(row)
    for i in range(rings):
        for j in range(segments):
            a, b, c, d = rows[i][j], rows[i][j + 1], rows[i + 1][j + 1], rows[i + 1][j]
            m.tri(a, d, c)
            if i > 0:
                m.tri(a, c, b)
    centre = m.vertex((0.0, 0.0, 0.0), (0.0, 0.0, -1.0), (0.5, 0.5))
    rim = []
    for j in range(segments):
        phi = 2 * math.pi * j / segments
        rim.append(m.vertex((radius * math.cos(phi), radius * math.sin(phi), 0.0), (0.0, 0.0, -1.0),
                            (0.5 + 0.5 * math.cos(phi), 0.5 + 0.5 * math.sin(phi))))
    for j in range(segments):
        m.tri(centre, rim[(j + 1) % segments], rim[j])
    return m


def ramp(width, length, height):
    """A wedge rising along +y from nothing to its height: a slope up onto a ledge."""
    m = Mesh()
    w, l, h = width, length, height
    s = 1.0 / 8.0
    m.quad([(0, 0, 0), (0, l, 0), (w, l, 0), (w, 0, 0)], (0, 0, -1), s)  # bottom
    m.quad([(0, l, 0), (0, l, h), (w, l, h), (w, l, 0)], (0, 1, 0), s)  # back wall
    slope_n = (0.0, -h, l)
    m.quad([(0, 0, 0), (w, 0, 0), (w, l, h), (0, l, h)], slope_n, s)  # the slope
    for x, nx in ((0, -1), (w, 1)):
        a, b, c = m.vertex((x, 0, 0), (nx, 0, 0), (0, 0)), m.vertex((x, l, 0), (nx, 0, 0), (l * s, 0)), \
            m.vertex((x, l, h), (nx, 0, 0), (l * s, h * s))
        if nx < 0:
            m.tri(a, c, b)
        else:
            m.tri(a, b, c)
    return m


def tunnel(radius, length, segments=16):
    """A closed cylinder along +x: the bore a subtractive mesh cuts through a hill."""
    m = Mesh()
    for j in range(segments):
        a0, a1 = 2 * math.pi * j / segments, 2 * math.pi * (j + 1) / segments
        p0 = (radius * math.cos(a0), radius * math.sin(a0))
        p1 = (radius * math.cos(a1), radius * math.sin(a1))
        n0, n1 = (0.0, math.cos(a0), math.sin(a0)), (0.0, math.cos(a1), math.sin(a1))
        u0, u1 = j / segments * 4.0, (j + 1) / segments * 4.0
        v00 = m.vertex((0.0, p0[0], p0[1]), n0, (u0, 0.0))
        v01 = m.vertex((0.0, p1[0], p1[1]), n1, (u1, 0.0))
        v11 = m.vertex((length, p1[0], p1[1]), n1, (u1, length / 8.0))
        v10 = m.vertex((length, p0[0], p0[1]), n0, (u0, length / 8.0))
        m.tri(v00, v11, v10)
        m.tri(v00, v01, v11)
    for x, nx in ((0.0, -1.0), (length, 1.0)):
        centre = m.vertex((x, 0.0, 0.0), (nx, 0.0, 0.0), (0.5, 0.5))
        rim = [m.vertex((x, radius * math.cos(a), radius * math.sin(a)), (nx, 0.0, 0.0),
                        (0.5 + 0.5 * math.cos(a), 0.5 + 0.5 * math.sin(a)))
               for a in (2 * math.pi * j / segments for j in range(segments))]
        for j in range(segments):
            if nx < 0:
                m.tri(centre, rim[(j + 1) % segments], rim[j])
            else:
                m.tri(centre, rim[j], rim[(j + 1) % segments])
    return m


def earth(x, y):
    """Packed earth: brown with darker clods and a few light grains."""
    h = (x * 73856093 ^ y * 19349663) & 0xFFFF
    clod = (math.sin(x * 0.7) + math.sin(y * 0.9 + x * 0.3)) * 10
    base = 120 + int(clod) + (h % 17) - 8
    if h % 97 == 0:
        base += 40
    return (min(255, base), min(255, int(base * 0.78)), min(255, int(base * 0.55)), 255)


# The voxel material set: three materials of clearly different colours, so that a voxel mesh's
# material shows at a glance (clay red-brown, moss green, slate blue-grey).
VOXEL_MATERIALS = [("clay", (176, 84, 52)), ("moss", (70, 140, 64)), ("slate", (78, 96, 150))]


def grain(rgb, seed):
    """A colour with a little per-texel grain, so the surface does not look flat."""
    def pixel(x, y):
        h = ((x + seed * 31) * 73856093 ^ (y + seed * 17) * 19349663) & 0xFFFF
        d = (h % 21) - 10
        return tuple(max(0, min(255, c + d)) for c in rgb) + (255,)
    return pixel


def voxel_material_set():
    textures = []
    for i, (name, rgb) in enumerate(VOXEL_MATERIALS):
        base = "Terrain/VoxelMeshes/Textures/vox_%s" % name
        write_tga(base + "_dif.tga", 64, 64, grain(rgb, i))
        write_tga(base + "_asg.tga", 64, 64, lambda x, y: (0, 200, 0, 255))
        write_tga(base + "_nor.tga", 64, 64, lambda x, y: (128, 128, 255, 255))
        textures.append({"name": name.capitalize(), "diffuse": "$GAME_DATA/%s_dif.tga" % base,
                         "asgMap": "$GAME_DATA/%s_asg.tga" % base, "normalMap": "$GAME_DATA/%s_nor.tga" % base})
    write_json("Terrain/Materials/vox_earth_materialset.json",
               {"groundMaterials": {"name": "Voxel Earth", "width": 64, "height": 64, "textures": textures}})


def renderable(name):
    return {
        "lodList": [{
            "mesh": "$GAME_DATA/Terrain/VoxelMeshes/Mesh/%s.mesh" % name,
            "subMeshList": [{"material": "Dif", "textureList": ["$GAME_DATA/Terrain/VoxelMeshes/Textures/vm_earth_dif.tga"]}],
        }]
    }


def main():
    write_tga("Terrain/VoxelMeshes/Textures/vm_earth_dif.tga", 64, 64, earth)
    meshes = [
        (MOUND, "vm_mound", mound(24.0, 12.0), "a round hill 12 m across and 3 m high, in cells",
         {"priority": 0, "material": 0, "blurMode": 4, "subtractive": False}),
        (RAMP, "vm_ramp", ramp(16.0, 32.0, 8.0), "a ramp 4 m wide rising 2 m over 8 m, in cells",
         {"priority": 10, "material": 1, "blurMode": 0, "subtractive": False}),
        (TUNNEL, "vm_tunnel", tunnel(6.0, 40.0), "a bore 3 m across and 10 m long along x, in cells",
         {"priority": 20, "material": 0, "blurMode": 1, "subtractive": True}),
    ]
    entries = []
    for uuid, name, mesh, comment, settings in meshes:
        mesh.write("Terrain/VoxelMeshes/Mesh/%s.mesh" % name, comment)
        write_json("Terrain/VoxelMeshes/%s.rend" % name, renderable(name))
        entry = {"uuid": uuid, "name": name, "renderable": "$GAME_DATA/Terrain/VoxelMeshes/%s.rend" % name}
        entry.update(settings)
        entry["scale"] = [0.25, 0.25, 0.25]
        entries.append(entry)
    write_json("Terrain/Database/voxelmeshes.json", {"voxelMeshList": entries})
    voxel_material_set()


if __name__ == "__main__":
    main()
