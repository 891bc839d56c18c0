#!/usr/bin/env python3
"""Writes the default character set content:
- data/Data/Character/charactersets.json: the character set list of the game data;
- data/Data/Character/Characters/default.characterset: the default character (the nil type, the
  one every player gets), with its capsule, movement values and collision files, and the default
  unit kind (the crawler, its unit script data/Data/Scripts/units/Crawler.lua and turn speeds);
- data/Data/Character/customization_options.json: the garment catalogue (a garment per body part
  of the classic character under each category's default uuid, the six epic garments the first
  challenge pack rewards, each with its fitting bounds for the interface; the skin and hair
  palettes);
- data/Data/Character/Ragdolls/default_ragdoll.json: the default character's free ragdoll (a torso
  of pelvis, chest and head, two arms and two legs over the joints of tools/make_meshes.py, the
  chest pinned to the tumble body);
- data/Data/Character/Ragdolls/seated_ragdoll.json: the seated ragdoll of the seats (pelvis, chest,
  head, upper arms, hands, thighs and feet as spheres on cone-twist joints, in model units of a
  quarter metre, the model standing y up on its feet); the seats pin the pelvis, hands and feet;
- data/Data/Character/Collision/*.col: its standing, crouching and tumble hulls (Wavefront OBJ
  text, one hull each). The body-part hulls are modelled from the feet up (the reader moves them
  down by half the standing height); the crouching hull is placed where the crouched capsule
  stands, the tumble hull about its own centre.

Run from the repository root (or pass it): tools/make_character_content.py [root]
"""
import json
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_meshes as meshes  # noqa: E402

HEIGHT = 1.4
# The garments completing the first challenge pack's last level unlocks (category, uuid, the body
# part file of tools/make_meshes.py); none is worn before it is earned.
REWARDS = [("Hats", "420ea3ba-f09b-44ce-9e4c-7040ef057a0c", "trial_cap"),
           ("Torso", "6413e3f6-1eb9-4bf4-8c17-88f32e31f458", "trial_jacket"),
           ("Legs", "000487f4-7843-4f0a-8052-ff79f2072d1d", "trial_trousers"),
           ("Gloves", "472dcc0f-64c2-493a-abdf-39c3a5f4133f", "trial_gloves"),
           ("Shoes", "6d8ecd00-0b01-48e9-900a-e222d3933515", "trial_boots"),
           ("Backpack", "7ea91f3c-bf9b-42b6-b19b-3e8cd112c205", "trial_pack")]
RADIUS = 0.3
CROUCH_HEIGHT = 0.8
# The figure of tools/make_meshes.py is authored 1.9 m tall and written at the capsule's height;
# the ragdolls over its joints are authored at the same size and written at the same scale.
FIGURE_SCALE = HEIGHT / 1.9


def prism(radius_x, radius_y, z0, z1, sides=8):
    """An upright prism of a regular polygon as OBJ text: its corners and faces."""
    ring = []
    for i in range(sides):
        a = 2.0 * math.pi * (i + 0.5) / sides
        ring.append((radius_x * math.cos(a), radius_y * math.sin(a)))
    lines = []
    for z in (z0, z1):
        for x, y in ring:
            lines.append("v %.4f %.4f %.4f" % (x, y, z))
    bottom = " ".join(str(sides - i) for i in range(sides))
    top = " ".join(str(sides + 1 + i) for i in range(sides))
    lines.append("f " + bottom)
    lines.append("f " + top)
    for i in range(sides):
        j = (i + 1) % sides
        lines.append("f %d %d %d %d" % (i + 1, j + 1, sides + j + 1, sides + i + 1))
    return "\n".join(lines) + "\n"


# The pose each garment category's preview is shown in (the outfit poses of tools/make_meshes.py).
CATEGORY_POSES = {"Face": "Facepose", "Hair": "Hairpose", "FacialHair": "Facehairpose", "Torso": "Torsopose",
                  "Gloves": "Glovepose", "Shoes": "Shoepose", "Legs": "Legpose", "Hats": "Hatpose",
                  "Backpack": "Backpackpose"}
# The interface draws a garment at 80 pixels a metre on a 720-line screen (9 units to its height).
PIXELS_PER_METRE = 720.0 / 9.0


def projection(part, category):
    """A garment's fitting bounds [left, right, bottom, top] in pixels of a 720-line screen: its boxes
    posed in its category's outfit pose and seen upright from the front (the figure's right side
    on the viewer's left), about the model's root."""
    boxes = meshes.BODY.get(part) or meshes.REWARDS[part]
    _times, tracks = meshes.ANIMATIONS[CATEGORY_POSES[category]]
    placed = {}

    def joint_pose(name):
        # World rotation and position of a joint in the pose's first frame; the bind pose turns
        # nothing, so a joint's bind position is the sum of its offsets.
        if name in placed:
            return placed[name]
        parent, offset = next((p, o) for j, p, o in meshes.JOINTS if j == name)
        axis, values = tracks.get(name, ("x", [0.0]))
        turn = meshes.rotation_x(values[0]) if axis == "x" else meshes.rotation_z(values[0])
        if parent is None:
            placed[name] = (turn, offset)
        else:
            rotation, position = joint_pose(parent)
            placed[name] = (mat_mul(rotation, turn), add(position, mat_vec(rotation, offset)))
        return placed[name]

    xs, zs = [], []
    for centre, size, joint in boxes:
        rotation, position = joint_pose(joint)
        bind = meshes.world_position(joint)
        for corner in range(8):
            v = [centre[i] + (size[i] / 2 if corner >> i & 1 else -size[i] / 2) for i in range(3)]
            posed = add(position, mat_vec(rotation, [v[i] - bind[i] for i in range(3)]))
            xs.append(-posed[0] * PIXELS_PER_METRE)
            zs.append(posed[2] * PIXELS_PER_METRE)
    return [round(min(xs), 2), round(max(xs), 2), round(min(zs), 2), round(max(zs), 2)]


def mat_mul(a, b):
    return [[sum(a[r][k] * b[k][c] for k in range(3)) for c in range(3)] for r in range(3)]


def mat_vec(m, v):
    return [sum(m[r][k] * v[k] for k in range(3)) for r in range(3)]


def add(a, b):
    return [a[i] + b[i] for i in range(3)]


def write(root, relative, text):
    path = os.path.join(root, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", newline="\n") as f:
        f.write(text)


def ragdoll():
    """The free ragdoll of the default character: colliders in metres along its bones, joints
    limited in degrees about each bone's axes."""
    def limits(x, y, z):
        return {"angularLowerLimit": [-x, -y, -z], "angularUpperLimit": [x, y, z],
                "angularSpring": [True, True, True], "angularStiffness": [40, 40, 40]}
    colliders = {
        "pelvis": {"radius": 0.15, "mass": 12.0},
        "chest": {"radius": 0.18, "mass": 20.0},
        "head": {"radius": 0.13, "mass": 5.0, "length": 0.05, "offset": 0.0},
        "upper_arm": {"radius": 0.06, "mass": 4.0, "minStretch": 0.9, "maxStretch": 1.1},
        "hand": {"radius": 0.05, "mass": 1.0, "length": 0.06},
        "thigh": {"radius": 0.08, "mass": 9.0, "minStretch": 0.9, "maxStretch": 1.1},
        "foot": {"radius": 0.06, "mass": 2.0, "length": 0.12},
    }
    # At the figure's scale the limbs are thin enough to roll on the ground about their own length
    # for as long as the ragdoll lasts; a little rolling friction lets them come to rest.
    for collider in colliders.values():
        for key in ("radius", "length"):
            if key in collider:
                collider[key] = round(collider[key] * FIGURE_SCALE, 4)
        collider["rollingFriction"] = 0.05
    joints = {"spine": limits(20, 20, 20), "neck": limits(35, 35, 35), "shoulder": limits(80, 40, 80),
              "wrist": limits(30, 30, 30), "hip": limits(70, 20, 40), "ankle": limits(20, 10, 20)}
    limbs = {"torso": {"bones": ["jnt_hips", "jnt_spine2", "jnt_head"], "colliders": ["pelvis", "chest", "head"],
                       "joints": ["spine", "neck"]}}
    for side, name in (("l", "left"), ("r", "right")):
        limbs["arm_" + side] = {"bones": ["jnt_" + name + "_arm", "jnt_" + name + "_hand"], "colliders": ["upper_arm", "hand"],
                                "joints": ["shoulder", "wrist"], "root": {"limb": "torso", "colliderIndex": 1}}
        limbs["leg_" + side] = {"bones": ["jnt_" + name + "_upleg", "jnt_" + name + "_foot"], "colliders": ["thigh", "foot"],
                                "joints": ["hip", "ankle"], "root": {"limb": "torso", "colliderIndex": 0}}
    return {"settings": {"linearInfluenceSpeed": 100.0, "angularInfluenceSpeed": 25.0, "smoothing": 0.5,
                         "colliders": colliders, "joints": joints, "root": {"limb": "torso", "colliderIndex": 1}},
            "limbs": limbs}


def seated_ragdoll():
    """The seated ragdoll: one sphere body per driven bone of tools/make_meshes.py's skeleton, in
    model units (four a metre, y up, feet at 0; authored at the figure's authored size and written at
    its scale); each joint sits at its body's bone, its axis along the bone, limited in degrees."""
    def cone(direction, swing, twist):
        return {"coneTwist": {"boneDir": direction, "centerDir": direction, "frontDir": [0, 0, 1],
                              "swing1": swing, "swing2": swing, "twist": twist, "softness": 0.9,
                              "biasFactor": 0.3, "relaxationFactor": 1.0, "cfm": 0.0, "erp": 0.2}}

    def body(name, parent, bone, offset, radius, mass, joint=None):
        entry = {"name": name, "parent": parent, "bone": bone,
                 "offset": [round(4.0 * FIGURE_SCALE * v, 4) for v in offset],
                 "shape": {"sphere": {"radius": round(4.0 * FIGURE_SCALE * radius, 4)}}, "mass": mass}
        if joint:
            entry["joint"] = joint
        return entry
    up, down = [0, 1, 0], [0, -1, 0]
    bodies = [body("Pelvis", "", "jnt_hips", (0, 0.95, 0), 0.15, 10.0),
              body("Chest", "Pelvis", "jnt_spine2", (0, 1.3, 0), 0.18, 6.0, cone(up, 25, 10)),
              body("Head", "Chest", "jnt_head", (0, 1.65, 0), 0.13, 3.0, cone(up, 30, 20))]
    # The written model's left is its +x (tools/make_meshes.py turns the authored z up into y up).
    for side, name, x in (("L", "left", 1.0), ("R", "right", -1.0)):
        bodies += [body("UpperArm_" + side, "Chest", "jnt_" + name + "_arm", (0.25 * x, 1.45, 0), 0.06, 2.0,
                        cone(down, 120, 60)),
                   body("Hand_" + side, "UpperArm_" + side, "jnt_" + name + "_hand", (0.25 * x, 0.85, 0), 0.05, 1.0,
                        cone(down, 60, 30)),
                   body("Thigh_" + side, "Pelvis", "jnt_" + name + "_upleg", (0.12 * x, 0.95, 0), 0.08, 4.0,
                        cone(down, 100, 30)),
                   body("Foot_" + side, "Thigh_" + side, "jnt_" + name + "_foot", (0.12 * x, 0.1, 0), 0.06, 1.5,
                        cone(down, 60, 30))]
    return {"male": {"ragdoll": bodies}, "female": {"ragdoll": bodies}}


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    base = "data/Data/Character"
    crouch_bottom = (HEIGHT - CROUCH_HEIGHT) * 0.5
    write(root, base + "/Collision/default_stand.col",
          "# the default character standing, feet at 0\n" + prism(0.22, 0.16, 0.02, HEIGHT - 0.02))
    write(root, base + "/Collision/default_crouch.col",
          "# the default character crouching, about the crouched capsule\n"
          + prism(0.24, 0.2, crouch_bottom + 0.02, crouch_bottom + CROUCH_HEIGHT - 0.02))
    write(root, base + "/Collision/default_tumble.col",
          "# the default character's tumble body, about its centre\n" + prism(0.24, 0.18, -0.62, 0.62))
    default = {
        "uuid": "00000000-0000-0000-0000-000000000000",
        "character": {"scriptPath": "", "scriptClass": ""},
        "tumble": {"col": "$GAME_DATA/Character/Collision/default_tumble.col", "offset": [0.0, 0.0, HEIGHT * 0.5]},
        "hit": {
            "stand": {"col": "$GAME_DATA/Character/Collision/default_stand.col", "offset": [0.0, 0.0, 0.0]},
            "crouch": {"col": "$GAME_DATA/Character/Collision/default_crouch.col", "offset": [0.0, 0.0, 0.0]},
        },
        "movement": {"moveSpeed": 4.0, "slowDownSpeed": 2.5, "crouchSpeed": 3.0, "sprintSpeed": 8.0,
                     "jumpImpulse": 7.0, "canSwim": True},
        "capsule": {"radius": RADIUS, "height": HEIGHT, "crouchHeight": CROUCH_HEIGHT},
        "mass": 75.0,
        "ragdoll": "$GAME_DATA/Character/Ragdolls/default_ragdoll.json",
    }
    # The default unit kind: a small crawler that roams, goes for a player it sees and bites.
    crawler = {
        "uuid": "7d3f0c4e-2a51-4b8e-9f06-1c2d3e4f5a6b",
        "character": {"scriptPath": "", "scriptClass": ""},
        "unit": {"scriptPath": "$GAME_DATA/Scripts/units/Crawler.lua", "scriptClass": "Crawler",
                 "data": {"sightRange": 20.0, "biteDamage": 10, "roamRadius": 6.0}},
        "tumble": {"col": "$GAME_DATA/Character/Collision/default_tumble.col", "offset": [0.0, 0.0, HEIGHT * 0.5]},
        "hit": {
            "stand": {"col": "$GAME_DATA/Character/Collision/default_stand.col", "offset": [0.0, 0.0, 0.0]},
            "crouch": {"col": "$GAME_DATA/Character/Collision/default_crouch.col", "offset": [0.0, 0.0, 0.0]},
        },
        "movement": {"moveSpeed": 3.0, "slowDownSpeed": 2.0, "crouchSpeed": 2.0, "sprintSpeed": 6.0,
                     "jumpImpulse": 5.0, "canSwim": False, "headingRotationSpeed": 4.0, "facingRotationSpeed": 4.0},
        "capsule": {"radius": RADIUS, "height": HEIGHT, "crouchHeight": CROUCH_HEIGHT},
        "mass": 60.0,
    }
    write(root, base + "/Ragdolls/default_ragdoll.json", json.dumps(ragdoll(), indent=2) + "\n")
    write(root, base + "/Ragdolls/seated_ragdoll.json", json.dumps(seated_ragdoll(), indent=2) + "\n")
    write(root, base + "/Characters/default.characterset",
          json.dumps({"characters": [default, crawler]}, indent=2) + "\n")
    # The garment catalogue: one garment of each body part the classic character files carry, under
    # the uuids the customisation record falls back to, and the skin and hair palettes.
    classic = "$GAME_DATA/Character/Char_Classic/Char_classic_%s/char_classic_%s_%s.rend"
    garments = [("Face", "acc63e3d-29cf-4f4b-a515-d126d03746fa", "head", None),
                ("Hair", "c429607b-4386-4058-982f-0dab6f210439", "hair", None),
                ("FacialHair", None, None, None),
                ("Torso", "47ee844c-0028-404d-9293-1b4f3df8a4ea", "chest", None),
                ("Gloves", "9dbfa9f8-8b6c-4ad8-8961-439c12f4912a", "hands", None),
                ("Shoes", "6dd931e7-29c4-4b33-a14b-b4916c64f05d", "feet", None),
                ("Legs", "4eec76c1-5b84-4940-8814-afd113d2d63f", "legs", None),
                ("Hats", None, None, None),
                ("Backpack", "d4007071-37e9-4003-82f5-708c6262c7a2", "backpack", None)]
    categories = []
    for name, uuid, part, _ in garments:
        entry = {"name": name, "options": []}
        if uuid:
            entry["options"].append({"uuid": uuid, "name": "classic_" + part,
                                     "male": classic % ("male", "male", part),
                                     "female": classic % ("female", "female", part),
                                     "previewRotation": [0, 0, 0], "projection": projection(part, name)})
        for reward_category, reward_uuid, reward_part in REWARDS:
            if reward_category == name:
                entry["options"].append({"uuid": reward_uuid, "name": reward_part, "tier": "epic",
                                         "male": classic % ("male", "male", reward_part),
                                         "female": classic % ("female", "female", reward_part),
                                         "previewRotation": [0, 0, 0],
                                         "projection": projection(reward_part, name)})
        if name == "Face":
            entry["palette"] = [["f1c27dff", "e0ac69ff", "f1c27dff"], ["c68642ff", "b07a3cff", "c68642ff"],
                                ["8d5524ff", "7a4a1fff", "8d5524ff"], ["ffdbacff", "f0c89aff", "ffdbacff"]]
        if name == "Hair":
            entry["palette"] = [["3b2a1aff", "2a1d12ff", "3b2a1aff"], ["e6c35cff", "c9a646ff", "e6c35cff"],
                                ["a0522dff", "7f3f22ff", "a0522dff"], ["1a1a1aff", "0d0d0dff", "1a1a1aff"]]
        categories.append(entry)
    write(root, base + "/customization_options.json", json.dumps({"categoryList": categories}, indent=2) + "\n")
    write(root, base + "/charactersets.json",
          json.dumps({"characterSetList": ["$GAME_DATA/Character/Characters/default.characterset"]},
                     indent=2) + "\n")


if __name__ == "__main__":
    main()
