#!/usr/bin/env python3
"""Writes the default terrain assets and ground clutter under data/:
- data/Data/Terrain/Assets/: meshes (Wavefront OBJ text as ".mesh"), diffuse textures (TGA) and
  renderables (.rend) of a rock, a tree and a bush. Meshes are in cells (0.25 m), as tiles place
  assets at scale 0.25; each has a sub-mesh with one texture (the rock a second one, moss drawn as
  a mesh decal over its top), and an impostor threshold so that it is drawn as its impostor in
  the distance.
- data/Data/Terrain/Database/AssetSets/asset_default.json and the asset set list naming it.
- data/Data/Terrain/Database/clutter.json with its meshes and 256 x 256 textures: a grass tuft, a
  flower tuft and pebbles. Clutter meshes are in cells across and 0..1 upwards (the kind's
  "height" scales them). The two tufts also have a 32 x 32 picture of themselves seen from the
  side, drawn in their place in the distance; pebbles are too small to be seen that far.
Everything is generated; run it again after changing it:  tools/make_asset_content.py [root]
"""
import json
import math
import os
import random
import struct
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
DATA = os.path.join(ROOT, "data", "Data")

# Fixed uuids: tiles and saves name assets and clutter kinds by them.
ROCK = "7d1a0c00-3b5e-4e11-9a40-2c7f00000001"
TREE = "7d1a0c00-3b5e-4e11-9a40-2c7f00000002"
BUSH = "7d1a0c00-3b5e-4e11-9a40-2c7f00000003"
GRASS = "7d1a0c00-3b5e-4e11-9a40-2c7f00000101"
FLOWERS = "7d1a0c00-3b5e-4e11-9a40-2c7f00000102"
PEBBLES = "7d1a0c00-3b5e-4e11-9a40-2c7f00000103"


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
    def __init__(self):
        self.v, self.vt, self.vn, self.f = [], [], [], []
        # (material name, first face) of each part after the first; every part is a sub-mesh.
        self.parts = []

    def vertex(self, p, n, uv):
        self.v.append(p)
        l = math.sqrt(sum(c * c for c in n)) or 1.0
        self.vn.append(tuple(c / l for c in n))
        self.vt.append(uv)
        return len(self.v)

    def tri(self, a, b, c):
        self.f.append((a, b, c))

    def part(self, name):
        """Faces from here on form a sub-mesh of their own."""
        self.parts.append((name, len(self.f)))

    def write(self, rel, comment):
        lines = ["# " + comment]
        lines += ["v %.4f %.4f %.4f" % p for p in self.v]
        lines += ["vt %.4f %.4f" % t for t in self.vt]
        lines += ["vn %.4f %.4f %.4f" % n for n in self.vn]
        starts = {first: name for name, first in self.parts}
        if self.parts:
            lines.append("usemtl base")
        for i, (a, b, c) in enumerate(self.f):
            if i in starts:
                lines.append("usemtl " + starts[i])
            lines.append("f %d/%d/%d %d/%d/%d %d/%d/%d" % (a, a, a, b, b, b, c, c, c))
        with open(path(rel), "w", newline="\n") as f:
            f.write("\n".join(lines) + "\n")


def blob(mesh, centre, radius, squash, rng, roughness, u0, u1, rings=7, segments=10, flat_below=None):
    """A lumpy ball: rings of vertices around z, each pushed in or out a little."""
    rows = []
    for i in range(rings + 1):
        theta = math.pi * i / rings
        row = []
        for j in range(segments + 1):
            phi = 2 * math.pi * (j % segments) / segments
            n = (math.sin(theta) * math.cos(phi), math.sin(theta) * math.sin(phi), math.cos(theta))
            k = 1.0 + (rng.uniform(-roughness, roughness) if 0 < i < rings else 0.0)
            p = [centre[0] + n[0] * radius * k, centre[1] + n[1] * radius * k, centre[2] + n[2] * radius * k * squash]
            if flat_below is not None:
                p[2] = max(p[2], flat_below)
            uv = (u0 + (u1 - u0) * j / segments, 1.0 - i / rings)
            row.append(mesh.vertex(tuple(p), (n[0], n[1], n[2] / max(squash, 0.1)), uv))
        rows.append(row)
    for i in range(rings):
        for j in range(segments):
            a, b, c, d = rows[i][j], rows[i][j + 1], rows[i + 1][j + 1], rows[i + 1][j]
            mesh.tri(a, d, c)
            mesh.tri(a, c, b)


def cap_shell(mesh, source_faces, offset, min_up, texture_scale):
    """A mesh decal over the upward faces of a mesh: those faces copied a little out along their
    corners' normals, so that the decal lies just in front of the surface it covers (its program
    keeps the surface's normal and draws only where its texture is solid). Texture coordinates are
    planar from above."""
    mesh.part("decal")
    for a, b, c in source_faces:
        if min(mesh.vn[i - 1][2] for i in (a, b, c)) < min_up:
            continue
        out = []
        for i in (a, b, c):
            p, vn = mesh.v[i - 1], mesh.vn[i - 1]
            q = tuple(p[k] + vn[k] * offset for k in range(3))
            out.append(mesh.vertex(q, vn, (q[0] * texture_scale + 0.5, q[1] * texture_scale + 0.5)))
        mesh.tri(*out)


def cylinder(mesh, radius, height, segments, u0, u1):
    for j in range(segments):
        a0, a1 = 2 * math.pi * j / segments, 2 * math.pi * (j + 1) / segments
        p = [(math.cos(a) * radius, math.sin(a) * radius) for a in (a0, a1)]
        n = [(math.cos(a), math.sin(a), 0.0) for a in (a0, a1)]
        ua, ub = u0 + (u1 - u0) * j / segments, u0 + (u1 - u0) * (j + 1) / segments
        v0 = mesh.vertex((p[0][0], p[0][1], 0.0), n[0], (ua, 0.0))
        v1 = mesh.vertex((p[1][0], p[1][1], 0.0), n[1], (ub, 0.0))
        v2 = mesh.vertex((p[1][0], p[1][1], height), n[1], (ub, 1.0))
        v3 = mesh.vertex((p[0][0], p[0][1], height), n[0], (ua, 1.0))
        mesh.tri(v0, v1, v2)
        mesh.tri(v0, v2, v3)


def noise_texture(rel, base, variation, seed, split=None, size=64):
    rng = random.Random(seed)
    values = [[rng.uniform(-1, 1) for _ in range(size)] for _ in range(size)]

    def pixel(x, y):
        colour = base if split is None or x < size // 2 else split
        k = 1.0 + variation * values[y][x]
        return tuple(max(0, min(255, int(c * k))) for c in colour) + (255,)

    write_tga(rel, size, size, pixel)


def moss_texture(rel, seed, size=64):
    """Patches of moss: solid green where a few overlapping blobs lie, clear between them (the
    mesh decal draws only its solid texels). Clear texels keep the moss colour for the mip levels."""
    rng = random.Random(seed)
    blobs = [(rng.uniform(0, size), rng.uniform(0, size), rng.uniform(5, 12)) for _ in range(14)]
    grain = [[rng.uniform(-1, 1) for _ in range(size)] for _ in range(size)]

    def pixel(x, y):
        k = 1.0 + 0.2 * grain[y][x]
        colour = tuple(max(0, min(255, int(c * k))) for c in (62, 92, 30))
        cover = 0.0
        for bx, by, r in blobs:
            # Wrapped, so that the patches tile.
            dx = min(abs(x - bx), size - abs(x - bx))
            dy = min(abs(y - by), size - abs(y - by))
            cover = max(cover, 1.0 - math.sqrt(dx * dx + dy * dy) / r)
        return colour + (255 if cover + 0.15 * grain[y][x] > 0.25 else 0,)

    write_tga(rel, size, size, pixel)


def assets():
    rng = random.Random(11)
    rock = Mesh()
    blob(rock, (0, 0, 1.5), 4.5, 0.7, rng, 0.18, 0.0, 1.0, flat_below=-0.5)
    # Moss on the boulder's top: a mesh decal over the faces that look up, 1 cm in front of them.
    cap_shell(rock, list(rock.f), 0.04, 0.55, 1.0 / 9.0)
    rock.write("Terrain/Assets/Mesh/rock_01.mesh",
               "a lumpy boulder about 2 m across, in cells; its second sub-mesh the moss decal on its top")
    tree = Mesh()
    cylinder(tree, 1.2, 16.0, 8, 0.0, 0.5)
    blob(tree, (0, 0, 22.0), 8.0, 1.1, rng, 0.15, 0.5, 1.0)
    tree.write("Terrain/Assets/Mesh/tree_01.mesh", "a round-crowned tree about 7.5 m tall, in cells")
    bush = Mesh()
    blob(bush, (0, 0, 2.0), 4.0, 0.65, rng, 0.2, 0.0, 1.0, flat_below=0.0)
    bush.write("Terrain/Assets/Mesh/bush_01.mesh", "a low bush about 2 m across, in cells")
    noise_texture("Terrain/Assets/Textures/rock_01_dif.tga", (128, 124, 118), 0.18, 1)
    moss_texture("Terrain/Assets/Textures/rock_01_moss_dif.tga", 4)
    noise_texture("Terrain/Assets/Textures/tree_01_dif.tga", (96, 66, 40), 0.2, 2, split=(58, 110, 44))
    noise_texture("Terrain/Assets/Textures/bush_01_dif.tga", (70, 118, 52), 0.22, 3)
    for name, threshold in (("rock_01", 40), ("tree_01", 60), ("bush_01", 40)):
        sub_meshes = [{"material": "Dif", "textureList": ["$GAME_DATA/Terrain/Assets/Textures/%s_dif.tga" % name]}]
        if name == "rock_01":
            sub_meshes.append({"material": "MeshDecal",
                               "textureList": ["$GAME_DATA/Terrain/Assets/Textures/rock_01_moss_dif.tga"]})
        write_json("Terrain/Assets/%s.rend" % name, {
            "impostorThreshold": threshold,
            "smallestVisibleSize": 4,
            "lodList": [{
                "mesh": "$GAME_DATA/Terrain/Assets/Mesh/%s.mesh" % name,
                "subMeshList": sub_meshes,
            }],
        })
    write_json("Terrain/Database/AssetSets/asset_default.json", {"assetListRenderable": [
        {"uuid": ROCK, "name": "asset_rock_01", "renderable": "$GAME_DATA/Terrain/Assets/rock_01.rend",
         "slope": "rotate", "category": "Rocks"},
        {"uuid": TREE, "name": "asset_tree_01", "renderable": "$GAME_DATA/Terrain/Assets/tree_01.rend",
         "category": "Trees"},
        {"uuid": BUSH, "name": "asset_bush_01", "renderable": "$GAME_DATA/Terrain/Assets/bush_01.rend",
         "slope": "skew", "category": "Bushes"},
    ]})
    write_json("Terrain/Database/assetsets.json",
               {"assetSetList": [{"assetSet": "$GAME_DATA/Terrain/Database/AssetSets/asset_default.json"}]})


# The blades' colours from root to tip. The ground's colour tints them as it tints the ground's
# grass, whose texture they average to as drawn, so that tufts have the colour of their ground.
GRASS_BASE, GRASS_TIP = (52, 92, 52), (130, 170, 104)
FLOWERS_BASE, FLOWERS_TIP = (50, 96, 57), (110, 160, 90)


def clutter():
    grass = Mesh()
    for k in range(3):
        a = math.pi * k / 3
        dx, dy = math.cos(a) * 1.6, math.sin(a) * 1.6
        n = (-math.sin(a), math.cos(a), 0.4)
        v0 = grass.vertex((-dx, -dy, 0.0), n, (0.0, 0.0))
        v1 = grass.vertex((dx, dy, 0.0), n, (1.0, 0.0))
        v2 = grass.vertex((dx, dy, 1.0), n, (1.0, 1.0))
        v3 = grass.vertex((-dx, -dy, 1.0), n, (0.0, 1.0))
        grass.tri(v0, v1, v2)
        grass.tri(v0, v2, v3)
        grass.tri(v0, v2, v1)
        grass.tri(v0, v3, v2)
    grass.write("Terrain/Clutter/Mesh/clutter_tuft.mesh", "three crossed quads, 0.8 m across, 0..1 high")
    rng = random.Random(5)
    pebbles = Mesh()
    for k in range(3):
        blob(pebbles, (rng.uniform(-1.5, 1.5), rng.uniform(-1.5, 1.5), 0.3), 0.6, 0.6, rng, 0.2, 0.0, 1.0,
             rings=4, segments=6, flat_below=0.0)
    pebbles.write("Terrain/Clutter/Mesh/clutter_pebbles.mesh", "three pebbles, 0..1 high")

    def blades(colour, tip, seed, flowers=False):
        rng = random.Random(seed)
        blades = [(rng.randrange(8, 248), rng.randrange(3, 7), rng.uniform(0.55, 1.0)) for _ in range(70)]
        heads = [(rng.randrange(20, 236), rng.randrange(170, 236)) for _ in range(8)] if flowers else []

        def pixel(x, y):
            t = y / 255.0
            blade = tuple(int(colour[i] * (1 - t) + tip[i] * t) for i in range(3))
            for hx, hy in heads:
                if (x - hx) ** 2 + (y - hy) ** 2 < 90:
                    return (235, 210, 70, 255) if (hx // 7) % 2 else (220, 90, 150, 255)
            for bx, w, h in blades:
                top = int(h * 255)
                if y <= top and abs(x - bx - (y / 255.0) ** 2 * 10) < w * (1.0 - y / 300.0):
                    return blade + (255,)
            # Clear texels keep the blades' colour: the smaller mip levels average them in, and
            # black there would darken every distant tuft.
            return blade + (0,)
        return pixel

    write_tga("Terrain/Clutter/Textures/clutter_grass_dif.tga", 256, 256, blades(GRASS_BASE, GRASS_TIP, 7))
    write_tga("Terrain/Clutter/Textures/clutter_flowers_dif.tga", 256, 256,
              blades(FLOWERS_BASE, FLOWERS_TIP, 8, flowers=True))
    def tuft_picture(colour, tip, seed, flowers=False):
        """The tuft from the side, filling its picture: its outline is mostly solid, so that the
        smallest mip levels, which average the coverage, still pass the alpha test."""
        rng = random.Random(seed)
        tips = [rng.uniform(0.55, 1.0) for _ in range(32)]
        heads = [(rng.randrange(4, 28), rng.randrange(20, 29)) for _ in range(3)] if flowers else []

        def pixel(x, y):
            t = y / 31.0
            blade = tuple(int(colour[i] * (1 - t) + tip[i] * t) for i in range(3))
            for hx, hy in heads:
                if (x - hx) ** 2 + (y - hy) ** 2 < 4:
                    return (235, 210, 70, 255) if hx % 2 else (220, 90, 150, 255)
            # Narrower towards the top, each column ending at its own blade tip.
            edge = abs(x - 15.5) / 16.0
            top = tips[x] * (1.0 - 0.45 * edge * edge) * 31.0
            return blade + ((255,) if y <= top else (0,))
        return pixel

    write_tga("Terrain/Clutter/Textures/clutter_grass_imp.tga", 32, 32, tuft_picture(GRASS_BASE, GRASS_TIP, 17))
    write_tga("Terrain/Clutter/Textures/clutter_flowers_imp.tga", 32, 32,
              tuft_picture(FLOWERS_BASE, FLOWERS_TIP, 18, flowers=True))
    write_tga("Terrain/Clutter/Textures/clutter_pebbles_dif.tga", 256, 256,
              lambda x, y: (120 + (x * 7 + y * 13) % 23, 116 + (x * 5 + y * 3) % 19, 108, 255))
    write_json("Terrain/Database/clutter.json", {"clutterList": [
        {"uuid": GRASS, "name": "clutter_grass", "mesh": "$GAME_DATA/Terrain/Clutter/Mesh/clutter_tuft.mesh",
         "texture": "$GAME_DATA/Terrain/Clutter/Textures/clutter_grass_dif.tga",
         "impostor_texture": "$GAME_DATA/Terrain/Clutter/Textures/clutter_grass_imp.tga", "height": 2.4,
         "scaleVariance": 0.3, "groundNormal": True, "wind": True, "slope": "skew"},
        {"uuid": FLOWERS, "name": "clutter_flowers", "mesh": "$GAME_DATA/Terrain/Clutter/Mesh/clutter_tuft.mesh",
         "texture": "$GAME_DATA/Terrain/Clutter/Textures/clutter_flowers_dif.tga",
         "impostor_texture": "$GAME_DATA/Terrain/Clutter/Textures/clutter_flowers_imp.tga", "height": 2.0,
         "scaleVariance": 0.25, "groundNormal": True, "wind": True},
        {"uuid": PEBBLES, "name": "clutter_pebbles",
         "mesh": "$GAME_DATA/Terrain/Clutter/Mesh/clutter_pebbles.mesh",
         "texture": "$GAME_DATA/Terrain/Clutter/Textures/clutter_pebbles_dif.tga", "height": 1.0,
         "scaleVariance": 0.2, "slope": "rotate"},
    ]})


def main():
    assets()
    clutter()
    # Survival adds no clutter kinds of its own yet; its list is read after the game's.
    with open(os.path.join(ROOT, "data", "Survival", "Terrain", "Database", "clutter.json"), "w", newline="\n") as f:
        f.write(json.dumps({"clutterList": []}, indent=2) + "\n")


if __name__ == "__main__":
    main()
