#!/usr/bin/env python3
"""Writes the meshes of the default content:
- data/Data/Mesh/Projectiles/loot.obj: the crate a dropped item flies as.
- data/Data/Mesh/Parts/*.obj: one mesh per kind of default part (wheels, bearings, engines, seats,
  thrusters, lights, pipes ...), sized to the part's collision in metres (a grid cell is 0.25 m),
  with normals and texture coordinates, one material each; the driver seat also as a skinned
  Collada file (driver_seat.dae) with the joints "j_root" and "j_ratt" its steering wheel is read
  from and its steering wheel on "j_wheel", whose "steer" animation (driver_seat_steer.dae) turns
  it from full left to full right lock.
- data/Survival/Objects/Mesh/*.dae: the survival food and drink (ration, water bottle, berry) in a
  hand joint's frame, as their item windows draw them; and, in
  data/ChallengeData/Character/Char_builderbot/Animations/, the challenge robot's list of moves
  with each hand tool (the player character's, over the same joints).
- data/Data/Character/...: the player character as skinned Collada files over one joint tree
  (root_jnt, jnt_hips, jnt_spine2 and jnt_head, the arms jnt_left_arm / jnt_right_arm with their
  hands, the legs jnt_left_upleg / jnt_right_upleg with their feet; authored Z up, written Y up
  with the front along +Z): the third-person animation base
  with the whole body and its "idle" animation, the "walk" and swimming animations, the movement
  animations the animated character blends ("run", "sprint", "jump", "crouch_idle", "crouch_fwd",
  "climb", "drive_idle", "tumble", and the menu scene's "menu_idle", one file each), the body part
  files (head, hair, chest, hands, legs, feet, backpack) of both body types and the six garments the
  first challenge pack rewards (trial cap, jacket, trousers, gloves, boots and pack), the first-person arms
  with their "fp_idle" animation, and the renderable (.rend) files that name them; the player
  lift (a base frame and its "Top" platform, with its "lift_open" animation); the hand tools the
  third-person character holds (small hammer, impact driver, crowbar: bound to the right hand)
  with their use and idle animations, and the small hammer alone in the hand's frame (the model
  its item windows and icons show); the first-person arms (their own joint tree in the view
  model's units) and the three tools as the first-person hands hold them, with their use
  animations.
- data/ChallengeData/Character/Char_builderbot/Animations/...: the challenge robot (the builder
  character's look) over the same joints, painted in the palette's flat colours, whose renderable
  plays the player character's animations; its first-person hands and arms.
- data/Data/Textures/Tools/tool_palette.tga: the flat colours the hand tools, the lift and the
  garments are painted in (the colours of the tools' pictures).
- data/Data/Plotsmith/gui_gizmo_{translate,rotation,scale}: the editors' transform gizmo in its
  unit space (Z up): the models (.obj with one sub-mesh per handle in handle order, the arrows or
  planes, rings and scale handles along X, Y and Z, then the centre cube of the translation and
  scale gizmos) with their .rend files, and the collision meshes the mouse ray is tested against
  (_col.fbx, ASCII FBX, one sub-mesh per handle: six, three and three); the gizmo palette
  t_gui_gizmo_dif.tga (cells red, green, blue and light grey: X, Y, Z and the centre) and the lit
  handle's t_gui_gizmo_hoovered_dif.tga (the same cells all yellow).

Run from the repository root (or pass it): tools/make_meshes.py [root]
"""
import json
import math
import os
import sys

CELL = 0.25


# Meshes ------------------------------------------------------------------------------------------
class Mesh:
    """Triangles of (position, normal, uv) corners; every corner is its own vertex."""

    def __init__(self):
        self.corners = []  # (p, n, uv), three per triangle
        self.joints = []  # joint name per corner, for skinned meshes

    def quad(self, a, b, c, d, normal, joint=None):
        uvs = [(0.0, 0.0), (1.0, 0.0), (1.0, 1.0), (0.0, 1.0)]
        for i in (0, 1, 2, 0, 2, 3):
            self.corners.append(((a, b, c, d)[i], normal, uvs[i]))
            self.joints.append(joint)

    def triangle(self, a, b, c, joint=None):
        n = normalise(cross(sub(b, a), sub(c, a)))
        for p, uv in ((a, (0.0, 0.0)), (b, (1.0, 0.0)), (c, (0.5, 1.0))):
            self.corners.append((p, n, uv))
            self.joints.append(joint)

    def add(self, other):
        self.corners += other.corners
        self.joints += other.joints


# The hand tools and the lift take flat colours from one palette texture: a row of square cells,
# one colour each, the same colours the tools' pictures are drawn in. A painted face has every uv
# at its cell's centre (only u matters: the row is one cell high).
WOOD, STEEL, DARK, RED, YELLOW, BLUE, WHITE, ORANGE = ((150, 98, 52), (170, 176, 184), (70, 74, 82),
                                                       (206, 52, 40), (240, 196, 40), (52, 110, 200),
                                                       (236, 236, 228), (232, 128, 36))
PALETTE = [WOOD, STEEL, DARK, RED, YELLOW, BLUE, WHITE, ORANGE]
PALETTE_CELL = 16
PALETTE_TEXTURE = "$GAME_DATA/Textures/Tools/tool_palette.tga"


def at_cell(mesh, cell, cells):
    """The mesh with every corner's uv at the middle of cell `cell` of a row of `cells`."""
    u = (cell + 0.5) / cells
    mesh.corners = [(p, n, (u, 0.5)) for p, n, _uv in mesh.corners]
    return mesh


def painted(mesh, colour):
    """The mesh with every corner's uv at the colour's palette cell."""
    return at_cell(mesh, PALETTE.index(colour), len(PALETTE))


def cells_tga(colours, cell):
    """A row of square cells, one colour each, as an uncompressed 32-bit TGA (BGRA, bottom row first)."""
    width, height = cell * len(colours), cell
    header = bytes([0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, width & 0xFF, width >> 8, height & 0xFF, height >> 8,
                    32, 8])
    row = b"".join(bytes((b, g, r, 255)) * cell for r, g, b in colours)
    return header + row * height


def palette_tga():
    """The palette as a row of cells."""
    return cells_tga(PALETTE, PALETTE_CELL)


def sub(a, b):
    return tuple(a[i] - b[i] for i in range(3))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def normalise(v):
    length = math.sqrt(sum(c * c for c in v)) or 1.0
    return tuple(c / length for c in v)


def box(centre, size, joint=None):
    """An axis-aligned box; faces wound counter-clockwise seen from outside."""
    mesh = Mesh()
    cx, cy, cz = centre
    hx, hy, hz = (s / 2 for s in size)

    def p(x, y, z):
        return (cx + x * hx, cy + y * hy, cz + z * hz)

    mesh.quad(p(1, -1, -1), p(1, 1, -1), p(1, 1, 1), p(1, -1, 1), (1, 0, 0), joint)
    mesh.quad(p(-1, 1, -1), p(-1, -1, -1), p(-1, -1, 1), p(-1, 1, 1), (-1, 0, 0), joint)
    mesh.quad(p(1, 1, -1), p(-1, 1, -1), p(-1, 1, 1), p(1, 1, 1), (0, 1, 0), joint)
    mesh.quad(p(-1, -1, -1), p(1, -1, -1), p(1, -1, 1), p(-1, -1, 1), (0, -1, 0), joint)
    mesh.quad(p(-1, -1, 1), p(1, -1, 1), p(1, 1, 1), p(-1, 1, 1), (0, 0, 1), joint)
    mesh.quad(p(-1, 1, -1), p(1, 1, -1), p(1, -1, -1), p(-1, -1, -1), (0, 0, -1), joint)
    return mesh


def to_axis(point, axis):
    """A point built along Z, turned so that Z becomes the axis ("X", "Y" or "Z")."""
    x, y, z = point
    return {"X": (z, x, y), "Y": (y, z, x), "Z": (x, y, z)}[axis]


def cylinder(centre, radius, depth, axis="Z", sides=16, radius_top=None):
    """A capped cylinder (or a cone frustum with radius_top) along the axis."""
    mesh = Mesh()
    top = radius if radius_top is None else radius_top

    def p(r, angle, z):
        local = to_axis((r * math.cos(angle), r * math.sin(angle), z), axis)
        return tuple(centre[i] + local[i] for i in range(3))

    h = depth / 2
    slope = (radius - top) / depth
    for s in range(sides):
        a0, a1 = 2 * math.pi * s / sides, 2 * math.pi * (s + 1) / sides
        mid = (a0 + a1) / 2
        side_normal = normalise(to_axis((math.cos(mid), math.sin(mid), slope), axis))
        mesh.quad(p(radius, a0, -h), p(radius, a1, -h), p(top, a1, h), p(top, a0, h), side_normal)
        if top > 0:
            mesh.triangle(p(0, 0, h), p(top, a0, h), p(top, a1, h))
        mesh.triangle(p(0, 0, -h), p(radius, a1, -h), p(radius, a0, -h))
    return mesh


def sphere(centre, radius, rings=8, sides=16):
    mesh = Mesh()

    def p(ring, side):
        theta = math.pi * ring / rings
        phi = 2 * math.pi * side / sides
        n = (math.sin(theta) * math.cos(phi), math.sin(theta) * math.sin(phi), math.cos(theta))
        return tuple(centre[i] + radius * n[i] for i in range(3)), n

    for ring in range(rings):
        for side in range(sides):
            (a, na), (b, _), (c, _), (d, _) = p(ring, side), p(ring + 1, side), p(ring + 1, side + 1), p(ring, side + 1)
            normal = normalise(tuple(na[i] + p(ring + 1, side + 1)[1][i] for i in range(3)))
            mesh.quad(a, b, c, d, normal)
    return mesh


def wedge(size):
    """The slope: a box cut from its top -Y edge to its bottom +Y edge."""
    mesh = Mesh()
    hx, hy, hz = (s / 2 for s in size)
    a, b = (-hx, -hy, -hz), (hx, -hy, -hz)
    c, d = (hx, hy, -hz), (-hx, hy, -hz)
    e, f = (-hx, -hy, hz), (hx, -hy, hz)
    mesh.quad(d, c, b, a, (0, 0, -1))
    mesh.quad(a, b, f, e, (0, -1, 0))
    mesh.quad(e, f, c, d, normalise((0, size[2], size[1])))
    mesh.triangle(b, c, f)
    mesh.triangle(a, e, d)
    return mesh


def pyramid(size):
    """The cone part's hull: a square base and an apex on top."""
    mesh = Mesh()
    hx, hy, hz = (s / 2 for s in size)
    apex = (0.0, 0.0, hz)
    base = [(-hx, -hy, -hz), (hx, -hy, -hz), (hx, hy, -hz), (-hx, hy, -hz)]
    mesh.quad(base[3], base[2], base[1], base[0], (0, 0, -1))
    for i in range(4):
        mesh.triangle(base[i], base[(i + 1) % 4], apex)
    return mesh


def bend(radius, tube, sides=12, steps=6):
    """A quarter torus from the -Z face to the +X face of one cell."""
    mesh = Mesh()
    h = CELL / 2

    def p(step, side):
        u = (math.pi / 2) * step / steps
        v = 2 * math.pi * side / sides
        # The centre line runs from (0, 0, -h) to (h, 0, 0) around (h, 0, -h).
        cx, cz = h - radius * math.cos(u), -h + radius * math.sin(u)
        out = (-math.cos(u), 0.0, math.sin(u))
        n = (out[0] * math.cos(v), math.sin(v), out[2] * math.cos(v))
        return (cx + tube * n[0], tube * n[1], cz + tube * n[2]), n

    for step in range(steps):
        for side in range(sides):
            (a, na), (b, _), (c, _), (d, _) = p(step, side), p(step + 1, side), p(step + 1, side + 1), p(step, side + 1)
            mesh.quad(a, d, c, b, na)
    return mesh


def write_obj(path, mesh, material):
    lines = ["# made by tools/make_meshes.py", "usemtl " + material]
    for p, n, uv in mesh.corners:
        lines.append("v %.5f %.5f %.5f" % p)
    for p, n, uv in mesh.corners:
        lines.append("vn %.5f %.5f %.5f" % n)
    for p, n, uv in mesh.corners:
        lines.append("vt %.5f %.5f" % uv)
    for i in range(0, len(mesh.corners), 3):
        lines.append("f " + " ".join("%d/%d/%d" % (k, k, k) for k in (i + 1, i + 2, i + 3)))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", newline="\n") as out:
        out.write("\n".join(lines) + "\n")


def uv_column(mesh, u):
    """The mesh with every corner's u at the one value (v kept)."""
    mesh.corners = [(p, n, (u, uv[1])) for p, n, uv in mesh.corners]
    return mesh


def cells(x, y, z):
    return (x * CELL, y * CELL, z * CELL)


def part_meshes():
    """File name (without .obj) to mesh, for the default parts."""
    meshes = {}
    meshes["wheel"] = cylinder((0, 0, 0), 1.5 * CELL, 2 * CELL, "X", sides=24)
    hub = cylinder((0, 0, 0), 0.4 * CELL, 0.5 * CELL, "Z")
    bearing = cylinder((0, 0, -0.25 * CELL), 0.5 * CELL, 0.5 * CELL, "Z")
    bearing.add(hub)
    meshes["bearing"] = bearing
    spring = box((0, 0, -0.35 * CELL), cells(0.9, 0.9, 0.3))
    spring.add(cylinder((0, 0, 0.15 * CELL), 0.3 * CELL, 0.7 * CELL, "Z"))
    meshes["suspension"] = spring
    piston = box((0, 0, -0.25 * CELL), cells(0.9, 0.9, 0.5))
    piston.add(cylinder((0, 0, 0.25 * CELL), 0.25 * CELL, 0.5 * CELL, "Z"))
    meshes["piston"] = piston
    engine = box((0, 0, -0.1 * CELL), cells(1.9, 0.8, 1.7))
    engine.add(cylinder((0, 0, 0.85 * CELL), 0.5 * CELL, 0.3 * CELL, "Z"))
    meshes["engine"] = engine
    seat = box((0, 0, -0.75 * CELL), cells(2, 1, 0.5))
    seat.add(box((0, 0.4 * CELL, 0.25 * CELL), cells(2, 0.2, 1.5)))
    meshes["seat"] = seat
    thruster = box((0, 0, -0.3 * CELL), cells(1, 1, 0.4))
    thruster.add(cylinder((0, 0, 0.2 * CELL), 0.25 * CELL, 0.6 * CELL, "Z", radius_top=0.45 * CELL))
    meshes["thruster"] = thruster
    button = box((0, 0, -0.4 * CELL), cells(1, 1, 0.2))
    button.add(cylinder((0, 0, -0.2 * CELL), 0.3 * CELL, 0.2 * CELL, "Z"))
    meshes["button"] = button
    lever = box((0, 0, -0.4 * CELL), cells(1, 1, 0.2))
    lever.add(box((0, 0, 0.0), cells(0.15, 0.15, 0.6)))
    meshes["switch"] = lever
    # The lights' housing takes the left half of their textures, the lens the right half, where
    # their ASG texture lets them glow (tools/make_shape_content.py). Each keeps one u, at the
    # centre of its half: no mip level of the texture mixes the halves but the last.
    light = uv_column(box((0, 0, -0.3 * CELL), cells(1, 1, 0.4)), 0.25)
    light.add(uv_column(cylinder((0, 0, 0.15 * CELL), 0.45 * CELL, 0.5 * CELL, "Z"), 0.75))
    meshes["light"] = light
    meshes["device"] = box((0, 0, 0), cells(0.95, 0.95, 0.95))
    # A fuel can: its flat body and the spout on one top corner.
    canister = box((0, 0, -0.08 * CELL), cells(0.8, 0.45, 0.8))
    canister.add(cylinder((0.22 * CELL, 0, 0.4 * CELL), 0.1 * CELL, 0.16 * CELL, "Z"))
    meshes["canister"] = canister
    meshes["chest"] = box((0, 0, 0), cells(1.95, 0.95, 1.95))
    # A bed two metres long: its frame, the mattress on it and a pillow at the head end (+y).
    bed = box((0, 0, -0.5 * CELL), cells(3.95, 7.95, 1))
    bed.add(box((0, 0, 0.3 * CELL), cells(3.7, 7.7, 0.6)))
    bed.add(box((0, 3.1 * CELL, 0.8 * CELL), cells(3, 1.2, 0.4)))
    meshes["bed"] = bed
    meshes["slope"] = wedge(cells(1, 1, 1))
    meshes["ball"] = sphere((0, 0, 0), CELL)
    meshes["cone"] = pyramid(cells(2, 2, 2))
    meshes["pipe_straight"] = cylinder((0, 0, 0), 0.3 * CELL, CELL, "Z")
    meshes["pipe_bend"] = bend(CELL / 2, 0.3 * CELL)
    return meshes


# The character ----------------------------------------------------------------------------------
# The figure is authored 1.9 m tall (hair top) and written at the height of the character's 1.4 m
# capsule, so that its head ends where the capsule does: the name tag over it and the first-person
# eye in it fall where the game places them. Joints, body parts, garments and the moves that shift
# a joint are all written at this scale; the hand tools keep their own size.
AUTHORED_HEIGHT = 1.9
CAPSULE_HEIGHT = 1.4
FIGURE_SCALE = CAPSULE_HEIGHT / AUTHORED_HEIGHT


def figure(v):
    return tuple(FIGURE_SCALE * c for c in v)


def figure_boxes(boxes):
    return [(figure(centre), figure(size), joint) for centre, size, joint in boxes]


# Joints: name, parent, offset from the parent (metres, as authored); authored facing +Y, so the
# right side is +X.
JOINTS = [
    ("root_jnt", None, (0.0, 0.0, 0.0)),
    ("jnt_hips", "root_jnt", (0.0, 0.0, 0.95)),
    ("jnt_spine2", "jnt_hips", (0.0, 0.0, 0.15)),
    ("jnt_head", "jnt_spine2", (0.0, 0.0, 0.45)),
    ("jnt_left_arm", "jnt_spine2", (-0.25, 0.0, 0.35)),
    ("jnt_left_hand", "jnt_left_arm", (0.0, 0.0, -0.6)),
    ("jnt_right_arm", "jnt_spine2", (0.25, 0.0, 0.35)),
    ("jnt_right_hand", "jnt_right_arm", (0.0, 0.0, -0.6)),
    ("jnt_left_upleg", "jnt_hips", (-0.12, 0.0, 0.0)),
    ("jnt_left_foot", "jnt_left_upleg", (0.0, 0.0, -0.85)),
    ("jnt_right_upleg", "jnt_hips", (0.12, 0.0, 0.0)),
    ("jnt_right_foot", "jnt_right_upleg", (0.0, 0.0, -0.85)),
]
JOINTS = [(name, parent, figure(offset)) for name, parent, offset in JOINTS]


def world_position(name, joints=None):
    for joint, parent, offset, *_ in joints or JOINTS:
        if joint == name:
            if parent is None:
                return offset
            base = world_position(parent, joints)
            return tuple(base[i] + offset[i] for i in range(3))
    raise KeyError(name)


# Body parts: file stem to boxes (centre, size, joint).
BODY = {
    "head": [((0, 0, 1.70), (0.28, 0.28, 0.30), "jnt_head")],
    "hair": [((0, 0, 1.87), (0.30, 0.30, 0.06), "jnt_head")],
    "chest": [((0, 0, 1.25), (0.42, 0.24, 0.55), "jnt_spine2"),
              ((-0.25, 0, 1.15), (0.10, 0.10, 0.60), "jnt_left_arm"),
              ((0.25, 0, 1.15), (0.10, 0.10, 0.60), "jnt_right_arm")],
    "hands": [((-0.25, 0, 0.80), (0.10, 0.10, 0.10), "jnt_left_hand"),
              ((0.25, 0, 0.80), (0.10, 0.10, 0.10), "jnt_right_hand")],
    "legs": [((0, 0, 0.98), (0.38, 0.22, 0.16), "jnt_hips"),
             ((-0.12, 0, 0.52), (0.14, 0.14, 0.85), "jnt_left_upleg"),
             ((0.12, 0, 0.52), (0.14, 0.14, 0.85), "jnt_right_upleg")],
    "feet": [((-0.12, 0.05, 0.05), (0.14, 0.26, 0.10), "jnt_left_foot"),
             ((0.12, 0.05, 0.05), (0.14, 0.26, 0.10), "jnt_right_foot")],
    "backpack": [((0, -0.20, 1.25), (0.34, 0.16, 0.42), "jnt_spine2")],
}
BODY = {name: figure_boxes(boxes) for name, boxes in BODY.items()}
# The garments the first challenge pack's last level rewards, over the same joints.
REWARDS = {
    "trial_cap": [((0, 0, 1.90), (0.32, 0.32, 0.10), "jnt_head"), ((0, 0.17, 1.86), (0.30, 0.16, 0.03), "jnt_head")],
    "trial_jacket": [((0, 0, 1.25), (0.46, 0.28, 0.58), "jnt_spine2"),
                     ((-0.26, 0, 1.15), (0.12, 0.12, 0.62), "jnt_left_arm"),
                     ((0.26, 0, 1.15), (0.12, 0.12, 0.62), "jnt_right_arm"),
                     ((0, 0, 1.56), (0.30, 0.26, 0.06), "jnt_spine2")],
    "trial_trousers": [((0, 0, 0.98), (0.40, 0.24, 0.18), "jnt_hips"),
                       ((-0.12, 0, 0.52), (0.16, 0.16, 0.85), "jnt_left_upleg"),
                       ((0.12, 0, 0.52), (0.16, 0.16, 0.85), "jnt_right_upleg"),
                       ((-0.12, 0.09, 0.50), (0.12, 0.04, 0.12), "jnt_left_upleg"),
                       ((0.12, 0.09, 0.50), (0.12, 0.04, 0.12), "jnt_right_upleg")],
    "trial_gloves": [((-0.25, 0, 0.80), (0.13, 0.13, 0.14), "jnt_left_hand"),
                     ((0.25, 0, 0.80), (0.13, 0.13, 0.14), "jnt_right_hand"),
                     ((-0.25, 0, 0.88), (0.14, 0.14, 0.05), "jnt_left_hand"),
                     ((0.25, 0, 0.88), (0.14, 0.14, 0.05), "jnt_right_hand")],
    "trial_boots": [((-0.12, 0.05, 0.08), (0.16, 0.28, 0.16), "jnt_left_foot"),
                    ((0.12, 0.05, 0.08), (0.16, 0.28, 0.16), "jnt_right_foot")],
    "trial_pack": [((0, -0.22, 1.22), (0.40, 0.20, 0.50), "jnt_spine2"),
                   ((0, -0.22, 1.52), (0.40, 0.12, 0.10), "jnt_spine2")],
}
REWARDS = {name: figure_boxes(boxes) for name, boxes in REWARDS.items()}
# The challenge robot over the same joints (centre, size, joint, colour): a yellow head with a dark
# visor and a red antenna, a steel chest with a blue panel, dark arms and hips, yellow hands, steel
# legs, dark feet and an orange pack.
ROBOT = [((0, 0, 1.70), (0.34, 0.30, 0.30), "jnt_head", YELLOW),
         ((0, 0.16, 1.72), (0.26, 0.04, 0.10), "jnt_head", DARK),
         ((0, 0, 1.92), (0.04, 0.04, 0.14), "jnt_head", RED),
         ((0, 0, 1.25), (0.46, 0.28, 0.55), "jnt_spine2", STEEL),
         ((0, 0.15, 1.30), (0.20, 0.03, 0.20), "jnt_spine2", BLUE),
         ((-0.27, 0, 1.15), (0.12, 0.12, 0.60), "jnt_left_arm", DARK),
         ((0.27, 0, 1.15), (0.12, 0.12, 0.60), "jnt_right_arm", DARK),
         ((-0.27, 0, 0.80), (0.13, 0.13, 0.12), "jnt_left_hand", YELLOW),
         ((0.27, 0, 0.80), (0.13, 0.13, 0.12), "jnt_right_hand", YELLOW),
         ((0, 0, 0.98), (0.40, 0.24, 0.16), "jnt_hips", DARK),
         ((-0.12, 0, 0.52), (0.15, 0.15, 0.85), "jnt_left_upleg", STEEL),
         ((0.12, 0, 0.52), (0.15, 0.15, 0.85), "jnt_right_upleg", STEEL),
         ((-0.12, 0.05, 0.05), (0.16, 0.28, 0.10), "jnt_left_foot", DARK),
         ((0.12, 0.05, 0.05), (0.16, 0.28, 0.10), "jnt_right_foot", DARK),
         ((0, -0.20, 1.25), (0.34, 0.16, 0.42), "jnt_spine2", ORANGE)]
ROBOT = [(figure(centre), figure(size), joint, colour) for centre, size, joint, colour in ROBOT]
# The first-person arms: their own joint tree (the character's names and hierarchy, so that the
# look's garments merge into it) in the view model's units, four to a metre in the view: the hands
# draw the model at a quarter of its size, half a turn about its up axis, with the eye 4.5 units
# above its root. Authored as the character is (Z up, front +Y, right +X), a point (x, y, z) shows
# in the view at (x / 4, z / 4 - 1.125, -y / 4 - 0.3): the shoulders below and behind the eye, the
# hands ahead at the bottom of the view. Their materials ("FirstPerson", "FirstPersonSkin") are
# drawn in the first-person scene's queues.
FP_JOINTS = [
    ("root_jnt", None, (0.0, 0.0, 0.0)),
    ("jnt_hips", "root_jnt", (0.0, 0.0, 0.0)),
    ("jnt_spine2", "jnt_hips", (0.0, 0.0, 2.5)),
    ("jnt_head", "jnt_spine2", (0.0, 0.0, 2.0)),
    ("jnt_left_arm", "jnt_spine2", (-1.2, -0.8, 0.32)),
    ("jnt_left_hand", "jnt_left_arm", (0.52, 1.28, 1.24)),
    ("jnt_right_arm", "jnt_spine2", (1.2, -0.8, 0.32)),
    ("jnt_right_hand", "jnt_right_arm", (-0.6, 1.28, 1.32)),
    ("jnt_left_upleg", "jnt_hips", (-0.5, 0.0, 0.0)),
    ("jnt_left_foot", "jnt_left_upleg", (0.0, 0.0, -2.0)),
    ("jnt_right_upleg", "jnt_hips", (0.5, 0.0, 0.0)),
    ("jnt_right_foot", "jnt_right_upleg", (0.0, 0.0, -2.0)),
]


# The garments' flat colours (skin and hair take the character's palettes instead; the
# first-person sleeves and the reward pack stay white).
GARMENT_COLOURS = {"chest": RED, "backpack": YELLOW, "legs": DARK, "feet": WOOD, "trial_cap": YELLOW,
                   "trial_jacket": ORANGE,
                   "trial_trousers": STEEL, "trial_gloves": DARK, "trial_boots": DARK}


def fp_point(name, along=(0.0, 0.0, 0.0)):
    base = world_position(name, FP_JOINTS)
    return tuple(base[i] + along[i] for i in range(3))


def beam(a, b, width, joint=None, height=None):
    """A box from point a to point b, width across and height (default the width) up."""
    axis = normalise(sub(b, a))
    side = cross(axis, (0.0, 0.0, 1.0))
    side = normalise(side) if sum(c * c for c in side) > 1e-9 else (1.0, 0.0, 0.0)
    up = cross(side, axis)
    length = math.sqrt(sum(c * c for c in sub(b, a)))
    local = box((0.0, 0.0, 0.0), (width, length, height or width), joint)
    centre = tuple((a[i] + b[i]) / 2 for i in range(3))
    mesh = Mesh()

    def frame(v):
        return tuple(v[0] * side[i] + v[1] * axis[i] + v[2] * up[i] for i in range(3))

    for (p, n, uv), j in zip(local.corners, local.joints):
        q = frame(p)
        mesh.corners.append((tuple(centre[i] + q[i] for i in range(3)), frame(n), uv))
        mesh.joints.append(j)
    return mesh


def fp_hands_mesh():
    """The base's skin: a hand at each hand joint."""
    mesh = Mesh()
    for side in ("left", "right"):
        mesh.add(box(fp_point("jnt_%s_hand" % side), (0.2, 0.26, 0.18), "jnt_%s_hand" % side))
    return mesh


def fp_arms_mesh():
    """The sleeves: from each shoulder to the wrist."""
    mesh = Mesh()
    for side in ("left", "right"):
        shoulder, hand = fp_point("jnt_%s_arm" % side), fp_point("jnt_%s_hand" % side)
        wrist = tuple(hand[i] + 0.12 * (shoulder[i] - hand[i]) for i in range(3))
        mesh.add(beam(shoulder, wrist, 0.22, "jnt_%s_arm" % side))
    return mesh


def fp_tool_meshes():
    """The hand tools as the first-person hands hold them, bound to the right hand."""
    j = "jnt_right_hand"
    h = fp_point(j)

    def at(dx, dy, dz):
        return (h[0] + dx, h[1] + dy, h[2] + dz)

    hammer = painted(beam(at(0, -0.02, -0.12), at(0, 0.15, 0.42), 0.06, j), WOOD)
    hammer.add(painted(beam(at(0, 0.02, 0.42), at(0, 0.32, 0.42), 0.12, j), STEEL))
    driver = painted(beam(at(0, 0.04, 0.12), at(0, 0.5, 0.12), 0.14, j), RED)
    driver.add(painted(beam(at(0, 0.08, -0.15), at(0, 0.08, 0.12), 0.1, j), DARK))
    driver.add(painted(beam(at(0, 0.5, 0.12), at(0, 0.66, 0.12), 0.03, j), STEEL))
    crowbar = painted(beam(at(0, -0.12, -0.1), at(0, 0.75, 0.48), 0.05, j), RED)
    crowbar.add(painted(beam(at(0, 0.75, 0.48), at(0, 0.85, 0.3), 0.05, j), RED))
    return {"smallhammer": hammer, "impactdriver": driver, "crowbar": crowbar}


def body_mesh(boxes):
    mesh = Mesh()
    for centre, size, joint in boxes:
        mesh.add(box(centre, size, joint))
    return mesh


def rotation_x(degrees):
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    return [[1, 0, 0], [0, c, -s], [0, s, c]]


def rotation_z(degrees):
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    return [[c, -s, 0], [s, c, 0], [0, 0, 1]]


def matrix(rotation, offset):
    """Row-major 4 x 4 text of a rotation and a translation, as Collada writes matrices."""
    rows = [rotation[r] + [offset[r]] for r in range(3)] + [[0, 0, 0, 1]]
    return " ".join("%.6g" % v for row in rows for v in row)


# Animations: name to (times in seconds, joint to one angle per time: (axis, degrees)).
ANIMATIONS = {
    "idle": ([0.0, 1.0, 2.0], {"jnt_spine2": ("x", [0, 3, 0]), "jnt_head": ("z", [0, 5, 0])}),
    # The menu scene's character: it looks about, shifts its weight and waves at the player.
    "menu_idle": ([0.0, 0.8, 1.2, 1.6, 2.0, 2.8, 4.0],
                  {"jnt_right_arm": ("x", [0, 160, 135, 160, 135, 0, 0]),
                   "jnt_head": ("z", [0, 8, 8, 8, 8, -12, 0]),
                   "jnt_spine2": ("x", [0, -3, -3, -3, -3, 2, 0])}),
    "walk": ([0.0, 0.5, 1.0], {"jnt_left_upleg": ("x", [25, -25, 25]), "jnt_right_upleg": ("x", [-25, 25, -25]),
                               "jnt_left_arm": ("x", [-20, 20, -20]), "jnt_right_arm": ("x", [20, -20, 20])}),
    "swim": ([0.0, 0.75, 1.5], {"jnt_left_arm": ("x", [160, 60, 160]), "jnt_right_arm": ("x", [60, 160, 60]),
                                "jnt_hips": ("x", [-80, -80, -80])}),
    "fp_idle": ([0.0, 1.0, 2.0], {"jnt_left_arm": ("x", [0, 2, 0]), "jnt_right_arm": ("x", [0, -2, 0])}),
    # The movement states the animated character blends, each in a file of its own: walking ("run",
    # the walk cycle), running ("sprint"), jumping, crouching still and crouch walking, climbing,
    # sitting ("drive_idle") and tumbling (the slack pose the ragdoll starts from). The model faces
    # +y with z up, so a positive turn about x swings a hanging limb forward and tips the spine
    # back: a body that leans into its stride, its crouch or its blow turns the spine negative.
    "run": ([0.0, 0.5, 1.0], {"jnt_left_upleg": ("x", [25, -25, 25]), "jnt_right_upleg": ("x", [-25, 25, -25]),
                              "jnt_left_arm": ("x", [-20, 20, -20]), "jnt_right_arm": ("x", [20, -20, 20])}),
    "sprint": ([0.0, 0.35, 0.7], {"jnt_left_upleg": ("x", [45, -45, 45]), "jnt_right_upleg": ("x", [-45, 45, -45]),
                                  "jnt_left_arm": ("x", [-40, 40, -40]), "jnt_right_arm": ("x", [40, -40, 40]),
                                  "jnt_spine2": ("x", [-10, -10, -10])}),
    "jump": ([0.0, 0.25, 0.5], {"jnt_left_upleg": ("x", [0, 30, 10]), "jnt_right_upleg": ("x", [0, 20, 10]),
                                "jnt_left_arm": ("x", [0, 120, 60]), "jnt_right_arm": ("x", [0, 120, 60])}),
    "crouch_idle": ([0.0, 1.0, 2.0], {"jnt_hips": ("lift", [-FIGURE_SCALE * v for v in (0.4, 0.42, 0.4)]), "jnt_left_upleg": ("x", [60, 62, 60]),
                                      "jnt_right_upleg": ("x", [60, 62, 60]), "jnt_spine2": ("x", [-20, -20, -20])}),
    "crouch_fwd": ([0.0, 0.5, 1.0], {"jnt_hips": ("lift", [-0.4 * FIGURE_SCALE] * 3), "jnt_left_upleg": ("x", [80, 40, 80]),
                                     "jnt_right_upleg": ("x", [40, 80, 40]), "jnt_spine2": ("x", [-25, -25, -25])}),
    "climb": ([0.0, 0.5, 1.0], {"jnt_left_arm": ("x", [170, 120, 170]), "jnt_right_arm": ("x", [120, 170, 120]),
                                "jnt_left_upleg": ("x", [40, 0, 40]), "jnt_right_upleg": ("x", [0, 40, 0])}),
    "drive_idle": ([0.0, 1.0, 2.0], {"jnt_left_upleg": ("x", [90, 90, 90]), "jnt_right_upleg": ("x", [90, 90, 90]),
                                     "jnt_left_arm": ("x", [60, 62, 60]), "jnt_right_arm": ("x", [60, 58, 60])}),
    "tumble": ([0.0, 1.0], {"jnt_left_arm": ("z", [40, 40]), "jnt_right_arm": ("z", [-40, -40]),
                            "jnt_left_upleg": ("x", [15, 15]), "jnt_right_upleg": ("x", [-10, -10])}),
    # The outfit poses: each garment category's preview shows the body posed to show it off.
    "Facepose": ([0.0, 1.0], {"jnt_head": ("z", [20, 20])}),
    "Hairpose": ([0.0, 1.0], {"jnt_head": ("z", [-30, -30])}),
    "Facehairpose": ([0.0, 1.0], {"jnt_head": ("x", [-15, -15])}),
    "Torsopose": ([0.0, 1.0], {"jnt_left_arm": ("z", [30, 30]), "jnt_right_arm": ("z", [-30, -30])}),
    "Glovepose": ([0.0, 1.0], {"jnt_left_arm": ("x", [80, 80]), "jnt_right_arm": ("x", [80, 80])}),
    "Shoepose": ([0.0, 1.0], {"jnt_left_upleg": ("x", [-30, -30])}),
    "Legpose": ([0.0, 1.0], {"jnt_left_upleg": ("x", [-20, -20]), "jnt_right_upleg": ("x", [20, 20])}),
    "Hatpose": ([0.0, 1.0], {"jnt_head": ("x", [10, 10])}),
    "Backpackpose": ([0.0, 1.0], {"jnt_spine2": ("z", [150, 150])}),
    # The hand tools' third-person animations: the right arm raised forward to use the tool (about
    # x: a positive turn swings the hanging arm ahead of the body, towards the model's front), each
    # with a crouching twin that bends the spine too.
    "smallhammer_use": ([0.0, 0.2, 0.45], {"jnt_right_arm": ("x", [40, 130, 40])}),
    "smallhammer_use_crouch": ([0.0, 0.2, 0.45], {"jnt_right_arm": ("x", [40, 130, 40]), "jnt_spine2": ("x", [-20, -20, -20])}),
    "impactdriver_use": ([0.0, 0.25, 0.5], {"jnt_right_arm": ("x", [70, 90, 70])}),
    "impactdriver_use_crouch": ([0.0, 0.25, 0.5], {"jnt_right_arm": ("x", [70, 90, 70]), "jnt_spine2": ("x", [-20, -20, -20])}),
    "crowbar_use": ([0.0, 0.3, 0.6], {"jnt_right_arm": ("x", [60, 110, 60])}),
    "crowbar_use_crouch": ([0.0, 0.3, 0.6], {"jnt_right_arm": ("x", [60, 110, 60]), "jnt_spine2": ("x", [-20, -20, -20])}),
    "crowbar_idlein": ([0.0, 0.3], {"jnt_right_arm": ("x", [0, 60])}),
    "crowbar_idleincrouch": ([0.0, 0.3], {"jnt_right_arm": ("x", [0, 60]), "jnt_spine2": ("x", [-20, -20])}),
    "crowbar_idle": ([0.0, 0.5, 1.0], {"jnt_right_arm": ("x", [60, 64, 60])}),
    "crowbar_idlecrouch": ([0.0, 0.5, 1.0], {"jnt_right_arm": ("x", [60, 64, 60]), "jnt_spine2": ("x", [-20, -20, -20])}),
    "crowbar_idleout": ([0.0, 0.3], {"jnt_right_arm": ("x", [60, 0])}),
    "crowbar_idleoutcrouch": ([0.0, 0.3], {"jnt_right_arm": ("x", [60, 0]), "jnt_spine2": ("x", [-20, -20])}),
    # The hand tools' first-person use animations: the right arm turned about its shoulder's x
    # axis (positive raises the hand), two takes of each use that the hands alternate.
    "fp_smallhammer_use": ([0.0, 0.12, 0.25, 0.4], {"jnt_right_arm": ("x", [0, 25, -10, 0])}),
    "fp_smallhammer_use2": ([0.0, 0.1, 0.25, 0.4], {"jnt_right_arm": ("x", [0, 18, -12, 0])}),
    "fp_impactdriver_use": ([0.0, 0.1, 0.3, 0.45], {"jnt_right_arm": ("x", [0, -8, -8, 0])}),
    "fp_impactdriver_use2": ([0.0, 0.12, 0.3, 0.45], {"jnt_right_arm": ("x", [0, -5, -11, 0])}),
    "fp_crowbar_idlein": ([0.0, 0.3], {"jnt_right_arm": ("x", [-25, 0])}),
    "fp_crowbar_idle": ([0.0, 0.5, 1.0], {"jnt_right_arm": ("x", [0, 3, 0])}),
    "fp_crowbar_idleout": ([0.0, 0.3], {"jnt_right_arm": ("x", [0, -25])}),
    "fp_crowbar_use": ([0.0, 0.2, 0.45], {"jnt_right_arm": ("x", [0, -20, 0])}),
    "fp_crowbar_use2": ([0.0, 0.2, 0.45], {"jnt_right_arm": ("x", [0, 15, 0])}),
    # The weld tool's third-person states: the right arm holds the welder forward (x 70) and
    # reaches further out while it welds.
    "weldtool_pickup": ([0.0, 0.3], {"jnt_right_arm": ("x", [0, 70])}),
    "weldtool_putdown": ([0.0, 0.3], {"jnt_right_arm": ("x", [70, 0])}),
    "weldtool_idle": ([0.0, 1.0, 2.0], {"jnt_right_arm": ("x", [70, 73, 70])}),
    "weldtool_use_into": ([0.0, 0.25], {"jnt_right_arm": ("x", [70, 90])}),
    "weldtool_use_idle": ([0.0, 0.5, 1.0], {"jnt_right_arm": ("x", [90, 93, 90])}),
    "weldtool_use_exit": ([0.0, 0.25], {"jnt_right_arm": ("x", [90, 70])}),
    "weldtool_use_lift_into": ([0.0, 0.25], {"jnt_right_arm": ("x", [70, 50]), "jnt_spine2": ("x", [0, -15])}),
    "weldtool_use_lift_idle": ([0.0, 0.5, 1.0], {"jnt_right_arm": ("x", [50, 53, 50]),
                                                 "jnt_spine2": ("x", [-15, -15, -15])}),
    "weldtool_use_lift_exit": ([0.0, 0.25], {"jnt_right_arm": ("x", [50, 70]), "jnt_spine2": ("x", [-15, 0])}),
    "weldtool_use_error": ([0.0, 0.15, 0.4], {"jnt_right_arm": ("x", [70, 40, 70])}),
    # The weld tool's first-person takes: the right arm turned about its shoulder (positive raises
    # the hand), the sprint lowering it.
    "fp_weldtool_pickup": ([0.0, 0.3], {"jnt_right_arm": ("x", [-30, 0])}),
    "fp_weldtool_putdown": ([0.0, 0.3], {"jnt_right_arm": ("x", [0, -30])}),
    "fp_weldtool_idle": ([0.0, 1.0, 2.0], {"jnt_right_arm": ("x", [0, 2, 0])}),
    "fp_weldtool_use_into": ([0.0, 0.25], {"jnt_right_arm": ("x", [0, 8])}),
    "fp_weldtool_use_idle": ([0.0, 0.1, 0.2], {"jnt_right_arm": ("x", [8, 9, 8])}),
    "fp_weldtool_use_exit": ([0.0, 0.25], {"jnt_right_arm": ("x", [8, 0])}),
    "fp_weldtool_use_lift_into": ([0.0, 0.25], {"jnt_right_arm": ("x", [0, -6])}),
    "fp_weldtool_use_lift_idle": ([0.0, 0.5, 1.0], {"jnt_right_arm": ("x", [-6, -7, -6])}),
    "fp_weldtool_use_lift_exit": ([0.0, 0.25], {"jnt_right_arm": ("x", [-6, 0])}),
    "fp_weldtool_use_error": ([0.0, 0.12, 0.3], {"jnt_right_arm": ("x", [0, 12, 0])}),
    "fp_weldtool_sprint_into": ([0.0, 0.2], {"jnt_right_arm": ("x", [0, -35])}),
    "fp_weldtool_sprint_idle": ([0.0, 0.35, 0.7], {"jnt_right_arm": ("x", [-35, -38, -35])}),
    "fp_weldtool_sprint_exit": ([0.0, 0.2], {"jnt_right_arm": ("x", [-35, 0])}),
    # The handbook's third-person states: the right arm holds the book low at the side (x 30)
    # and raises it before the eyes to read (x 95); the special takes go straight between the
    # hip and the reading pose.
    "handbook_pickup": ([0.0, 0.3], {"jnt_right_arm": ("x", [0, 30])}),
    "handbook_pickup_special": ([0.0, 0.35], {"jnt_right_arm": ("x", [0, 95])}),
    "handbook_idle": ([0.0, 1.0, 2.0], {"jnt_right_arm": ("x", [30, 32, 30])}),
    "handbook_use_into": ([0.0, 0.3], {"jnt_right_arm": ("x", [30, 95])}),
    "handbook_use_idle": ([0.0, 1.0, 2.0], {"jnt_right_arm": ("x", [95, 97, 95])}),
    "handbook_use_exit": ([0.0, 0.3], {"jnt_right_arm": ("x", [95, 30])}),
    "handbook_use_exit_special": ([0.0, 0.35], {"jnt_right_arm": ("x", [95, 0])}),
    "handbook_putdown": ([0.0, 0.3], {"jnt_right_arm": ("x", [30, 0])}),
    # The hands' takes: the book comes up from below the view and rises further to be read.
    "fp_handbook_pickup": ([0.0, 0.3], {"jnt_right_arm": ("x", [-30, 0])}),
    "fp_handbook_pickup_special": ([0.0, 0.35], {"jnt_right_arm": ("x", [-30, 10])}),
    "fp_handbook_idle": ([0.0, 1.0, 2.0], {"jnt_right_arm": ("x", [0, 2, 0])}),
    "fp_handbook_use_into": ([0.0, 0.3], {"jnt_right_arm": ("x", [0, 10])}),
    "fp_handbook_use_idle": ([0.0, 1.0, 2.0], {"jnt_right_arm": ("x", [10, 11, 10])}),
    "fp_handbook_use_exit": ([0.0, 0.3], {"jnt_right_arm": ("x", [10, 0])}),
    "fp_handbook_use_exit_special": ([0.0, 0.35], {"jnt_right_arm": ("x", [10, -30])}),
    "fp_handbook_putdown": ([0.0, 0.3], {"jnt_right_arm": ("x", [0, -30])}),
    # The sledgehammer's third-person states: the right arm holds the hammer forward (x 35); a
    # swing raises it overhead and brings it down ahead by its hit time (0.14 s), the second swing
    # with a twist of the spine; the guard holds it up across the body.
    "sledgehammer_pickup": ([0.0, 0.3], {"jnt_right_arm": ("x", [0, 35])}),
    "sledgehammer_putdown": ([0.0, 0.3], {"jnt_right_arm": ("x", [35, 0])}),
    "sledgehammer_idle": ([0.0, 1.0, 2.0], {"jnt_right_arm": ("x", [35, 38, 35])}),
    "sledgehammer_attack1": ([0.0, 0.08, 0.14, 0.5], {"jnt_right_arm": ("x", [35, 160, 80, 80]),
                                                      "jnt_spine2": ("x", [0, 10, -20, -20])}),
    "sledgehammer_exit1": ([0.0, 0.3], {"jnt_right_arm": ("x", [80, 35]), "jnt_spine2": ("x", [-20, 0])}),
    "sledgehammer_attack2": ([0.0, 0.08, 0.14, 0.5], {"jnt_right_arm": ("x", [35, 150, 90, 90]),
                                                      "jnt_spine2": ("z", [0, 20, -15, -15])}),
    "sledgehammer_exit2": ([0.0, 0.3], {"jnt_right_arm": ("x", [90, 35]), "jnt_spine2": ("z", [-15, 0])}),
    "sledgehammer_guard_into": ([0.0, 0.2], {"jnt_right_arm": ("x", [35, 100])}),
    "sledgehammer_guard_idle": ([0.0, 1.0, 2.0], {"jnt_right_arm": ("x", [100, 102, 100])}),
    "sledgehammer_guard_exit": ([0.0, 0.2], {"jnt_right_arm": ("x", [100, 35])}),
    "sledgehammer_guard_break": ([0.0, 0.15, 0.4], {"jnt_right_arm": ("x", [100, 60, 35])}),
    "sledgehammer_guard_hit": ([0.0, 0.1, 0.25], {"jnt_right_arm": ("x", [100, 85, 100])}),
    # The hands' takes: the hammer rises above the view and comes down ahead at the hit time; at
    # rest the heavy hammer is held still.
    "fp_sledgehammer_pickup": ([0.0, 0.3], {"jnt_right_arm": ("x", [-30, 0])}),
    "fp_sledgehammer_putdown": ([0.0, 0.3], {"jnt_right_arm": ("x", [0, -30])}),
    "fp_sledgehammer_idle": ([0.0, 1.0, 2.0], {"jnt_right_arm": ("x", [0, 0, 0])}),
    "fp_sledgehammer_attack1": ([0.0, 0.08, 0.14, 0.5], {"jnt_right_arm": ("x", [0, 35, -30, -30])}),
    "fp_sledgehammer_exit1": ([0.0, 0.3], {"jnt_right_arm": ("x", [-30, 0])}),
    "fp_sledgehammer_attack2": ([0.0, 0.08, 0.14, 0.5], {"jnt_right_arm": ("x", [0, 30, -35, -35])}),
    "fp_sledgehammer_exit2": ([0.0, 0.3], {"jnt_right_arm": ("x", [-35, 0])}),
    "fp_sledgehammer_sprint_into": ([0.0, 0.2], {"jnt_right_arm": ("x", [0, -35])}),
    "fp_sledgehammer_sprint_idle": ([0.0, 0.35, 0.7], {"jnt_right_arm": ("x", [-35, -38, -35])}),
    "fp_sledgehammer_sprint_exit": ([0.0, 0.2], {"jnt_right_arm": ("x", [-35, 0])}),
    "fp_sledgehammer_guard_into": ([0.0, 0.2], {"jnt_right_arm": ("x", [0, 20])}),
    "fp_sledgehammer_guard_idle": ([0.0, 1.0, 2.0], {"jnt_right_arm": ("x", [20, 21, 20])}),
    "fp_sledgehammer_guard_exit": ([0.0, 0.2], {"jnt_right_arm": ("x", [20, 0])}),
    "fp_sledgehammer_guard_break": ([0.0, 0.15, 0.4], {"jnt_right_arm": ("x", [20, -10, 0])}),
    "fp_sledgehammer_guard_hit": ([0.0, 0.1, 0.25], {"jnt_right_arm": ("x", [20, 12, 20])}),
    # The driver seat's steering wheel from full left lock (0) through straight (a half) to full
    # right lock (1): the seat holds the animation at its wheel's pose.
    "steer": ([0.0, 0.25, 0.5, 0.75, 1.0], {"j_wheel": ("wheel", [-90, -45, 0, 45, 90])}),
    # The scripted part's lid rises one unit (a quarter metre) above its rest place in a second.
    "open": ([0.0, 1.0], {"j_lid": ("lift", [0, 1])}),
    # The lift's platform opens out of its frame in its one second.
    "lift_open": ([0.0, 1.0], {"Top": ("lift", [-0.1, 0])}),
}


# The weld tool's movement set: each of the character's own moves with the right arm holding the
# welder forward instead of swinging.
for _name, _base in (("weldtool_idle_relaxed", "idle"), ("weldtool_run_fwd", "run"), ("weldtool_run_bwd", "run"),
                     ("weldtool_sprint", "sprint"), ("weldtool_jump", "jump"), ("weldtool_jump_up", "jump"),
                     ("weldtool_jump_down", "jump"), ("weldtool_jump_land", "jump"),
                     ("weldtool_jump_land_fwd", "jump"), ("weldtool_jump_land_bwd", "jump"),
                     ("weldtool_crouch_idle", "crouch_idle"), ("weldtool_crouch_fwd", "crouch_fwd"),
                     ("weldtool_crouch_bwd", "crouch_fwd")):
    _times, _tracks = ANIMATIONS[_base]
    ANIMATIONS[_name] = (_times, dict(_tracks, jnt_right_arm=("x", [70] * len(_times))))
# The handbook's movement set: the character's own moves with the book held low at the side.
for _name, _base in (("handbook_idle_relaxed", "idle"), ("handbook_run_fwd", "run"), ("handbook_run_bwd", "run"),
                     ("handbook_sprint", "sprint"), ("handbook_jump", "jump"), ("handbook_jump_up", "jump"),
                     ("handbook_jump_down", "jump"), ("handbook_jump_land", "jump"),
                     ("handbook_jump_land_fwd", "jump"), ("handbook_jump_land_bwd", "jump"),
                     ("handbook_crouch_idle", "crouch_idle"), ("handbook_crouch_fwd", "crouch_fwd"),
                     ("handbook_crouch_bwd", "crouch_fwd")):
    _times, _tracks = ANIMATIONS[_base]
    ANIMATIONS[_name] = (_times, dict(_tracks, jnt_right_arm=("x", [30] * len(_times))))
HANDBOOK_FP_STATES = ["handbook_pickup", "handbook_pickup_special", "handbook_idle", "handbook_use_into",
                      "handbook_use_idle", "handbook_use_exit", "handbook_use_exit_special", "handbook_putdown"]
HANDBOOK_TP_STATES = HANDBOOK_FP_STATES + [
    "handbook_idle_relaxed", "handbook_run_fwd", "handbook_run_bwd", "handbook_sprint", "handbook_jump",
    "handbook_jump_up", "handbook_jump_down", "handbook_jump_land", "handbook_jump_land_fwd",
    "handbook_jump_land_bwd", "handbook_crouch_idle", "handbook_crouch_fwd", "handbook_crouch_bwd"]
HANDBOOK_LOOPING = {"handbook_idle", "handbook_use_idle", "handbook_idle_relaxed", "handbook_run_fwd",
                    "handbook_run_bwd", "handbook_sprint", "handbook_crouch_idle", "handbook_crouch_fwd",
                    "handbook_crouch_bwd"}
# The paint tool's takes: the sprayer held forward at chest height (x 60 in third person, where a
# positive turn raises the arm forward), a short jolt for a paint or an erase, the arm raised to
# look at the picker, a shake to reload; and its movement set, the character's own moves with the sprayer held forward.
ANIMATIONS.update({
    "painttool_pickup": ([0.0, 0.3], {"jnt_right_arm": ("x", [0, 60])}),
    "painttool_putdown": ([0.0, 0.3], {"jnt_right_arm": ("x", [60, 0])}),
    "painttool_idle": ([0.0, 1.0, 2.0], {"jnt_right_arm": ("x", [60, 63, 60])}),
    "painttool_idle_select": ([0.0, 0.5, 1.0], {"jnt_right_arm": ("x", [75, 77, 75])}),
    "painttool_paint": ([0.0, 0.08, 0.3], {"jnt_right_arm": ("x", [60, 80, 60])}),
    "painttool_erase": ([0.0, 0.08, 0.3], {"jnt_right_arm": ("x", [60, 45, 60])}),
    "painttool_reload": ([0.0, 0.2, 0.4, 0.6], {"jnt_right_arm": ("x", [60, 30, 70, 60])}),
    "painttool_colorpick_idle": ([0.0, 1.0, 2.0], {"jnt_right_arm": ("x", [95, 97, 95])}),
    "painttool_colorpick": ([0.0, 0.25], {"jnt_right_arm": ("x", [95, 60])}),
    "fp_painttool_pickup": ([0.0, 0.3], {"jnt_right_arm": ("x", [-30, 0])}),
    "fp_painttool_putdown": ([0.0, 0.3], {"jnt_right_arm": ("x", [0, -30])}),
    "fp_painttool_idle": ([0.0, 1.0, 2.0], {"jnt_right_arm": ("x", [0, 2, 0])}),
    "fp_painttool_idle_select": ([0.0, 0.5, 1.0], {"jnt_right_arm": ("x", [6, 7, 6])}),
    "fp_painttool_paint": ([0.0, 0.08, 0.3], {"jnt_right_arm": ("x", [0, 12, 0])}),
    "fp_painttool_erase": ([0.0, 0.08, 0.3], {"jnt_right_arm": ("x", [0, -10, 0])}),
    "fp_painttool_reload": ([0.0, 0.2, 0.4, 0.6], {"jnt_right_arm": ("x", [0, -25, 10, 0])}),
    "fp_painttool_colorpick_idle": ([0.0, 1.0, 2.0], {"jnt_right_arm": ("x", [-20, -21, -20])}),
    "fp_painttool_colorpick": ([0.0, 0.25], {"jnt_right_arm": ("x", [-20, 0])}),
    "fp_painttool_sprint_into": ([0.0, 0.2], {"jnt_right_arm": ("x", [0, -35])}),
    "fp_painttool_sprint_idle": ([0.0, 0.35, 0.7], {"jnt_right_arm": ("x", [-35, -38, -35])}),
    "fp_painttool_sprint_exit": ([0.0, 0.2], {"jnt_right_arm": ("x", [-35, 0])}),
})
for _name, _base in (("painttool_idle_relaxed", "idle"), ("painttool_run_fwd", "run"), ("painttool_run_bwd", "run"),
                     ("painttool_sprint", "sprint"), ("painttool_jump", "jump"), ("painttool_jump_up", "jump"),
                     ("painttool_jump_down", "jump"), ("painttool_jump_land", "jump"),
                     ("painttool_jump_land_fwd", "jump"), ("painttool_jump_land_bwd", "jump"),
                     ("painttool_crouch_idle", "crouch_idle"), ("painttool_crouch_fwd", "crouch_fwd"),
                     ("painttool_crouch_bwd", "crouch_fwd")):
    _times, _tracks = ANIMATIONS[_base]
    ANIMATIONS[_name] = (_times, dict(_tracks, jnt_right_arm=("x", [-60] * len(_times))))
PAINTTOOL_FP_STATES = ["painttool_pickup", "painttool_putdown", "painttool_idle", "painttool_idle_select",
                       "painttool_paint", "painttool_erase", "painttool_reload", "painttool_colorpick_idle",
                       "painttool_colorpick", "painttool_sprint_into", "painttool_sprint_idle",
                       "painttool_sprint_exit"]
PAINTTOOL_TP_STATES = [n for n in PAINTTOOL_FP_STATES if "_sprint_" not in n] + [
    "painttool_idle_relaxed", "painttool_run_fwd", "painttool_run_bwd", "painttool_sprint", "painttool_jump",
    "painttool_jump_up", "painttool_jump_down", "painttool_jump_land", "painttool_jump_land_fwd",
    "painttool_jump_land_bwd", "painttool_crouch_idle", "painttool_crouch_fwd", "painttool_crouch_bwd"]
PAINTTOOL_LOOPING = {"painttool_idle", "painttool_idle_select", "painttool_colorpick_idle", "painttool_sprint_idle",
                     "painttool_idle_relaxed", "painttool_run_fwd", "painttool_run_bwd", "painttool_sprint",
                     "painttool_crouch_idle", "painttool_crouch_fwd", "painttool_crouch_bwd"}
WELD_TP_STATES = ["weldtool_pickup", "weldtool_idle", "weldtool_putdown", "weldtool_use_lift_into",
                  "weldtool_use_lift_idle", "weldtool_use_lift_exit", "weldtool_use_into", "weldtool_use_idle",
                  "weldtool_use_exit", "weldtool_use_error", "weldtool_idle_relaxed", "weldtool_run_fwd",
                  "weldtool_run_bwd", "weldtool_sprint", "weldtool_jump", "weldtool_jump_up", "weldtool_jump_down",
                  "weldtool_jump_land", "weldtool_jump_land_fwd", "weldtool_jump_land_bwd", "weldtool_crouch_idle",
                  "weldtool_crouch_fwd", "weldtool_crouch_bwd"]
WELD_FP_STATES = ["weldtool_pickup", "weldtool_idle", "weldtool_putdown", "weldtool_use_lift_into",
                  "weldtool_use_lift_idle", "weldtool_use_lift_exit", "weldtool_use_into", "weldtool_use_idle",
                  "weldtool_use_exit", "weldtool_use_error", "weldtool_sprint_into", "weldtool_sprint_idle",
                  "weldtool_sprint_exit"]
# The sledgehammer's movement set: the character's own moves with the hammer held forward.
for _name, _base in (("sledgehammer_idle_relaxed", "idle"), ("sledgehammer_run_fwd", "run"),
                     ("sledgehammer_run_bwd", "run"), ("sledgehammer_sprint", "sprint"),
                     ("sledgehammer_jump", "jump"), ("sledgehammer_jump_up", "jump"),
                     ("sledgehammer_jump_down", "jump"), ("sledgehammer_jump_land", "jump"),
                     ("sledgehammer_jump_land_fwd", "jump"), ("sledgehammer_jump_land_bwd", "jump"),
                     ("sledgehammer_crouch_idle", "crouch_idle"), ("sledgehammer_crouch_fwd", "crouch_fwd"),
                     ("sledgehammer_crouch_bwd", "crouch_fwd")):
    _times, _tracks = ANIMATIONS[_base]
    ANIMATIONS[_name] = (_times, dict(_tracks, jnt_right_arm=("x", [35] * len(_times))))
SLEDGEHAMMER_FP_STATES = ["sledgehammer_pickup", "sledgehammer_putdown", "sledgehammer_idle",
                          "sledgehammer_attack1", "sledgehammer_exit1", "sledgehammer_attack2",
                          "sledgehammer_exit2", "sledgehammer_sprint_into", "sledgehammer_sprint_idle",
                          "sledgehammer_sprint_exit", "sledgehammer_guard_into", "sledgehammer_guard_idle",
                          "sledgehammer_guard_exit", "sledgehammer_guard_break", "sledgehammer_guard_hit"]
SLEDGEHAMMER_TP_STATES = [n for n in SLEDGEHAMMER_FP_STATES if "_sprint_" not in n] + [
    "sledgehammer_idle_relaxed", "sledgehammer_run_fwd", "sledgehammer_run_bwd", "sledgehammer_sprint",
    "sledgehammer_jump", "sledgehammer_jump_up", "sledgehammer_jump_down", "sledgehammer_jump_land",
    "sledgehammer_jump_land_fwd", "sledgehammer_jump_land_bwd", "sledgehammer_crouch_idle",
    "sledgehammer_crouch_fwd", "sledgehammer_crouch_bwd"]
SLEDGEHAMMER_LOOPING = {"sledgehammer_idle", "sledgehammer_idle_relaxed", "sledgehammer_guard_idle",
                        "sledgehammer_sprint_idle", "sledgehammer_run_fwd", "sledgehammer_run_bwd",
                        "sledgehammer_sprint", "sledgehammer_crouch_idle", "sledgehammer_crouch_fwd",
                        "sledgehammer_crouch_bwd"}
WELD_LOOPING = {"weldtool_idle", "weldtool_use_lift_idle", "weldtool_use_idle", "weldtool_idle_relaxed",
                "weldtool_run_fwd", "weldtool_run_bwd", "weldtool_sprint", "weldtool_crouch_idle",
                "weldtool_crouch_fwd", "weldtool_crouch_bwd", "weldtool_sprint_idle"}

# The connect tool's third-person states: the right arm holds the tool forward (x 40), points it
# further out while a point is selected (x 70) and flicks it as the link is made or undone; the
# movement set is the character's own moves with the tool held forward.
ANIMATIONS.update({
    "connecttool_pickup": ([0.0, 0.3], {"jnt_right_arm": ("x", [0, 40])}),
    "connecttool_putdown": ([0.0, 0.3], {"jnt_right_arm": ("x", [40, 0])}),
    "connecttool_idle": ([0.0, 1.0, 2.0], {"jnt_right_arm": ("x", [40, 43, 40])}),
    "connecttool_use_idle": ([0.0, 0.5, 1.0], {"jnt_right_arm": ("x", [70, 72, 70])}),
    "connecttool_use_connect": ([0.0, 0.12, 0.35], {"jnt_right_arm": ("x", [70, 85, 40])}),
    "connecttool_use_disconnect": ([0.0, 0.12, 0.35], {"jnt_right_arm": ("x", [70, 55, 40])}),
    # Its first-person takes: the right arm turned about its shoulder (positive raises the hand),
    # the reversal's turn a twist about the arm's z axis either way.
    "fp_connecttool_pickup": ([0.0, 0.3], {"jnt_right_arm": ("x", [-30, 0])}),
    "fp_connecttool_putdown": ([0.0, 0.3], {"jnt_right_arm": ("x", [0, -30])}),
    "fp_connecttool_idle": ([0.0, 1.0, 2.0], {"jnt_right_arm": ("x", [0, 2, 0])}),
    "fp_connecttool_use_idle": ([0.0, 0.5, 1.0], {"jnt_right_arm": ("x", [8, 9, 8])}),
    "fp_connecttool_use_connect": ([0.0, 0.12, 0.35], {"jnt_right_arm": ("x", [8, 14, 0])}),
    "fp_connecttool_use_disconnect": ([0.0, 0.12, 0.35], {"jnt_right_arm": ("x", [8, -4, 0])}),
    "fp_connecttool_rotate_in": ([0.0, 0.15], {"jnt_right_arm": ("x", [0, 6])}),
    "fp_connecttool_rotate_right": ([0.0, 0.15, 0.3], {"jnt_right_arm": ("z", [0, -25, 0])}),
    "fp_connecttool_rotate_left": ([0.0, 0.15, 0.3], {"jnt_right_arm": ("z", [0, 25, 0])}),
    "fp_connecttool_rotate_out": ([0.0, 0.15], {"jnt_right_arm": ("x", [6, 0])}),
    "fp_connecttool_sprint_into": ([0.0, 0.2], {"jnt_right_arm": ("x", [0, -35])}),
    "fp_connecttool_sprint_idle": ([0.0, 0.35, 0.7], {"jnt_right_arm": ("x", [-35, -38, -35])}),
    "fp_connecttool_sprint_exit": ([0.0, 0.2], {"jnt_right_arm": ("x", [-35, 0])}),
})
CONNECT_MOVES = (("connecttool_idle_relaxed", "idle"), ("connecttool_run_fwd", "run"), ("connecttool_run_bwd", "run"),
                 ("connecttool_sprint", "sprint"), ("connecttool_jump", "jump"), ("connecttool_jump_up", "jump"),
                 ("connecttool_jump_down", "jump"), ("connecttool_jump_land", "jump"),
                 ("connecttool_jump_land_fwd", "jump"), ("connecttool_jump_land_bwd", "jump"),
                 ("connecttool_crouch_idle", "crouch_idle"), ("connecttool_crouch_fwd", "crouch_fwd"),
                 ("connecttool_crouch_bwd", "crouch_fwd"))
for _name, _base in CONNECT_MOVES:
    _times, _tracks = ANIMATIONS[_base]
    ANIMATIONS[_name] = (_times, dict(_tracks, jnt_right_arm=("x", [40] * len(_times))))
CONNECT_FP_STATES = ["connecttool_pickup", "connecttool_putdown", "connecttool_idle", "connecttool_use_idle",
                     "connecttool_use_connect", "connecttool_use_disconnect", "connecttool_rotate_in",
                     "connecttool_rotate_out", "connecttool_rotate_right", "connecttool_rotate_left",
                     "connecttool_sprint_into", "connecttool_sprint_idle", "connecttool_sprint_exit"]
CONNECT_TP_STATES = ["connecttool_pickup", "connecttool_putdown", "connecttool_idle", "connecttool_use_idle",
                     "connecttool_use_connect", "connecttool_use_disconnect"] + [n for n, _ in CONNECT_MOVES]
CONNECT_LOOPING = {"connecttool_idle", "connecttool_use_idle", "connecttool_sprint_idle", "connecttool_idle_relaxed",
                   "connecttool_run_fwd", "connecttool_run_bwd", "connecttool_sprint", "connecttool_crouch_idle",
                   "connecttool_crouch_fwd", "connecttool_crouch_bwd"}


def connect_tool_mesh(joint):
    """The connect tool in the hand's frame: a grip in the fist, a body over it and a probe ahead
    (along +Y) with a tip."""
    mesh = Mesh()
    mesh.add(painted(box((0, 0.0, -0.02), (0.04, 0.05, 0.11), joint), DARK))
    mesh.add(painted(box((0, 0.05, 0.05), (0.06, 0.16, 0.06), joint), BLUE))
    mesh.add(painted(box((0, 0.19, 0.05), (0.018, 0.14, 0.018), joint), STEEL))
    mesh.add(painted(box((0, 0.27, 0.05), (0.035, 0.035, 0.035), joint), YELLOW))
    return mesh


def handbook_mesh(joint):
    """The handbook in the hand's frame: two covers and the pages between them, the spine in the
    palm."""
    mesh = Mesh()
    mesh.add(painted(box((0, 0.06, 0.0), (0.16, 0.22, 0.012), joint), BLUE))
    mesh.add(painted(box((0, 0.06, 0.035), (0.16, 0.22, 0.012), joint), BLUE))
    mesh.add(painted(box((0, 0.065, 0.0175), (0.15, 0.21, 0.024), joint), WHITE))
    return mesh


def consumable_meshes(joint):
    """The ration (a wrapped bar with a band), the water bottle (a blue body, a white neck and cap)
    and the berry (a cluster of red balls), in the hand's frame."""
    ration = Mesh()
    ration.add(painted(box((0, 0, 0.05), (0.07, 0.14, 0.035), joint), ORANGE))
    ration.add(painted(box((0, 0, 0.05), (0.075, 0.04, 0.04), joint), WOOD))
    bottle = Mesh()
    bottle.add(painted(box((0, 0, 0.08), (0.07, 0.07, 0.16), joint), BLUE))
    bottle.add(painted(box((0, 0, 0.18), (0.035, 0.035, 0.04), joint), WHITE))
    bottle.add(painted(box((0, 0, 0.21), (0.045, 0.045, 0.02), joint), WHITE))
    berry = Mesh()
    for centre in ((0, 0, 0.03), (0.025, 0.01, 0.05), (-0.02, 0.015, 0.055), (0.0, -0.02, 0.06)):
        berry.add(painted(box(centre, (0.03, 0.03, 0.03), joint), RED))
    return {"ration": ration, "waterBottle": bottle, "berry": berry}


def sledgehammer_mesh(joint):
    """The sledgehammer in the hand's frame: a long handle up from the fist and the head across its
    top, its striking faces ahead and behind (along Y)."""
    mesh = Mesh()
    mesh.add(painted(box((0, 0.0, 0.22), (0.035, 0.035, 0.6), joint), WOOD))
    mesh.add(painted(box((0, 0.02, 0.52), (0.09, 0.24, 0.09), joint), DARK))
    return mesh


def paint_tool_mesh(joint):
    """The paint sprayer in the hand's frame: a grip in the fist, the tank over it and the nozzle
    ahead (along +Y)."""
    mesh = Mesh()
    mesh.add(painted(box((0, 0.0, -0.03), (0.035, 0.045, 0.11), joint), DARK))
    mesh.add(painted(box((0, 0.05, 0.06), (0.08, 0.18, 0.08), joint), RED))
    mesh.add(painted(box((0, 0.05, 0.13), (0.06, 0.06, 0.06), joint), STEEL))
    mesh.add(painted(box((0, 0.17, 0.07), (0.03, 0.08, 0.03), joint), STEEL))
    return mesh


def weld_tool_mesh(joint):
    """The welder in the hand's frame: a body over the grip and a nozzle ahead (along +Y)."""
    mesh = Mesh()
    mesh.add(painted(box((0, 0.04, 0.02), (0.07, 0.2, 0.08), joint), BLUE))
    mesh.add(painted(box((0, 0.0, -0.03), (0.04, 0.05, 0.12), joint), DARK))
    mesh.add(painted(box((0, 0.17, 0.03), (0.025, 0.14, 0.025), joint), STEEL))
    return mesh


# The driver seat's joints: the seat itself and the steering wheel's attachment, placed and turned
# (about X, in degrees) as the steering reads them: the wheel's pivot is the attachment's place over
# four (the part's mesh units), its axis the attachment's -Z. The wheel stands at the front of the
# seat at chest height, its column tilted up towards the driver.
SEAT_JOINTS = [
    ("j_root", None, (0.0, 0.0, 0.0)),
    ("j_ratt", "j_root", (0.0, -1.2, 0.8), 120.0),
    # Where the game reads the wheel's pivot from "j_ratt" (its place in cells, a quarter metre
    # each), in the mesh's metres.
    ("j_wheel", "j_root", (0.0, -0.3, 0.2)),
]
# The steering column's direction, the one the game turns a driver's hands about ("j_ratt"'s -z):
# the wheel at "j_wheel" turns about it, a right turn positive.
WHEEL_AXIS = tuple(sum(rotation_x(120.0)[r][k] * (0.0, 0.0, -1.0)[k] for k in range(3)) for r in range(3))


def rotation_about(axis, degrees):
    """The rotation by the angle about a unit axis (right-handed)."""
    x, y, z = axis
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    t = 1.0 - c
    return [[t * x * x + c, t * x * y - s * z, t * x * z + s * y],
            [t * x * y + s * z, t * y * y + c, t * y * z - s * x],
            [t * x * z - s * y, t * y * z + s * x, t * z * z + c]]


def steering_wheel():
    """The driver seat's steering wheel on "j_wheel": a disc and a hub across the column's axis, with
    a spoke, in front of the seat."""
    wheel = cylinder((0, 0, 0), 0.12, 0.012, "Z", sides=20)
    wheel.add(cylinder((0, 0, 0), 0.03, 0.03, "Z", sides=10))
    # A spoke across, so that a turn shows.
    wheel.add(box((0.0, 0.0, 0.0), (0.22, 0.02, 0.024)))
    # Built along z, turned so that z lies along the column, then moved to the joint.
    z = (0.0, 0.0, 1.0)
    axis = normalise(cross(z, WHEEL_AXIS))
    angle = math.degrees(math.acos(max(-1.0, min(1.0, sum(a * b for a, b in zip(z, WHEEL_AXIS))))))
    turn = rotation_about(axis, angle)
    centre = dict((j, o) for j, _, o, *_ in SEAT_JOINTS)["j_wheel"]

    def moved(v, offset):
        r = [sum(turn[i][k] * v[k] for k in range(3)) for i in range(3)]
        return tuple(r[i] + offset[i] for i in range(3))

    out = Mesh()
    out.corners = [(moved(p, centre), moved(n, (0, 0, 0)), uv) for p, n, uv in wheel.corners]
    out.joints = ["j_wheel"] * len(out.corners)
    return out

# The scripted part's joints: its body and a lid on top (mesh units, four a metre), which its
# "open" animation lifts.
DEVICE_JOINTS = [
    ("j_root", None, (0.0, 0.0, 0.0)),
    ("j_lid", "j_root", (0.0, 0.0, 1.0)),
]

# The player lift as its physics stands: a cross-shaped foot on the root (four cells by two, twice,
# one cell high) and a platform of the same cross on "Top", resting on the foot, which the game
# raises by the lift's level.
LIFT_JOINTS = [
    ("Root", None, (0.0, 0.0, 0.0)),
    ("Top", "Root", (0.0, 0.0, 1.0 * CELL)),
]


def lift_mesh():
    mesh = Mesh()
    for size in (cells(4, 2, 1), cells(2, 4, 1)):
        mesh.add(painted(box((0, 0, 0.5 * CELL), size, "Root"), DARK))
        mesh.add(painted(box((0, 0, 1.5 * CELL), size, "Top"), ORANGE))
    return mesh


# The build visualisation's face marker: a flat square frame over the -Z face of cell 0 (the marker
# is turned so that this face lies on the marked one), standing a little off the face so that it is
# not hidden in it.
MARKER_JOINTS = [("Root", None, (0.0, 0.0, 0.0))]


def marker_mesh():
    mesh = Mesh()
    width, depth, z = 0.035, 0.012, -0.012
    for centre, size in (((CELL / 2, width / 2, z), (CELL, width, depth)),
                         ((CELL / 2, CELL - width / 2, z), (CELL, width, depth)),
                         ((width / 2, CELL / 2, z), (width, CELL - 2 * width, depth)),
                         ((CELL - width / 2, CELL / 2, z), (width, CELL - 2 * width, depth))):
        mesh.add(box(centre, size, "Root"))
    return mesh


def water_surface_mesh():
    mesh = Mesh()
    mesh.quad((0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (1.0, 1.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0), "Root")
    mesh.quad((0.0, 1.0, 0.0), (1.0, 1.0, 0.0), (1.0, 0.0, 0.0), (0.0, 0.0, 0.0), (0.0, 0.0, -1.0), "Root")
    return mesh


def arrow_mesh():
    """The placement lock's arrow: a flat arrow lying on the face just below its cell's centre
    plane, from 0.16 m to 0.3 m out along -Y, so that it points past the cell's edge into the
    neighbouring cell; its owner turns it to each of the four sides."""
    mesh = Mesh()
    z, depth = -0.12, 0.01
    mesh.add(box((0.0, -0.19, z), (0.035, 0.06, depth), "Root"))
    tip, wing = -0.3, 0.055
    top = [(-wing, -0.22, z + depth / 2), (wing, -0.22, z + depth / 2), (0.0, tip, z + depth / 2)]
    bottom = [(x, y, z - depth / 2) for x, y, _ in top]
    mesh.triangle(top[0], top[2], top[1], "Root")
    mesh.triangle(bottom[0], bottom[1], bottom[2], "Root")
    # The corners run clockwise seen from above: each side is wound the other way round.
    for i in range(3):
        j = (i + 1) % 3
        edge = sub(top[j], top[i])
        mesh.quad(bottom[j], bottom[i], top[i], top[j], normalise((-edge[1], edge[0], 0.0)), "Root")
    return mesh


def sizing_mesh():
    """The block ghost's sizing handles: a thin bar along each axis through the block's middle,
    reaching 0.2 m out on either side with a square grip at each end, past the faces of a
    one-cell block: the axes its drag grows it along."""
    mesh = Mesh()
    reach, bar, grip = 0.2, 0.02, 0.05
    for axis in range(3):
        size = [bar, bar, bar]
        size[axis] = 2 * reach
        mesh.add(box((0.0, 0.0, 0.0), tuple(size), "Root"))
        for side in (-1, 1):
            centre = [0.0, 0.0, 0.0]
            centre[axis] = side * reach
            mesh.add(box(tuple(centre), (grip, grip, grip), "Root"))
    return mesh


def collada(mesh, animations, material, joints=None, y_up=None, renamed=None):
    """A skinned Collada document: the mesh bound to the joint tree (the character's unless other
    joints are given: name, parent, offset and an optional turn about X), and the named
    animations (stored under the names given, else their own). Character files (the character's
    joints, or y_up) are written Y up."""
    # The character's files are written Y up with the front along +Z, as the game expects of every
    # character model (it stands them up a quarter turn about X and turns them half a turn about Z);
    # the body is authored Z up, front +Y, and turned into that frame here: x' = -x, y' = z, z' = y.
    y_up = joints is None if y_up is None else y_up
    joints = joints or JOINTS
    basis = [[-1, 0, 0], [0, 0, 1], [0, 1, 0]] if y_up else [[1, 0, 0], [0, 1, 0], [0, 0, 1]]

    def vec(v):
        if not y_up:
            return v
        return tuple(sum(basis[r][k] * v[k] for k in range(3)) for r in range(3))

    def rot(m):
        if not y_up:
            return m
        # basis x m x basis transposed
        bm = [[sum(basis[r][k] * m[k][c] for k in range(3)) for c in range(3)] for r in range(3)]
        return [[sum(bm[r][k] * basis[c][k] for k in range(3)) for c in range(3)] for r in range(3)]

    def placed(rotation, offset):
        return matrix(rot(rotation), vec(offset))

    names = [j[0] for j in joints]
    used = sorted(set(mesh.joints), key=names.index)
    n = len(mesh.corners)
    positions = " ".join("%.5f %.5f %.5f" % vec(c[0]) for c in mesh.corners)
    normals = " ".join("%.5f %.5f %.5f" % vec(c[1]) for c in mesh.corners)
    uvs = " ".join("%.5f %.5f" % c[2] for c in mesh.corners)
    indices = " ".join(str(i) for i in range(n))
    identity = [[1, 0, 0], [0, 1, 0], [0, 0, 1]]
    inverse_binds = " ".join(placed(identity, tuple(-c for c in world_position(j, joints))) for j in used)
    weights = " ".join("%d 0" % used.index(j) for j in mesh.joints)
    out = ['<?xml version="1.0" encoding="utf-8"?>',
           '<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">',
           '  <asset><unit name="meter" meter="1"/><up_axis>%s</up_axis></asset>' % ("Y_UP" if y_up else "Z_UP"),
           '  <library_geometries><geometry id="body" name="body"><mesh>',
           '    <source id="body-pos"><float_array id="body-pos-array" count="%d">%s</float_array>' % (3 * n, positions),
           '      <technique_common><accessor source="#body-pos-array" count="%d" stride="3">' % n,
           '        <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>',
           '      </accessor></technique_common></source>',
           '    <source id="body-nor"><float_array id="body-nor-array" count="%d">%s</float_array>' % (3 * n, normals),
           '      <technique_common><accessor source="#body-nor-array" count="%d" stride="3">' % n,
           '        <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>',
           '      </accessor></technique_common></source>',
           '    <source id="body-uv"><float_array id="body-uv-array" count="%d">%s</float_array>' % (2 * n, uvs),
           '      <technique_common><accessor source="#body-uv-array" count="%d" stride="2">' % n,
           '        <param name="S" type="float"/><param name="T" type="float"/>',
           '      </accessor></technique_common></source>',
           '    <vertices id="body-vtx"><input semantic="POSITION" source="#body-pos"/></vertices>',
           '    <triangles material="%s" count="%d">' % (material, n // 3),
           '      <input semantic="VERTEX" source="#body-vtx" offset="0"/>',
           '      <input semantic="NORMAL" source="#body-nor" offset="0"/>',
           '      <input semantic="TEXCOORD" source="#body-uv" offset="0" set="0"/>',
           '      <p>%s</p></triangles>' % indices,
           '  </mesh></geometry></library_geometries>',
           '  <library_controllers><controller id="skin" name="skin"><skin source="#body">',
           '    <bind_shape_matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</bind_shape_matrix>',
           '    <source id="skin-joints"><Name_array id="skin-joints-array" count="%d">%s</Name_array>' % (len(used), " ".join(used)),
           '      <technique_common><accessor source="#skin-joints-array" count="%d" stride="1">' % len(used),
           '        <param name="JOINT" type="name"/></accessor></technique_common></source>',
           '    <source id="skin-bind"><float_array id="skin-bind-array" count="%d">%s</float_array>' % (16 * len(used), inverse_binds),
           '      <technique_common><accessor source="#skin-bind-array" count="%d" stride="16">' % len(used),
           '        <param name="TRANSFORM" type="float4x4"/></accessor></technique_common></source>',
           '    <source id="skin-weights"><float_array id="skin-weights-array" count="1">1</float_array>',
           '      <technique_common><accessor source="#skin-weights-array" count="1" stride="1">',
           '        <param name="WEIGHT" type="float"/></accessor></technique_common></source>',
           '    <joints><input semantic="JOINT" source="#skin-joints"/><input semantic="INV_BIND_MATRIX" source="#skin-bind"/></joints>',
           '    <vertex_weights count="%d">' % n,
           '      <input semantic="JOINT" source="#skin-joints" offset="0"/>',
           '      <input semantic="WEIGHT" source="#skin-weights" offset="1"/>',
           '      <vcount>%s</vcount>' % " ".join("1" for _ in range(n)),
           '      <v>%s</v>' % weights,
           '    </vertex_weights>',
           '  </skin></controller></library_controllers>']
    if animations:
        # One named animation of the file, its joint tracks nested in it.
        out.append('  <library_animations>')
        for key in animations:
            times, tracks = ANIMATIONS[key]
            name = (renamed or {}).get(key, key)
            out.append('    <animation id="%s" name="%s">' % (name, name))
            for joint, (axis, angles) in sorted(tracks.items()):
                offset = dict((j, o) for j, _, o, *_ in joints)[joint]
                if axis == "lift":
                    # Moved up its z axis by each value, unturned.
                    identity3 = [[1, 0, 0], [0, 1, 0], [0, 0, 1]]
                    values = " ".join(placed(identity3, (offset[0], offset[1], offset[2] + a)) for a in angles)
                elif axis == "wheel":
                    # Turned about the steering column by each angle.
                    values = " ".join(placed(rotation_about(WHEEL_AXIS, a), offset) for a in angles)
                else:
                    turn = rotation_x if axis == "x" else rotation_z
                    values = " ".join(placed(turn(a), offset) for a in angles)
                sid = "%s-%s" % (name, joint)
                out += ['      <animation id="%s">' % sid,
                        '        <source id="%s-in"><float_array id="%s-in-array" count="%d">%s</float_array>' % (
                            sid, sid, len(times), " ".join("%g" % t for t in times)),
                        '          <technique_common><accessor source="#%s-in-array" count="%d" stride="1">' % (sid, len(times)),
                        '            <param name="TIME" type="float"/></accessor></technique_common></source>',
                        '        <source id="%s-out"><float_array id="%s-out-array" count="%d">%s</float_array>' % (
                            sid, sid, 16 * len(times), values),
                        '          <technique_common><accessor source="#%s-out-array" count="%d" stride="16">' % (sid, len(times)),
                        '            <param name="TRANSFORM" type="float4x4"/></accessor></technique_common></source>',
                        '        <source id="%s-interp"><Name_array id="%s-interp-array" count="%d">%s</Name_array>' % (
                            sid, sid, len(times), " ".join("LINEAR" for _ in times)),
                        '          <technique_common><accessor source="#%s-interp-array" count="%d" stride="1">' % (sid, len(times)),
                        '            <param name="INTERPOLATION" type="name"/></accessor></technique_common></source>',
                        '        <sampler id="%s-sampler">' % sid,
                        '          <input semantic="INPUT" source="#%s-in"/><input semantic="OUTPUT" source="#%s-out"/>' % (sid, sid),
                        '          <input semantic="INTERPOLATION" source="#%s-interp"/></sampler>' % sid,
                        '        <channel source="#%s-sampler" target="%s/transform"/>' % (sid, joint),
                        '      </animation>']
            out.append('    </animation>')
        out.append('  </library_animations>')

    def node(name, depth):
        pad = "  " * depth
        joint = next(j for j in joints if j[0] == name)
        turn = rotation_x(joint[3]) if len(joint) > 3 else [[1, 0, 0], [0, 1, 0], [0, 0, 1]]
        lines = ['%s<node id="%s" name="%s" sid="%s" type="JOINT">' % (pad, name, name, name),
                 '%s  <matrix sid="transform">%s</matrix>' % (pad, placed(turn, joint[2]))]
        for child, parent, *_ in joints:
            if parent == name:
                lines += node(child, depth + 1)
        return lines + ['%s</node>' % pad]

    out.append('  <library_visual_scenes><visual_scene id="scene" name="scene">')
    out += node(joints[0][0], 2)
    out += ['    <node id="body_mesh" name="body_mesh" type="NODE">',
            '      <instance_controller url="#skin"><skeleton>#%s</skeleton></instance_controller>' % joints[0][0],
            '    </node>',
            '  </visual_scene></library_visual_scenes>',
            '  <scene><instance_visual_scene url="#scene"/></scene>',
            '</COLLADA>']
    return "\n".join(out) + "\n"


def write_text(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", newline="\n") as out:
        out.write(text)


def rend(mesh, material, textures, animations=()):
    lod = {"mesh": mesh, "subMeshList": [{"material": material, "textureList": textures}]}
    if animations:
        lod["animationList"] = [{"name": name, "file": file, "looping": looping} for name, file, looping in animations]
    return json.dumps({"lodList": [lod]}, indent=2) + "\n"


def write_hand_tool(character, textures, folder, stem, mesh, tp_states, fp_states, looping):
    """A hand-held tool's files: its model in the hand's own frame (one joint, the hand), which both
    the character and the first-person hands carry; the tool's own third-person list (a speck in the
    hand: the tool has no moving parts); the character's moves with it, each in a file of its own
    over a speck inside the hips (the body itself is the character's); and the first-person list with
    the hands' takes over a speck in the hand (the tool itself is the shared model)."""
    root = "$GAME_DATA/Character/Char_Tools/%s/" % folder
    tool_dir = os.path.join(character, "Char_Tools", folder)
    base = "$GAME_DATA/Character/Char_Male/Animations/"
    anims = os.path.join(character, "Char_Male", "Animations")
    hand_joint = [("jnt_right_hand", None, (0.0, 0.0, 0.0))]
    write_text(os.path.join(tool_dir, "char_%s.dae" % stem), collada(mesh, [], "Default", hand_joint, True))
    write_text(os.path.join(tool_dir, "char_%s.rend" % stem), rend(root + "char_%s.dae" % stem, "Default", textures))
    speck = box((0.0, 0.0, 0.0), (0.001, 0.001, 0.001), "jnt_right_hand")
    write_text(os.path.join(tool_dir, "char_%s_tp_animlist.dae" % stem), collada(speck, [], "Default", hand_joint, True))
    write_text(os.path.join(tool_dir, "char_%s_tp_animlist.rend" % stem),
               rend(root + "char_%s_tp_animlist.dae" % stem, "Default", textures))
    hips = box(world_position("jnt_hips"), (0.001, 0.001, 0.001), "jnt_hips")
    for name in tp_states:
        write_text(os.path.join(anims, "char_male_tp_%s.dae" % name), collada(hips, [name], "Default"))
    write_text(os.path.join(anims, "char_male_tp_%s.dae" % stem), collada(hips, [], "Default"))
    write_text(os.path.join(anims, "char_male_tp_%s.rend" % stem),
               rend(base + "char_male_tp_%s.dae" % stem, "Default", textures,
                    [(name, base + "char_male_tp_%s.dae" % name, name in looping) for name in tp_states]))
    fp_speck = box(fp_point("jnt_right_hand"), (0.001, 0.001, 0.001), "jnt_right_hand")
    write_text(os.path.join(tool_dir, "char_%s_fp_animlist.dae" % stem),
               collada(fp_speck, [], "FirstPerson", FP_JOINTS, True))
    for name in fp_states:
        write_text(os.path.join(tool_dir, "char_%s_fp_%s.dae" % (stem, name)),
                   collada(fp_speck, ["fp_" + name], "FirstPerson", FP_JOINTS, True, {"fp_" + name: name}))
    write_text(os.path.join(tool_dir, "char_%s_fp_animlist.rend" % stem),
               rend(root + "char_%s_fp_animlist.dae" % stem, "FirstPerson", textures,
                    [(name, root + "char_%s_fp_%s.dae" % (stem, name), name in looping) for name in fp_states]))
    # The challenge robot holds the tool with the player character's moves over the same joints.
    bot_dir = os.path.join(os.path.dirname(os.path.dirname(character)), "ChallengeData", "Character",
                           "Char_builderbot", "Animations")
    write_text(os.path.join(bot_dir, "char_builderbot_tp_%s.rend" % stem),
               rend(base + "char_male_tp_%s.dae" % stem, "Default", textures,
                    [(name, base + "char_male_tp_%s.dae" % name, name in looping) for name in tp_states]))
    if stem == "sledgehammer":
        # Its own list for the robot: the hammer has no moving parts, so the same speck in the hand.
        write_text(os.path.join(tool_dir, "char_%s_tp_animlist_builderbot.rend" % stem),
                   rend(root + "char_%s_tp_animlist.dae" % stem, "Default", textures))


# The transform gizmo of the editors ------------------------------------------------------------
# Three models in the gizmo's unit space (its owner scales it with the camera distance): one
# sub-mesh per handle in handle order, each painted with its axis' cell of the gizmo palette, and
# the collision meshes the mouse ray is tested against, one sub-mesh per handle, a little fuller
# than what is drawn so that thin parts are easy to grab.
GIZMO_COLOURS = [(226, 38, 38), (52, 204, 52), (48, 100, 255), (220, 220, 220)]  # X, Y, Z, centre
GIZMO_HOVERED = (255, 230, 0)
GIZMO_CELL = 16
GIZMO_TEXTURE = "$GAME_DATA/Plotsmith/t_gui_gizmo_dif.tga"
GIZMO_HOVERED_TEXTURE = "$GAME_DATA/Plotsmith/t_gui_gizmo_hoovered_dif.tga"
GIZMO_AXES = "XYZ"


def gizmo_tga(colours):
    return cells_tga(colours, GIZMO_CELL)


def gizmo_painted(mesh, cell):
    return at_cell(mesh, cell, len(GIZMO_COLOURS))


def along(axis, a, i, j):
    """The point with a on the axis and i, j on the two axes after it (cyclically)."""
    k = GIZMO_AXES.index(axis)
    p = [0.0, 0.0, 0.0]
    p[k], p[(k + 1) % 3], p[(k + 2) % 3] = a, i, j
    return tuple(p)


def axis_box(axis, lo, hi, half_i, half_j=None, centre_i=0.0, centre_j=0.0):
    """A box from lo to hi along the axis, half_i and half_j wide across it."""
    half_j = half_i if half_j is None else half_j
    centre = along(axis, (lo + hi) / 2, centre_i, centre_j)
    size = along(axis, hi - lo, 2 * half_i, 2 * half_j)
    return box(centre, size)


def plane_box(axis, lo, hi, half_thickness):
    """The square between lo and hi on the two axes other than the axis, thin along it."""
    mid = (lo + hi) / 2
    return axis_box(axis, -half_thickness, half_thickness, (hi - lo) / 2, (hi - lo) / 2, mid, mid)


def ring(axis, radius, tube, steps=48, sides=6):
    """A torus about the axis."""
    mesh = Mesh()

    def p(step, side):
        u = 2 * math.pi * step / steps
        v = 2 * math.pi * side / sides
        out = (math.cos(u), math.sin(u))
        n = along(axis, math.sin(v), out[0] * math.cos(v), out[1] * math.cos(v))
        c = along(axis, 0.0, radius * out[0], radius * out[1])
        return tuple(c[i] + tube * n[i] for i in range(3)), n

    for step in range(steps):
        for side in range(sides):
            (a, na), (b, _), (c, _), (d, _) = p(step, side), p(step + 1, side), p(step + 1, side + 1), p(step, side + 1)
            mesh.quad(a, b, c, d, na)
    return mesh


def ring_collision(axis, radius, band, thickness, segments=24):
    """The ring's pick shape: boxes around the circle."""
    mesh = Mesh()
    for s in range(segments):
        angle = 2 * math.pi * (s + 0.5) / segments
        ci, cj = radius * math.cos(angle), radius * math.sin(angle)
        mesh.add(axis_box(axis, -thickness, thickness, band, band, ci, cj))
    return mesh


def arrow_mesh_along(axis):
    k = GIZMO_AXES.index(axis)
    mesh = axis_box(axis, 0.15, 0.8, 0.02)
    mesh.add(cylinder(along(axis, 0.9, 0.0, 0.0), 0.07, 0.2, axis, 16, 0.0))
    return gizmo_painted(mesh, k)


def scale_handle_along(axis):
    k = GIZMO_AXES.index(axis)
    mesh = axis_box(axis, 0.15, 1.02, 0.015)
    mesh.add(axis_box(axis, 1.02, 1.18, 0.08))
    return gizmo_painted(mesh, k)


def gizmo_centre():
    return gizmo_painted(box((0.0, 0.0, 0.0), (0.1, 0.1, 0.1)), 3)


def gizmo_models():
    """(drawn sub-meshes, collision sub-meshes) of the translation, rotation and scale gizmos."""
    translate = [arrow_mesh_along(a) for a in GIZMO_AXES]
    translate += [gizmo_painted(plane_box(a, 0.2, 0.45, 0.005), GIZMO_AXES.index(a)) for a in GIZMO_AXES]
    translate.append(gizmo_centre())
    translate_col = [axis_box(a, 0.15, 1.0, 0.06) for a in GIZMO_AXES]
    translate_col += [plane_box(a, 0.2, 0.45, 0.01) for a in GIZMO_AXES]
    rotation = [gizmo_painted(ring(a, 1.0, 0.018), GIZMO_AXES.index(a)) for a in GIZMO_AXES]
    rotation_col = [ring_collision(a, 1.0, 0.14, 0.04) for a in GIZMO_AXES]
    scale = [scale_handle_along(a) for a in GIZMO_AXES]
    scale.append(gizmo_centre())
    scale_col = [axis_box(a, 1.02, 1.18, 0.08) for a in GIZMO_AXES]
    return {"translate": (translate, translate_col), "rotation": (rotation, rotation_col),
            "scale": (scale, scale_col)}


def write_obj_parts(path, parts):
    """A Wavefront file with one object and material per part, in order (one sub-mesh each)."""
    lines = ["# made by tools/make_meshes.py"]
    base = 0
    for index, mesh in enumerate(parts):
        lines += ["o part%d" % index, "usemtl part%d" % index]
        for p, n, uv in mesh.corners:
            lines.append("v %.5f %.5f %.5f" % p)
        for p, n, uv in mesh.corners:
            lines.append("vn %.5f %.5f %.5f" % n)
        for p, n, uv in mesh.corners:
            lines.append("vt %.5f %.5f" % uv)
        for i in range(0, len(mesh.corners), 3):
            lines.append("f " + " ".join("%d/%d/%d" % (k, k, k) for k in (base + i + 1, base + i + 2, base + i + 3)))
        base += len(mesh.corners)
    write_text(path, "\n".join(lines) + "\n")


def fbx_parts(name, parts):
    """An ASCII FBX file of one model per part under the root, in order (one sub-mesh each), in
    metres, Z up; the corners are not shared."""
    objects, connections = [], []
    for index, mesh in enumerate(parts):
        flat = ",".join("%.5f" % c for p, _n, _uv in mesh.corners for c in p)
        indices = []
        for i in range(0, len(mesh.corners), 3):
            indices += [i, i + 1, -(i + 2) - 1]
        geometry, model = 1000 + index, 2000 + index
        objects += ['\tGeometry: %d, "Geometry::%s%d", "Mesh" {' % (geometry, name, index),
                    '\t\tVertices: *%d {' % (3 * len(mesh.corners)),
                    '\t\t\ta: %s' % flat,
                    '\t\t}',
                    '\t\tPolygonVertexIndex: *%d {' % len(indices),
                    '\t\t\ta: %s' % ",".join(str(i) for i in indices),
                    '\t\t}',
                    '\t\tGeometryVersion: 124',
                    '\t}',
                    '\tModel: %d, "Model::%s%d", "Mesh" {' % (model, name, index),
                    '\t\tVersion: 232',
                    '\t}']
        connections += ['\tC: "OO",%d,%d' % (geometry, model), '\tC: "OO",%d,0' % model]
    return "\n".join(["; FBX 7.4.0 project file",
                      "FBXHeaderExtension:  {",
                      "\tFBXHeaderVersion: 1003",
                      "\tFBXVersion: 7400",
                      "}",
                      "GlobalSettings:  {",
                      "\tVersion: 1000",
                      "\tProperties70:  {",
                      '\t\tP: "UpAxis", "int", "Integer", "",2',
                      '\t\tP: "UpAxisSign", "int", "Integer", "",1',
                      '\t\tP: "FrontAxis", "int", "Integer", "",1',
                      '\t\tP: "FrontAxisSign", "int", "Integer", "",1',
                      '\t\tP: "CoordAxis", "int", "Integer", "",0',
                      '\t\tP: "CoordAxisSign", "int", "Integer", "",1',
                      '\t\tP: "UnitScaleFactor", "double", "Number", "",100',
                      "\t}",
                      "}",
                      "Objects:  {"] + objects + ["}", "Connections:  {"] + connections + ["}"]) + "\n"


def write_gizmo(data):
    folder = os.path.join(data, "Plotsmith")
    with open(os.path.join(folder, "t_gui_gizmo_dif.tga"), "wb") as out:
        out.write(gizmo_tga(GIZMO_COLOURS))
    with open(os.path.join(folder, "t_gui_gizmo_hoovered_dif.tga"), "wb") as out:
        out.write(gizmo_tga([GIZMO_HOVERED] * len(GIZMO_COLOURS)))
    for name, (drawn, collision) in gizmo_models().items():
        stem = "gui_gizmo_" + name
        write_obj_parts(os.path.join(folder, stem + ".obj"), drawn)
        lod = {"mesh": "$GAME_DATA/Plotsmith/%s.obj" % stem,
               "subMeshList": [{"material": "EditorTransformTool", "textureList": [GIZMO_TEXTURE]}
                               for _ in drawn]}
        write_text(os.path.join(folder, stem + ".rend"), json.dumps({"lodList": [lod]}, indent=2) + "\n")
        write_text(os.path.join(folder, stem + "_col.fbx"), fbx_parts(stem, collision))


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    data = os.path.join(root, "data", "Data")
    for name, mesh in part_meshes().items():
        write_obj(os.path.join(data, "Mesh", "Parts", name + ".obj"), mesh, "part")
    # The crate a dropped item flies as: projectiles are drawn at a quarter of their mesh's size, so
    # the 2 m box shows as a half-metre crate, as wide as the loot's collision sphere.
    write_obj(os.path.join(data, "Mesh", "Projectiles", "loot.obj"), box((0, 0, 0), (2.0, 2.0, 2.0)), "part")
    # The driver seat carries the skeleton its steering wheel is read from: the seat bound to its
    # root joint.
    seat = part_meshes()["seat"]
    seat.joints = ["j_root"] * len(seat.corners)
    seat.add(steering_wheel())
    write_text(os.path.join(data, "Mesh", "Parts", "driver_seat.dae"), collada(seat, [], "part", SEAT_JOINTS))
    write_text(os.path.join(data, "Mesh", "Parts", "driver_seat_steer.dae"),
               collada(seat, ["steer"], "part", SEAT_JOINTS))
    # The scripted part: the device bound to its root joint, and its "open" animation in a file of
    # its own.
    device = part_meshes()["device"]
    device.joints = ["j_root"] * len(device.corners)
    write_text(os.path.join(data, "Mesh", "Parts", "device_anim.dae"), collada(device, [], "part", DEVICE_JOINTS))
    write_text(os.path.join(data, "Mesh", "Parts", "device_anim_open.dae"),
               collada(device, ["open"], "part", DEVICE_JOINTS))

    textures = ["$GAME_DATA/Textures/Parts/part_dif.tga", "$GAME_DATA/Textures/white.png"]
    tool_textures = [PALETTE_TEXTURE, "$GAME_DATA/Textures/white.png"]
    palette = os.path.join(data, "Textures", "Tools", "tool_palette.tga")
    os.makedirs(os.path.dirname(palette), exist_ok=True)
    with open(palette, "wb") as out:
        out.write(palette_tga())
    character = os.path.join(data, "Character")
    base = "$GAME_DATA/Character/Char_Male/Animations/"
    everything = [b for boxes in BODY.values() for b in boxes if b not in BODY["hair"] and b not in BODY["backpack"]]
    # One animation per file: the renderables name each animation after the file it loads.
    write_text(os.path.join(character, "Char_Male", "Animations", "char_male_tp.dae"),
               collada(body_mesh(everything), ["idle"], "Skin"))
    write_text(os.path.join(character, "Char_Male", "Animations", "char_male_tp_walk.dae"),
               collada(body_mesh(everything), ["walk"], "Skin"))
    write_text(os.path.join(character, "Char_Male", "Animations", "char_male_tp_swim.dae"),
               collada(body_mesh(BODY["chest"]), ["swim"], "Skin"))
    write_text(os.path.join(character, "Char_Male", "Animations", "char_male_fp.dae"),
               collada(fp_hands_mesh(), ["fp_idle"], "FirstPersonSkin", FP_JOINTS, True))
    moves = [("run", True), ("sprint", True), ("jump", False), ("crouch_idle", True), ("crouch_fwd", True),
             ("climb", True), ("drive_idle", True), ("tumble", False), ("menu_idle", True)]
    for name, _looping in moves:
        write_text(os.path.join(character, "Char_Male", "Animations", "char_male_tp_%s.dae" % name),
                   collada(body_mesh(everything), [name], "Skin"))
    write_text(os.path.join(character, "Char_Male", "Animations", "char_male_tp.rend"),
               rend(base + "char_male_tp.dae", "Skin", textures,
                    [("idle", base + "char_male_tp.dae", True), ("walk", base + "char_male_tp_walk.dae", True)] +
                    [(name, base + "char_male_tp_%s.dae" % name, looping) for name, looping in moves]))
    write_text(os.path.join(character, "Char_Male", "Animations", "char_male_tp_swim.rend"),
               rend(base + "char_male_tp.dae", "Skin", textures, [("swim", base + "char_male_tp_swim.dae", True)]))
    write_text(os.path.join(character, "Char_Male", "Animations", "char_male_fp.rend"),
               rend(base + "char_male_fp.dae", "FirstPersonSkin", textures, [("fp_idle", base + "char_male_fp.dae", True)]))
    # The outfit-pose base: the body with one pose animation per garment category.
    poses = ["Facepose", "Hairpose", "Facehairpose", "Torsopose", "Glovepose", "Shoepose", "Legpose", "Hatpose",
             "Backpackpose"]
    for name in poses:
        write_text(os.path.join(character, "Char_Male", "Animations", "char_male_outfitposes_%s.dae" % name.lower()),
                   collada(body_mesh(everything), [name], "Skin"))
    write_text(os.path.join(character, "Char_Male", "Animations", "char_male_outfitposes.rend"),
               rend(base + "char_male_tp.dae", "Skin", textures,
                    [(name, base + "char_male_outfitposes_%s.dae" % name.lower(), False) for name in poses]))
    shared = "$GAME_DATA/Character/Char_Classic/Char_classic_shared/"
    write_text(os.path.join(character, "Char_Classic", "Char_classic_shared", "char_classic_shared_fp_arms.dae"),
               collada(fp_arms_mesh(), [], "FirstPerson", FP_JOINTS, True))
    write_text(os.path.join(character, "Char_Classic", "Char_classic_shared", "char_classic_shared_fp_arms.rend"),
               rend(shared + "char_classic_shared_fp_arms.dae", "FirstPerson", textures))
    for body in ("male", "female"):
        folder = "Char_classic_" + body
        for part, boxes in list(BODY.items()) + list(REWARDS.items()):
            stem = "char_classic_%s_%s" % (body, part)
            material = "Skin" if part in ("head", "hands") else "Default"
            mesh, part_textures = body_mesh(boxes), textures
            if part in GARMENT_COLOURS:
                mesh, part_textures = painted(mesh, GARMENT_COLOURS[part]), tool_textures
            write_text(os.path.join(character, "Char_Classic", folder, stem + ".dae"), collada(mesh, [], material))
            write_text(os.path.join(character, "Char_Classic", folder, stem + ".rend"),
                       rend("$GAME_DATA/Character/Char_Classic/%s/%s.dae" % (folder, stem), material, part_textures))
    # The challenge robot, the builder's look: boxes of flat colours over the character's joints, so
    # that the character's animations play on it, and its first-person hands and arms.
    bot_dir = os.path.join(root, "data", "ChallengeData", "Character", "Char_builderbot", "Animations")
    bot = "$CHALLENGE_DATA/Character/Char_builderbot/Animations/"
    robot = Mesh()
    for centre, size, joint, colour in ROBOT:
        robot.add(painted(box(centre, size, joint), colour))
    write_text(os.path.join(bot_dir, "char_builderbot_tp.dae"), collada(robot, [], "Default"))
    write_text(os.path.join(bot_dir, "char_builderbot_tp.rend"),
               rend(bot + "char_builderbot_tp.dae", "Default", tool_textures,
                    [("idle", base + "char_male_tp.dae", True), ("walk", base + "char_male_tp_walk.dae", True),
                     ("swim", base + "char_male_tp_swim.dae", True)] +
                    [(name, base + "char_male_tp_%s.dae" % name, looping) for name, looping in moves]))
    write_text(os.path.join(bot_dir, "char_builderbot_fp.dae"),
               collada(painted(fp_hands_mesh(), STEEL), [], "FirstPerson", FP_JOINTS, True))
    write_text(os.path.join(bot_dir, "char_builderbot_fp.rend"),
               rend(bot + "char_builderbot_fp.dae", "FirstPerson", tool_textures,
                    [("fp_idle", base + "char_male_fp.dae", True)]))
    write_text(os.path.join(bot_dir, "char_builderbot_fp_arms.dae"),
               collada(painted(fp_arms_mesh(), YELLOW), [], "FirstPerson", FP_JOINTS, True))
    write_text(os.path.join(bot_dir, "char_builderbot_fp_arms.rend"),
               rend(bot + "char_builderbot_fp_arms.dae", "FirstPerson", tool_textures))
    # The hand tools as the third-person character holds them in its right hand (bound to its
    # hand, so they follow the arm), each file with its use (and idle) animations.
    hand = world_position("jnt_right_hand")
    tools = {
        "smallhammer": ([((hand[0], hand[1] + 0.12, hand[2]), (0.04, 0.26, 0.04), "jnt_right_hand", WOOD),
                         ((hand[0], hand[1] + 0.26, hand[2]), (0.06, 0.06, 0.14), "jnt_right_hand", STEEL)],
                        ["smallhammer_use", "smallhammer_use_crouch"]),
        "impactdriver": ([((hand[0], hand[1] + 0.08, hand[2] + 0.06), (0.07, 0.18, 0.09), "jnt_right_hand", RED),
                          ((hand[0], hand[1] + 0.02, hand[2] - 0.04), (0.05, 0.06, 0.14), "jnt_right_hand", DARK)],
                         ["impactdriver_use", "impactdriver_use_crouch"]),
        "crowbar": ([((hand[0], hand[1] + 0.2, hand[2]), (0.03, 0.5, 0.03), "jnt_right_hand", RED),
                     ((hand[0], hand[1] + 0.44, hand[2] - 0.05), (0.03, 0.03, 0.1), "jnt_right_hand", RED)],
                    ["crowbar_use", "crowbar_use_crouch", "crowbar_idlein", "crowbar_idleincrouch", "crowbar_idle",
                     "crowbar_idlecrouch", "crowbar_idleout", "crowbar_idleoutcrouch"]),
    }
    looping = {"crowbar_idle", "crowbar_idlecrouch"}
    for tool, (boxes, names) in tools.items():
        folder = "Char_" + tool
        stem = "char_%s_tp" % tool
        root = "$GAME_DATA/Character/Char_Tools/%s/" % folder
        mesh = Mesh()
        for centre, size, joint, colour in boxes:
            mesh.add(painted(box(centre, size, joint), colour))
        write_text(os.path.join(character, "Char_Tools", folder, stem + ".dae"), collada(mesh, [], "Default"))
        for name in names:
            write_text(os.path.join(character, "Char_Tools", folder, "%s_%s.dae" % (stem, name)),
                       collada(mesh, [name], "Default"))
        write_text(os.path.join(character, "Char_Tools", folder, stem + ".rend"),
                   rend(root + stem + ".dae", "Default", tool_textures,
                        [(name, root + "%s_%s.dae" % (stem, name), name in looping) for name in names]))
    # The small hammer alone in the hand's own frame (a handle up from the fist, the head across
    # its top): the model its item windows and icons show, as the other hand tools' are.
    small_hammer = Mesh()
    small_hammer.add(painted(box((0, 0.0, 0.1), (0.035, 0.035, 0.28), "jnt_right_hand"), WOOD))
    small_hammer.add(painted(box((0, 0.0, 0.24), (0.06, 0.16, 0.06), "jnt_right_hand"), STEEL))
    hammer_root = "$GAME_DATA/Character/Char_Tools/Char_smallhammer/"
    write_text(os.path.join(character, "Char_Tools", "Char_smallhammer", "char_smallhammer.dae"),
               collada(small_hammer, [], "Default", [("jnt_right_hand", None, (0.0, 0.0, 0.0))], True))
    write_text(os.path.join(character, "Char_Tools", "Char_smallhammer", "char_smallhammer.rend"),
               rend(hammer_root + "char_smallhammer.dae", "Default", tool_textures))
    # The same tools as the first-person hands hold them, with the hands' use animations.
    fp_names = {"smallhammer": ["smallhammer_use", "smallhammer_use2"],
                "impactdriver": ["impactdriver_use", "impactdriver_use2"],
                "crowbar": ["crowbar_idlein", "crowbar_idle", "crowbar_idleout", "crowbar_use", "crowbar_use2"]}
    for tool, mesh in fp_tool_meshes().items():
        folder = "Char_" + tool
        stem = "char_%s_fp" % tool
        root = "$GAME_DATA/Character/Char_Tools/%s/" % folder
        write_text(os.path.join(character, "Char_Tools", folder, stem + ".dae"),
                   collada(mesh, [], "FirstPerson", FP_JOINTS, True))
        for name in fp_names[tool]:
            write_text(os.path.join(character, "Char_Tools", folder, "%s_%s.dae" % (stem, name)),
                       collada(mesh, ["fp_" + name], "FirstPerson", FP_JOINTS, True, {"fp_" + name: name}))
        write_text(os.path.join(character, "Char_Tools", folder, stem + ".rend"),
                   rend(root + stem + ".dae", "FirstPerson", tool_textures,
                        [(name, root + "%s_%s.dae" % (stem, name), name in looping) for name in fp_names[tool]]))
    # The weld tool, the handbook, the sledgehammer and the connect tool, each in the hand.
    write_hand_tool(character, tool_textures, "Char_weldtool", "weldtool", weld_tool_mesh("jnt_right_hand"),
                    WELD_TP_STATES, WELD_FP_STATES, WELD_LOOPING)
    write_hand_tool(character, tool_textures, "Char_handbook", "handbook", handbook_mesh("jnt_right_hand"),
                    HANDBOOK_TP_STATES, HANDBOOK_FP_STATES, HANDBOOK_LOOPING)
    write_hand_tool(character, tool_textures, "Char_painttool", "painttool", paint_tool_mesh("jnt_right_hand"),
                    PAINTTOOL_TP_STATES, PAINTTOOL_FP_STATES, PAINTTOOL_LOOPING)
    write_hand_tool(character, tool_textures, "Char_sledgehammer", "sledgehammer", sledgehammer_mesh("jnt_right_hand"),
                    SLEDGEHAMMER_TP_STATES, SLEDGEHAMMER_FP_STATES, SLEDGEHAMMER_LOOPING)
    write_hand_tool(character, tool_textures, "Char_connecttool", "connecttool", connect_tool_mesh("jnt_right_hand"),
                    CONNECT_TP_STATES, CONNECT_FP_STATES, CONNECT_LOOPING)
    # The survival food and drink as their item windows show them (each a tool kind): models in a
    # hand joint's frame like the hand tools, painted in the palette.
    consumables = os.path.join(os.path.dirname(data), "Survival", "Objects", "Mesh")
    for stem, mesh in consumable_meshes("jnt_right_hand").items():
        write_text(os.path.join(consumables, stem + ".dae"),
                   collada(mesh, [], "Default", [("jnt_right_hand", None, (0.0, 0.0, 0.0))], True))
    lift = "$GAME_DATA/Character/Char_Tools/Char_lift/"
    write_text(os.path.join(character, "Char_Tools", "Char_lift", "char_lift.dae"),
               collada(lift_mesh(), ["lift_open"], "Default", LIFT_JOINTS))
    write_text(os.path.join(character, "Char_Tools", "Char_lift", "char_lift.rend"),
               rend(lift + "char_lift.dae", "Default", tool_textures, [("lift_open", lift + "char_lift.dae", False)]))
    marker = "$GAME_DATA/Objects/Mesh/Visualization/"
    write_text(os.path.join(data, "Objects", "Mesh", "Visualization", "face_marker.dae"),
               collada(marker_mesh(), [], "Default", MARKER_JOINTS))
    write_text(os.path.join(data, "Objects", "Mesh", "Visualization", "face_marker.rend"),
               rend(marker + "face_marker.dae", "Default", textures))
    write_text(os.path.join(data, "Mesh", "sizing.dae"), collada(sizing_mesh(), [], "Default", MARKER_JOINTS))
    write_text(os.path.join(data, "Mesh", "sizing.rend"), rend("$GAME_DATA/Mesh/sizing.dae", "Default", textures))
    write_text(os.path.join(data, "Mesh", "arrow.dae"), collada(arrow_mesh(), [], "Default", MARKER_JOINTS))
    write_text(os.path.join(data, "Mesh", "arrow.rend"), rend("$GAME_DATA/Mesh/arrow.dae", "Default", textures))
    # The connect tool's bearing marker: a thin unit plate across the bearing's axis, half a unit
    # out along it (its owner scales it to the cell, which puts it just outside the cell's face),
    # drawn unlit with a slice of the rotation-direction pictures.
    write_text(os.path.join(data, "Mesh", "bearing_connect.dae"),
               collada(box((0.0, 0.0, 0.6), (1.0, 1.0, 0.2), "Root"), [], "ConnectMarker", MARKER_JOINTS))
    write_text(os.path.join(data, "Mesh", "bearing_connect.rend"),
               rend("$GAME_DATA/Mesh/bearing_connect.dae", "ConnectMarker", ["$GAME_DATA/Textures/transparent.tga"]))
    # The world editor's cell volume: one cell's box (a unit cube on the ground, scaled by its
    # owner), drawn in the visualisation passes.
    write_text(os.path.join(data, "Plotsmith", "viz_worldeditor_cellvolume.dae"),
               collada(box((0.0, 0.0, 0.5), (1.0, 1.0, 1.0), "Root"), [], "VisualizationMarker", MARKER_JOINTS))
    write_text(os.path.join(data, "Plotsmith", "viz_worldeditor_cellvolume.rend"),
               rend("$GAME_DATA/Plotsmith/viz_worldeditor_cellvolume.dae", "VisualizationMarker",
                    ["$GAME_DATA/Textures/white.png"]))
    # The tile editor's origin marker: three thin arms of one unit along +x, +y and +z from the
    # origin (its owner scales it by 5), drawn as a plain part in the instance's colour.
    origin = box((0.5, 0.0, 0.0), (1.0, 0.06, 0.06), "Root")
    origin.add(box((0.0, 0.5, 0.0), (0.06, 1.0, 0.06), "Root"))
    origin.add(box((0.0, 0.0, 0.5), (0.06, 0.06, 1.0), "Root"))
    write_text(os.path.join(data, "Plotsmith", "gui_gizmo_origin.dae"),
               collada(origin, [], "Default", MARKER_JOINTS))
    write_text(os.path.join(data, "Plotsmith", "gui_gizmo_origin.rend"),
               rend("$GAME_DATA/Plotsmith/gui_gizmo_origin.dae", "Default",
                    ["$GAME_DATA/Textures/Parts/part_dif.tga", "$GAME_DATA/Textures/white.png"]))
    write_gizmo(data)
    # A liquid's surface: the unit square across x and y at height 0, facing up and, for a camera
    # under it, down; its owner stretches it over the liquid's top.
    write_text(os.path.join(data, "Mesh", "Water", "water_surface.dae"),
               collada(water_surface_mesh(), [], "Water", MARKER_JOINTS))
    write_text(os.path.join(data, "Mesh", "Water", "water_surface.rend"),
               rend("$GAME_DATA/Mesh/Water/water_surface.dae", "Water", ["$GAME_DATA/Textures/white.png"]))


if __name__ == "__main__":
    main()
