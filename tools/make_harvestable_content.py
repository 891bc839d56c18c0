#!/usr/bin/env python3
"""Writes the default harvestable content under data/: the game root's harvestable set list and its
one set of plain harvestables (rocks, a crate stack, a fence post, a tree, grass); the boulder and
the tree are drawn with the terrain assets' renderables (tools/make_asset_content.py), the others
with models of their own written here (data/Data/Harvestables/Assets/: meshes, textures and .rend
files). Collision sizes and models are in cells, as a placed harvestable's scale is the cell ratio
(0.25 m); a collision box is centred on the harvestable's origin, and so is the model that fills it.
tools/make_survival_content.py draws its metal heap with metal_heap() and its bench kinematic with
bench() from here. Everything is
generated here; run it again after changing it:  tools/make_harvestable_content.py [repository root]"""
import json
import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_asset_content import Mesh, blob, noise_texture, write_tga  # noqa: E402

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
DATA = os.path.join(ROOT, "data")
SET = "$GAME_DATA/Harvestables/Database/HarvestableSets/hvs_basic.json"
ASSETS = "Harvestables/Assets"


def outward_tri(mesh, a, b, c):
    """A triangle wound counter-clockwise seen from the side its corners' normals face."""
    pa, pb, pc = mesh.v[a - 1], mesh.v[b - 1], mesh.v[c - 1]
    u = [pb[k] - pa[k] for k in range(3)]
    w = [pc[k] - pa[k] for k in range(3)]
    cross = (u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0])
    if sum(cross[k] * mesh.vn[a - 1][k] for k in range(3)) < 0:
        b, c = c, b
    mesh.tri(a, b, c)


def box(mesh, centre, half, yaw=0.0, u=(0.0, 1.0), v=(0.0, 1.0)):
    """A box of half extents half around centre, turned by yaw about z; every face has the texture's
    whole u..v range, so that a crate's boards show on each side."""
    c, s = math.cos(yaw), math.sin(yaw)

    def turn(x, y, z):
        return (centre[0] + x * c - y * s, centre[1] + x * s + y * c, centre[2] + z)

    hx, hy, hz = half
    # Each face: its normal axis and sign, and the two axes across it (counter-clockwise seen from outside).
    for axis, sign in ((0, 1), (0, -1), (1, 1), (1, -1), (2, 1), (2, -1)):
        a, b = [k for k in range(3) if k != axis]
        corners = []
        for da, db in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
            p = [0.0, 0.0, 0.0]
            p[axis] = sign * half[axis]
            p[a] = da * half[a]
            p[b] = db * half[b]
            corners.append((p, (u[0] if da < 0 else u[1], v[0] if db < 0 else v[1])))
        n = [0.0, 0.0, 0.0]
        n[axis] = float(sign)
        nt = turn(*n)
        normal = (nt[0] - centre[0], nt[1] - centre[1], nt[2] - centre[2])
        ids = [mesh.vertex(turn(*p), normal, uv) for p, uv in corners]
        outward_tri(mesh, ids[0], ids[1], ids[2])
        outward_tri(mesh, ids[0], ids[2], ids[3])


def write_renderable(folder, name, key):
    write_json(folder + "/%s.rend" % name, {
        "smallestVisibleSize": 1,
        "lodList": [{
            "mesh": "%s/%s/Mesh/%s.mesh" % (key, ASSETS, name),
            "subMeshList": [{"material": "Dif", "textureList": ["%s/%s/Textures/%s_dif.tga" % (key, ASSETS, name)]}],
        }],
    })


def planks_texture(rel, seed, size=64):
    """Boards of a crate: four planks across with dark seams and a darker frame around the face."""
    rng = random.Random(seed)
    grain = [[rng.uniform(-1, 1) for _ in range(size)] for _ in range(size)]
    shades = [rng.uniform(0.9, 1.1) for _ in range(4)]

    def pixel(x, y):
        frame = x < 5 or y < 5 or x >= size - 5 or y >= size - 5
        seam = (y % (size // 4)) in (0, 1)
        k = (0.62 if frame else shades[y * 4 // size]) * (0.55 if seam and not frame else 1.0)
        k *= 1.0 + 0.12 * grain[y][x]
        return tuple(max(0, min(255, int(c * k))) for c in (176, 128, 74)) + (255,)

    write_tga(rel, size, size, pixel)


def models(data):
    """The harvestables' own models under data/Data/Harvestables/Assets, each filling its collision."""
    folder = os.path.join(data, "Data", ASSETS)
    rng = random.Random(21)
    # Two crates stacked, the upper one turned a little: the 4 x 4 x 8 box around the origin.
    crates = Mesh()
    box(crates, (0, 0, -2.0), (2.0, 2.0, 2.0))
    box(crates, (0, 0, 2.0), (1.75, 1.75, 2.0), yaw=0.12)
    crates.write(os.path.join(folder, "Mesh/hvs_crate_stack.mesh"), "two crates stacked, 4 x 4 x 8 cells around the origin")
    planks_texture(os.path.join(folder, "Textures/hvs_crate_stack_dif.tga"), 1)
    # A square post with a pointed top: 1 x 1 x 6 around the origin.
    post = Mesh()
    box(post, (0, 0, -0.4), (0.5, 0.5, 2.6), v=(0.0, 0.87))
    tip = post.vertex((0.0, 0.0, 3.0), (0, 0, 1), (0.5, 1.0))
    for k in range(4):
        a0, a1 = math.pi / 4 + k * math.pi / 2, math.pi / 4 + (k + 1) * math.pi / 2
        r = 0.5 * math.sqrt(2)
        mid = (a0 + a1) / 2
        n = (math.cos(mid), math.sin(mid), 1.0)
        p0 = post.vertex((math.cos(a0) * r, math.sin(a0) * r, 2.2), n, (0.0, 0.87))
        p1 = post.vertex((math.cos(a1) * r, math.sin(a1) * r, 2.2), n, (1.0, 0.87))
        outward_tri(post, p0, p1, tip)
    post.write(os.path.join(folder, "Mesh/hvs_fence_post.mesh"), "a pointed fence post, 1 x 1 x 6 cells around the origin")
    noise_texture(os.path.join(folder, "Textures/hvs_fence_post_dif.tga"), (120, 86, 52), 0.22, 2)
    # Tall grass (it has no collision): a dozen blades from the origin up to about 3.5 cells, each a
    # thin triangle seen from both sides.
    grass = Mesh()
    for _ in range(12):
        a = rng.uniform(0, 2 * math.pi)
        x, y = rng.uniform(-0.9, 0.9), rng.uniform(-0.9, 0.9)
        w, h = rng.uniform(0.15, 0.25), rng.uniform(2.4, 3.5)
        dx, dy = math.cos(a) * w, math.sin(a) * w
        lean = rng.uniform(-0.6, 0.6)
        n = (-math.sin(a), math.cos(a), 0.3)
        back = (-n[0], -n[1], n[2])
        for normal in (n, back):
            v0 = grass.vertex((x - dx, y - dy, 0.0), normal, (0.0, 0.0))
            v1 = grass.vertex((x + dx, y + dy, 0.0), normal, (1.0, 0.0))
            v2 = grass.vertex((x + lean * math.sin(a), y - lean * math.cos(a), h), normal, (0.5, 1.0))
            outward_tri(grass, v0, v1, v2)
    grass.write(os.path.join(folder, "Mesh/hvs_tall_grass.mesh"), "a dozen blades of grass, up to 3.5 cells tall")
    write_tga(os.path.join(folder, "Textures/hvs_tall_grass_dif.tga"), 16, 64,
              lambda x, y: tuple(int(c0 + (c1 - c0) * y / 63) for c0, c1 in ((52, 130), (92, 170), (52, 104))) + (255,))
    # A pebble filling the one-cell cube of its collision.
    pebble = Mesh()
    blob(pebble, (0, 0, 0), 0.5, 0.7, rng, 0.15, 0.0, 1.0, rings=5, segments=8)
    pebble.write(os.path.join(folder, "Mesh/hvs_pebble.mesh"), "a pebble one cell across around the origin")
    noise_texture(os.path.join(folder, "Textures/hvs_pebble_dif.tga"), (134, 128, 118), 0.18, 3)
    for name in ("hvs_crate_stack", "hvs_fence_post", "hvs_tall_grass", "hvs_pebble"):
        write_renderable("Data/" + ASSETS, name, "$GAME_DATA")


def metal_heap(data):
    """Survival's metal heap under data/Survival/Harvestables/Assets: bent plates on a low mound of
    grey metal, filling its 4 x 4 x 2 box around the origin."""
    folder = os.path.join(data, "Survival", ASSETS)
    rng = random.Random(31)
    heap = Mesh()
    blob(heap, (0, 0, -1.0), 1.75, 1.05, rng, 0.12, 0.0, 0.5, flat_below=-1.0)
    box(heap, (-0.5, 0.3, 0.35), (1.2, 0.7, 0.12), yaw=0.5, u=(0.5, 1.0))
    box(heap, (0.7, -0.4, 0.1), (0.9, 0.6, 0.1), yaw=-0.9, u=(0.5, 1.0))
    box(heap, (0.2, 0.9, 0.0), (0.15, 0.15, 0.9), yaw=0.3, u=(0.5, 1.0))
    heap.write(os.path.join(folder, "Mesh/hvs_survival_metalheap.mesh"),
               "a heap of bent plates, 4 x 4 x 2 cells around the origin")
    noise_texture(os.path.join(folder, "Textures/hvs_survival_metalheap_dif.tga"), (112, 108, 100), 0.25, 4,
                  split=(150, 156, 164))
    write_renderable("Survival/" + ASSETS, "hvs_survival_metalheap", "$SURVIVAL_DATA")


BENCH_SEAT_HEIGHT = 1.8  # cells: the seat's top stands 0.45 m over the ground


def bench(data):
    """Survival's bench kinematic under data/Survival/Kinematics/Assets: a plank seat on two leg
    boards, 6 cells long and 1.8 deep. Its origin is the middle of the seat's top, where a sitter's
    hips go; the model and its collision hull (one box of the whole bench) reach down from there to
    the ground, 1.8 cells below."""
    folder = os.path.join(data, "Survival", "Kinematics", "Assets")
    seat = Mesh()
    box(seat, (0, 0, -0.15), (3.0, 0.9, 0.15), u=(0.0, 0.5))
    for x in (-2.5, 2.5):
        box(seat, (x, 0, -0.3 - (BENCH_SEAT_HEIGHT - 0.3) / 2), (0.2, 0.8, (BENCH_SEAT_HEIGHT - 0.3) / 2),
            u=(0.5, 1.0))
    # A rail between the legs keeps them square.
    box(seat, (0, 0, -1.1), (2.3, 0.12, 0.12), u=(0.5, 1.0))
    seat.write(os.path.join(folder, "Mesh/kin_survival_bench.mesh"),
               "a plank bench, 6 x 1.8 cells, its seat's top at the origin and its feet 1.8 cells below")
    hull = Mesh()
    box(hull, (0, 0, -BENCH_SEAT_HEIGHT / 2), (3.0, 0.9, BENCH_SEAT_HEIGHT / 2))
    hull.write(os.path.join(folder, "Mesh/kin_survival_bench_col.mesh"),
               "the bench's collision: one box from its seat's top at the origin down to its feet")
    noise_texture(os.path.join(folder, "Textures/kin_survival_bench_dif.tga"), (168, 120, 70), 0.16, 5,
                  split=(112, 80, 48))
    write_json("Survival/Kinematics/Assets/kin_survival_bench.rend", {
        "smallestVisibleSize": 1,
        "lodList": [{
            "mesh": "$SURVIVAL_DATA/Kinematics/Assets/Mesh/kin_survival_bench.mesh",
            "subMeshList": [{"material": "Dif", "textureList": [
                "$SURVIVAL_DATA/Kinematics/Assets/Textures/kin_survival_bench_dif.tga"]}],
        }],
    })


def write_json(rel, value):
    path = os.path.join(DATA, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(json.dumps(value, indent=2) + "\n")


def own(name):
    return "$GAME_DATA/%s/%s.rend" % (ASSETS, name)


def main():
    models(DATA)
    # Fixed uuids: placed harvestables and saves name their types by them.
    harvestables = [
        {"uuid": "3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3d01", "name": "hvs_boulder_small", "size": 1,
         "material": "Rock", "mass": 2000, "col_sphere": {"diameter": 6}, "slope": "rotate",
         "renderable": "$GAME_DATA/Terrain/Assets/rock_01.rend",
         "color": ["8a8780", "9c978d", "77736c"]},
        {"uuid": "3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3d02", "name": "hvs_crate_stack", "size": 0,
         "material": "Wood", "mass": 150, "removable": True, "destroyTime": 1.5,
         "col_box": {"x": 4, "y": 4, "z": 8}, "renderable": own("hvs_crate_stack")},
        {"uuid": "3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3d03", "name": "hvs_fence_post", "size": 0,
         "material": "Wood", "mass": 40, "col_box": [1, 1, 6], "slope": "skew",
         "collides": {"projectile": False}, "renderable": own("hvs_fence_post")},
        {"uuid": "3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3d04", "name": "hvs_tall_grass", "size": 0,
         "slope": "skew", "collides": {"character": False, "body": False, "projectile": False, "melee": False},
         "renderable": own("hvs_tall_grass")},
        {"uuid": "3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3d05", "name": "hvs_pebble", "size": 0,
         "material": "Rock", "mass": 5, "removable": True, "col": "$GAME_DATA/Mesh/cube.mesh",
         "renderable": own("hvs_pebble")},
        {"uuid": "3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3d06", "name": "hvs_pine_tree", "size": 2, "type": "tree",
         "material": "Wood", "mass": 800, "destroyTime": 3, "col_box": {"x": 3, "y": 3, "z": 32},
         "disableClutter": True, "color": "5d7a45",
         "renderable": "$GAME_DATA/Terrain/Assets/tree_01.rend"},
    ]
    write_json("Data/Harvestables/Database/harvestablesets.json", {"harvestableSetList": [{"name": SET}]})
    write_json("Data/Harvestables/Database/HarvestableSets/hvs_basic.json", {"harvestableList": harvestables})


if __name__ == "__main__":
    main()
