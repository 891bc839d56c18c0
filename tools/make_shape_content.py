#!/usr/bin/env python3
"""Writes the default shape content under data/: shape-set lists and shape sets (blocks of several
materials, a concrete slant block and one part of each controller kind), rotation sets, material ids, the error and default
meshes and textures and the standard ground material set. Everything is generated here; run it
again after changing it:  tools/make_shape_content.py [repository root]"""
import json
import os
import struct
import sys
import uuid
import zlib

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
DATA = os.path.join(ROOT, "data")
NAMESPACE = uuid.UUID("5b0e7c1a-2f43-4d8e-9a61-3c7d2e4f8a10")  # our own content namespace


def uid(name):
    return str(uuid.uuid5(NAMESPACE, name))


def write(rel, text):
    path = os.path.join(DATA, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def write_json(rel, value):
    write(rel, json.dumps(value, indent=2) + "\n")


def write_bytes(rel, data):
    path = os.path.join(DATA, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def tga(width, height, pixel):
    """Uncompressed 32-bit TGA, pixel(x, y) -> (r, g, b, a)."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 8)
    body = bytearray()
    for y in range(height):
        for x in range(width):
            r, g, b, a = pixel(x, y)
            body += bytes((b, g, r, a))
    return header + bytes(body)


def png(width, height, pixel):
    """RGBA PNG, pixel(x, y) -> (r, g, b, a)."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw += bytes(pixel(x, y))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def noisy(base, amount, seed):
    def pixel(x, y):
        h = (x * 73856093 ^ y * 19349663 ^ seed * 83492791) & 0xFFFF
        d = (h % (2 * amount + 1)) - amount
        return tuple(max(0, min(255, c + d)) for c in base) + (255,)
    return pixel


def cube_mesh():
    """A unit cube (1 x 1 x 1 m around the origin) as Wavefront OBJ text."""
    lines = ["# cube, 1 m edges, centred on the origin"]
    for x in (-0.5, 0.5):
        for y in (-0.5, 0.5):
            for z in (-0.5, 0.5):
                lines.append(f"v {x} {y} {z}")
    for u, v in ((0, 0), (1, 0), (1, 1), (0, 1)):
        lines.append(f"vt {u} {v}")
    normals = [(-1, 0, 0), (1, 0, 0), (0, -1, 0), (0, 1, 0), (0, 0, -1), (0, 0, 1)]
    for n in normals:
        lines.append("vn %d %d %d" % n)
    faces = [(1, 2, 4, 3), (5, 7, 8, 6), (1, 5, 6, 2), (3, 4, 8, 7), (1, 3, 7, 5), (2, 6, 8, 4)]
    for i, (a, b, c, d) in enumerate(faces):
        n = i + 1
        lines.append(f"f {a}/1/{n} {b}/2/{n} {c}/3/{n} {d}/4/{n}")
    return "\n".join(lines) + "\n"


# Parts' ASG textures: red the reflectivity, green the gloss, blue where the part may glow (the
# glow its controller shows scales it). Plain parts never glow; the lights glow on their lens (the
# right half of the texture, where tools/make_meshes.py maps the lens of the light mesh).
PART_ASG = "$GAME_DATA/Textures/Parts/part_asg.tga"
LIGHT_ASG = "$GAME_DATA/Textures/Parts/light_asg.tga"
PART_ASG_TEXELS = (26, 77, 0, 255)
LIGHT_LENS_TEXELS = (26, 77, 255, 255)
# Parts whose model has a glowing lens.
GLOWING_PARTS = {"Headlight", "Lamp"}


def light_asg_texel(x, y, width=8):
    return LIGHT_LENS_TEXELS if x >= width // 2 else PART_ASG_TEXELS


def renderable(texture, mesh="$GAME_DATA/Mesh/cube.mesh", asg=PART_ASG):
    return {"lodList": [{"mesh": mesh, "subMeshList": [{
        "material": "DifAsg", "textureList": [texture, asg]}]}]}


# The mesh of each part kind, made by tools/make_meshes.py; parts not named here use "device".
PART_MESHES = {
    "Wheel": "wheel", "Bearing": "bearing", "Generic rotational joint": "bearing", "Suspension": "suspension",
    "Survival suspension": "suspension", "Piston": "piston", "Survival piston": "piston", "Electric engine": "engine",
    "Gas engine": "engine", "Driver seat": "seat", "Steering seat": "seat", "Seat": "seat", "Thruster": "thruster",
    "Survival thruster": "thruster", "Button": "button", "Switch": "switch", "Headlight": "light", "Lamp": "light",
    "Chest": "chest", "Slope": "slope", "Ball": "ball", "Cone": "cone", "Pipe straight": "pipe_straight",
    "Pipe bend": "pipe_bend",
}


# Parts whose mesh carries a skeleton (tools/make_meshes.py): the driver seat's steering wheel, the
# scripted part's lid.
SKINNED_PART_MESHES = {"Driver seat": "driver_seat.dae", "Steering seat": "driver_seat.dae",
                       "Scripted part": "device_anim.dae"}

# Parts whose model has animations: name, file (tools/make_meshes.py).
PART_ANIMATIONS = {"Scripted part": [("open", "$GAME_DATA/Mesh/Parts/device_anim_open.dae")],
                   "Driver seat": [("steer", "$GAME_DATA/Mesh/Parts/driver_seat_steer.dae")]}


def part_mesh(name):
    if name in SKINNED_PART_MESHES:
        return "$GAME_DATA/Mesh/Parts/" + SKINNED_PART_MESHES[name]
    return "$GAME_DATA/Mesh/Parts/%s.obj" % PART_MESHES.get(name, "device")


def part(name, collision, color, extra=None, texture="$GAME_DATA/Textures/Parts/part_dif.tga", **keys):
    asg = LIGHT_ASG if name in GLOWING_PARTS else PART_ASG
    entry = {"uuid": uid("part/" + name), "name": name, "renderable": renderable(texture, part_mesh(name), asg),
             "color": color}
    if name in PART_ANIMATIONS:
        entry["renderable"]["lodList"][0]["animationList"] = [
            {"name": animation, "file": file} for animation, file in PART_ANIMATIONS[name]]
    entry.update(collision)
    entry.update(keys)
    if extra:
        entry.update(extra)
    return entry


# The character figure (tools/make_meshes.py) is authored 1.9 m tall and drawn at its capsule's
# 1.4 m; the seats' poses reach its hands and feet at that scale.
FIGURE_SCALE = 1.4 / 1.9


def seated(driver):
    """A seat's sounds and the seated ragdoll it pins: the pelvis on the seat, the feet forward on
    the floor and the hands on the wheel (turning with it) or in the lap, in the part's mesh units
    (four a metre, the reach authored for the figure's authored size and written at its scale); the
    seated character faces the part's -y, where the wheel stands."""
    hands = (0.15, -0.45, 0.1) if driver else (0.2, -0.3, -0.05)
    unit = 4 * FIGURE_SCALE
    bones = [{"name": "Pelvis", "offset": {"x": 0, "y": 0, "z": 0}}]
    # The seated model's left is the part's +x.
    for side, x in (("L", 1.0), ("R", -1.0)):
        bones.append({"name": "Foot_" + side,
                      "offset": {"x": round(unit * 0.12 * x, 4), "y": round(-unit * 0.6, 4), "z": round(-unit * 0.6, 4)}})
        hand = {"name": "Hand_" + side, "offset": {"x": round(unit * hands[0] * x, 4), "y": round(unit * hands[1], 4),
                                                   "z": round(unit * hands[2], 4)}}
        if driver:
            hand["steers"] = True
        bones.append(hand)
    return {"enterAudio": "Seat enter", "exitAudio": "Seat exit",
            "ragdollFile": "$GAME_DATA/Character/Ragdolls/seated_ragdoll.json", "bones": bones}


BOX1 = {"box": {"x": 1, "y": 1, "z": 1}}
BOX2 = {"box": {"x": 2, "y": 1, "z": 2}}


def main():
    # Textures ------------------------------------------------------------------------------
    write_bytes("Data/Textures/error.tga", tga(16, 16, lambda x, y: (255, 0, 255, 255) if (x // 4 + y // 4) % 2 else (0, 0, 0, 255)))
    write_bytes("Data/Textures/white.png", png(4, 4, lambda x, y: (255, 255, 255, 255)))
    write_bytes("Data/Textures/Materialtextures/normal_nor.tga", tga(4, 4, lambda x, y: (128, 128, 255, 255)))
    materials = {
        "wood": ((150, 105, 60), "Wood"), "metal": ((150, 155, 165), "Metal"), "concrete": ((135, 135, 130), "Concrete"),
        "glass": ((190, 220, 235), "Glass"), "plastic": ((220, 220, 215), "Plastic"), "rubber": ((40, 40, 42), "Rubber"),
    }
    for i, (name, (rgb, _)) in enumerate(sorted(materials.items())):
        write_bytes(f"Data/Textures/Blocks/{name}_dif.tga", tga(32, 32, noisy(rgb, 12, i)))
        write_bytes(f"Data/Textures/Blocks/{name}_asg.tga", tga(32, 32, lambda x, y: (0, 128, 0, 255)))
        write_bytes(f"Data/Textures/Blocks/{name}_nor.tga", tga(4, 4, lambda x, y: (128, 128, 255, 255)))
    write_bytes("Data/Textures/Parts/part_dif.tga", tga(16, 16, noisy((200, 200, 200), 8, 99)))
    write_bytes("Data/Textures/Parts/part_asg.tga", tga(4, 4, lambda x, y: PART_ASG_TEXELS))
    write_bytes("Data/Textures/Parts/light_asg.tga", tga(8, 4, light_asg_texel))
    write("Data/Mesh/cube.mesh", cube_mesh())

    # Rotation sets ----------------------------------------------------------------------------
    all_ups = [("Z", e) for e in ("X", "Y", "-X", "-Y")] + [("-Z", e) for e in ("X", "Y", "-X", "-Y")] + \
              [("X", e) for e in ("Y", "Z", "-Y", "-Z")] + [("-X", e) for e in ("Y", "Z", "-Y", "-Z")] + \
              [("Y", e) for e in ("X", "Z", "-X", "-Z")] + [("-Y", e) for e in ("X", "Z", "-X", "-Z")]
    write_json("Data/Objects/Database/rotationsets.json", {"rotationSet": [
        {"name": "Default", "rotation": [{"up": u, "east": e} for u, e in all_ups]},
        # A block's axes choose only the plane it is dragged out in (z x x): the ground's first, then
        # the two upright ones.
        {"name": "SquareBlock", "rotation": [{"up": "Y", "east": "X"}, {"up": "Z", "east": "X"},
                                             {"up": "Z", "east": "Y"}]},
        {"name": "Prop", "prop": True, "rotation": [{"up": "Z", "east": e} for e in ("X", "Y", "-X", "-Y")]},
        {"name": "PropY", "prop": True, "rotation": [{"up": "Y", "east": e} for e in ("X", "Z", "-X", "-Z")]},
        {"name": "Upright", "rotation": [{"up": "Z", "east": e} for e in ("X", "Y", "-X", "-Y")]},
        {"name": "Lift", "rotation": [{"up": "Z", "east": e} for e in ("X", "Y", "-X", "-Y")]},
    ]})

    # Material ids -------------------------------------------------------------------------------
    write_json("Data/Objects/Database/material_ids.json", {"idList": [{
        "Default": 1, "Wood": 2, "Metal": 3, "Plastic": 4, "Concrete": 5, "Glass": 6, "Rubber": 7, "Sand": 8,
        "Grass": 9, "Rock": 10, "Dirt": 11, "Ragdoll": 12, "Mechanical": 13, "Water": 14}]})

    # Blocks -----------------------------------------------------------------------------------
    blocks = []
    ratings = {"wood": {"density": 4, "durability": 3, "friction": 6, "buoyancy": 7, "flammable": True},
               "metal": {"density": 7, "durability": 7, "friction": 5, "buoyancy": 2},
               "concrete": {"density": 8, "durability": 6, "friction": 7, "buoyancy": 1},
               "glass": {"density": 5, "durability": 1, "friction": 3, "buoyancy": 3},
               "plastic": {"density": 2, "durability": 4, "friction": 5, "buoyancy": 8},
               "rubber": {"density": 3, "durability": 5, "friction": 9, "buoyancy": 6}}
    colors = {"wood": "b3875a", "metal": "9a9fa8", "concrete": "8c8c87", "glass": "c8e6f0", "plastic": "eeeeee", "rubber": "2b2b2d"}
    for name, (rgb, material) in sorted(materials.items()):
        entry = {"uuid": uid("block/" + name), "name": name.capitalize() + " block", "physicsMaterial": material,
                 "color": colors[name], "ratings": ratings[name], "tiling": 4,
                 "dif": f"$GAME_DATA/Textures/Blocks/{name}_dif.tga", "asg": f"$GAME_DATA/Textures/Blocks/{name}_asg.tga",
                 "nor": f"$GAME_DATA/Textures/Blocks/{name}_nor.tga"}
        if name == "glass":
            entry["glass"] = True
        blocks.append(entry)
    # A slant block: a wedge sized as it is dragged out, its slope in concrete's textures and its
    # square faces drawn as the concrete block's, so that it meets concrete walls without a seam.
    blocks.append({"uuid": uid("slant/concrete"), "name": "Concrete slant", "physicsMaterial": "Concrete",
                   "color": colors["concrete"], "ratings": ratings["concrete"], "tiling": 4,
                   "dif": "$GAME_DATA/Textures/Blocks/concrete_dif.tga",
                   "asg": "$GAME_DATA/Textures/Blocks/concrete_asg.tga",
                   "nor": "$GAME_DATA/Textures/Blocks/concrete_nor.tga",
                   "slant": {"material": "DifAsgNor", "block": uid("block/concrete")}})
    write_json("Data/Objects/Database/ShapeSets/blocks.json", {"blockList": blocks})

    # Parts: one of each controller kind, joints, wheels and collision kinds -------------------------
    spring = {"length": 2, "defaultStiffnessLevel": 2, "effect": "Suspension",
              "stiffnessLevels": [{"stiffness": 2500 * k * (k + 2)} for k in range(20)]}
    piston = {"length": 16, "defaultRange": 3, "defaultSpeedLevel": 2, "force": 100000.0, "effect": "Piston-Default",
              "speedLevels": [{"speed": 2.0 * (k + 1)} for k in range(10)]}
    # A thruster's force levels: each an average force along the part's axis and its sideways part,
    # each level 1.5 times the one before.
    def thruster_levels(force, count):
        return [{"averageForce": round(force * 1.5 ** i, 2), "forceVariation": round(force * 1.5 ** i / 37.5, 2)}
                for i in range(count)]

    # An engine's gears: each a bearing speed (degrees a second) and the power that drives it.
    def engine_gears(power, ratios):
        return [{"velocity": 360.0 * r, "power": power * r} for r in ratios]

    parts = [
        part("Wheel", {"cylinder": {"diameter": 3, "depth": 2, "axis": "X"}}, "2b2b2d", physicsMaterial="Rubber",
             ratings={"density": 3, "friction": 8}, sticky="+X-X"),
        part("Bearing", {"cylinder": {"diameter": 1, "depth": 1, "axis": "Z"}}, "dfdfdf", {"bearing": {}},
             physicsMaterial="Metal", sticky="-Z"),
        part("Generic rotational joint", {"cylinder": {"diameter": 1, "depth": 1, "axis": "Z"}}, "dfdfdf",
             {"genericRotational": {}}, physicsMaterial="Metal", sticky="-Z", showInInventory=False),
        part("Suspension", BOX1, "5a5a5a", {"spring": spring}, physicsMaterial="Metal", sticky="-Z"),
        part("Piston", BOX1, "5a5a5a", {"piston": piston}, physicsMaterial="Metal", sticky="-Z"),
        part("Electric engine", BOX2, "e2db13", {"electricEngine": {"gears": engine_gears(3000, [0.5, 1.0, 1.5, 2.0])}},
             physicsMaterial="Metal"),
        part("Gas engine", BOX2, "d02525", {"gasEngine": {"gears": engine_gears(6000, [0.5, 1.0, 1.5, 2.0, 3.0])}},
             physicsMaterial="Metal"),
        part("Driver seat", BOX2, "4a4a4a", {"steering": seated(True)}, physicsMaterial="Plastic"),
        part("Seat", BOX2, "4a4a4a", {"seat": seated(False)}, physicsMaterial="Plastic"),
        # A driver's seat played by its script, which also opens the steering bearing window of the
        # bearings it steers.
        part("Steering seat", BOX2, "3a5f8a", {"scripted": dict(
            filename="$GAME_DATA/Scripts/interactable/SteeringSeat.lua", classname="SteeringSeat", data={},
            seat=seated(True), steering={"steerAngle": 45})}, physicsMaterial="Plastic"),
        part("Thruster", BOX1, "7f7f7f", {"thruster": {"levels": thruster_levels(1000, 5), "effect": "Thruster - Level 1"}},
             physicsMaterial="Metal"),
        part("Particle preview", BOX1, "ffffff", {"particlePreview": {}}),
        part("Controller", BOX1, "df7f01", {"controller": {"joints": 10}}),
        part("Button", BOX1, "df7f01", {"button": {}}, sticky="-Z"),
        part("Switch", BOX1, "df7f01", {"lever": {}}, sticky="-Z"),
        part("Sensor", BOX1, "df7f01", {"sensor": {"range": 16}}, sticky="-Z"),
        part("Radio", BOX1, "4a4a4a", {"radio": {}}),
        part("Horn", BOX1, "4a4a4a", {"horn": {"effect": "Horn"}}),
        part("Tone box", BOX1, "4a4a4a", {"tone": {}}),
        part("Logic gate", BOX1, "df7f01", {"logic": {}}),
        part("Timer", BOX1, "df7f01", {"timer": {}}),
        part("Headlight", BOX1, "eeeeee", {"spotlight": {"defaultLuminance": 50, "effect": "Headlight - Light"}},
             sticky="-Z"),
        part("Lamp", BOX1, "eeeeee", {"pointLight": {"luminance": 2.0}}),
        part("Chest", BOX2, "8a5a30", {"chest": {"slots": 20}}, physicsMaterial="Wood"),
        part("Item stack", BOX1, "a0784a", {"itemStack": {}}, showInInventory=False),
        part("Simple interactive", BOX1, "ffffff", {"simpleInteractive": {}}),
        part("Scripted part", BOX1, "ffffff", {"scripted": {
            "filename": "$GAME_DATA/Scripts/interactable/SensorDrive.lua", "classname": "SensorDrive", "data": {}}}),
        part("Camera", BOX1, "4a4a4a", {"camera": {}}),
        part("Slope", {"slant": {"x": 1, "y": 1, "z": 1}}, "eeeeee", physicsMaterial="Plastic"),
        part("Ball", {"sphere": {"diameter": 2}}, "eeeeee", physicsMaterial="Rubber"),
        part("Cone", {"hull": {"x": 2, "y": 2, "z": 2, "pointList": [
            {"x": 0, "y": 0, "z": 1}, {"x": -1, "y": -1, "z": -1}, {"x": 1, "y": -1, "z": -1},
            {"x": 1, "y": 1, "z": -1}, {"x": -1, "y": 1, "z": -1}]}}, "eeeeee"),
        part("Pipe straight", BOX1, "9a9fa8", {"pipe": {"extendable": True, "openings": [
            {"side": "-Z", "x": 0, "y": 0, "z": -0.5}, {"side": "+Z", "x": 0, "y": 0, "z": 0.5}]}}, physicsMaterial="Metal"),
        part("Pipe bend", BOX1, "9a9fa8", {"baseUuid": uid("part/Pipe straight"), "pipe": {"extendable": True, "openings": [
            {"side": "-Z", "x": 0, "y": 0, "z": -0.5}, {"side": "+X", "x": 0.5, "y": 0, "z": 0}]}}, physicsMaterial="Metal"),
    ]
    # A kit: a part that stands for a small blueprint of blocks, placed as one shape group.
    write_json("Data/Objects/Kits/frame_kit.json", {
        "version": 4,
        "bodies": [{"childs": [
            {"shapeId": uid("block/wood"), "pos": {"x": 0, "y": 0, "z": 0}, "xaxis": 1, "zaxis": 3,
             "bounds": {"x": 4, "y": 1, "z": 1}, "color": "B3875A"},
            {"shapeId": uid("block/metal"), "pos": {"x": 0, "y": 0, "z": 1}, "xaxis": 1, "zaxis": 3,
             "bounds": {"x": 1, "y": 1, "z": 2}, "color": "9A9FA8"},
            {"shapeId": uid("block/metal"), "pos": {"x": 3, "y": 0, "z": 1}, "xaxis": 1, "zaxis": 3,
             "bounds": {"x": 1, "y": 1, "z": 2}, "color": "9A9FA8"}]}],
        "shapeGroups": [{"root": 0, "childs": [0, 1, 2], "joints": []}]})
    parts.append(part("Frame kit", BOX1, "b3875a", kit="$GAME_DATA/Objects/Kits/frame_kit.json", physicsMaterial="Wood"))
    write_json("Data/Objects/Database/ShapeSets/parts.json", {"partList": parts})
    write_json("Data/Objects/Database/shapesets.json", {"shapeSetList": [
        "$GAME_DATA/Objects/Database/ShapeSets/blocks.json", "$GAME_DATA/Objects/Database/ShapeSets/parts.json"]})

    # Survival and challenge roots: the survival kinds of controllers, and the basic blocks.
    survival = [
        part("Survival thruster", BOX1, "7f7f7f", {"survivalThruster": {}}, physicsMaterial="Metal"),
        part("Survival piston", BOX1, "5a5a5a", {"survivalPiston": piston}, physicsMaterial="Metal", sticky="-Z"),
        part("Survival suspension", BOX1, "5a5a5a", {"survivalSpring": spring}, physicsMaterial="Metal", sticky="-Z"),
        part("Survival controller", BOX1, "df7f01", {"survivalSequence": {"joints": 4}}),
        part("Survival sensor", BOX1, "df7f01", {"survivalSensor": {"range": 8}}, sticky="-Z"),
    ]
    write_json("Survival/Objects/Database/ShapeSets/survival_parts.json", {"partList": survival})
    write_json("Survival/Objects/Database/shapesets.json", {"shapeSetList": [
        "$GAME_DATA/Objects/Database/ShapeSets/blocks.json",
        "$SURVIVAL_DATA/Objects/Database/ShapeSets/survival_parts.json",
        # The resource items and the crafting stations (tools/make_survival_content.py writes them).
        "$SURVIVAL_DATA/Objects/Database/ShapeSets/resources.json",
        "$SURVIVAL_DATA/Objects/Database/ShapeSets/stations.json"]})
    write_json("ChallengeData/Objects/Database/shapesets.json", {"shapeSetList": [
        "$GAME_DATA/Objects/Database/ShapeSets/blocks.json", "$GAME_DATA/Objects/Database/ShapeSets/parts.json"]})

    # Movement effects of the player character ---------------------------------------------------
    # A step on the cycles' frames 0 and 15 (a second's cycle at 30 frames a second), swimming while
    # the swim cycle has weight; the effects are tools/make_effect_content.py's.
    steps = lambda effect: {"sustainedEffects": [], "frameEffects": [
        {"effect": effect, "minWeight": 0.2, "frames": [{"frame": 0, "joint": "jnt_left_foot"},
                                                        {"frame": 15, "joint": "jnt_right_foot"}]}]}
    swim = {"sustainedEffects": [{"effect": "Character - Swim", "minWeight": 0.2}], "frameEffects": []}
    write_json("Data/Character/wrencher_movement_effects.json", {
        "run": steps("Character - Footstep"), "crouch": steps("Character - Footstep soft"),
        "sprint": steps("Character - Footstep"), "swim fwd": swim, "swim bwd": swim,
        "jump": "Character - Jump", "land": "Character - Land", "startCrouch": "Character - Crouch start",
        "stopCrouch": "Character - Crouch stop"})

    # Standard ground material set ----------------------------------------------------------------
    # Grass, dirt and sand: the order of the weights in the shipped tiles' and the terrain scripts'
    # ground (grass first, where a ground without weights is grass too). Sand is pale, so that a
    # desert tile's own colour shows through it.
    grounds = [("grass", (80, 130, 60)), ("dirt", (120, 90, 60)), ("sand", (135, 126, 108))]
    textures = []
    for i, (name, rgb) in enumerate(grounds):
        base = f"$GAME_DATA/Terrain/Materials/Textures/gnd_{name}"
        write_bytes(f"Data/Terrain/Materials/Textures/gnd_{name}_dif.tga", tga(64, 64, noisy(rgb, 14, 10 + i)))
        write_bytes(f"Data/Terrain/Materials/Textures/gnd_{name}_asg.tga", tga(64, 64, lambda x, y: (0, 200, 0, 255)))
        write_bytes(f"Data/Terrain/Materials/Textures/gnd_{name}_nor.tga", tga(64, 64, lambda x, y: (128, 128, 255, 255)))
        textures.append({"name": name.capitalize(), "diffuse": base + "_dif.tga", "asgMap": base + "_asg.tga",
                         "normalMap": base + "_nor.tga"})
    write_json("Data/Terrain/Materials/gnd_standard_materialset.json",
               {"groundMaterials": {"name": "Standard", "width": 64, "height": 64, "textures": textures}})
    # The sets the tile editor's ground material window offers by name.
    write_json("Data/Terrain/Materials/gnd_materialset_list.json", {"materialSetList": [
        {"name": "Standard", "materialSet": "$GAME_DATA/Terrain/Materials/gnd_standard_materialset.json"}]})


if __name__ == "__main__":
    main()
