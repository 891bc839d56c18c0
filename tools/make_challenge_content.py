#!/usr/bin/env python3
"""Writes the challenge pack that ships with the game (data/Challenges/FirstTrials: its description,
its level list with each level's data, the level creations as blueprints, the level icons and the
pack's preview picture), the challenge data root's character set list and the challenge builder's
character (the default character of data/Data/Character/Characters/default.characterset, which
tools/make_character_content.py writes, under the builder's character type). The challenge game,
world and player scripts under data/ChallengeData/Scripts are hand-written. The pack's and levels'
uuids are fixed: progress files, the older progress file's level order and the completion rewards
name them. Run it again after changing it: tools/make_challenge_content.py [repository root]"""
import json
import os
import sys
import uuid

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "gui_content"))
from pngwriter import canvas, clamp, fill_rounded, write_png  # noqa: E402

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
DATA = os.path.join(ROOT, "data")
PACK_FOLDER = "Challenges/FirstTrials"
SHAPE_NAMESPACE = uuid.UUID("5b0e7c1a-2f43-4d8e-9a61-3c7d2e4f8a10")  # tools/make_shape_content.py


def block(name):
    return str(uuid.uuid5(SHAPE_NAMESPACE, "block/" + name))


CONCRETE = block("concrete")
METAL = block("metal")
WOOD = block("wood")

PACK_ID = "a21a5191-0e40-49f1-8c26-3b0c1a5968f5"
# The character type of the challenge builder's characters: it flies and reaches further.
BUILDER_CHARACTER = "b6cafd3e-970b-4974-bb9f-ba7184b02797"
WORLD = {"filename": "$CHALLENGE_DATA/Scripts/challenge/ChallengeWorld.lua", "classname": "ChallengeWorld"}


def write(rel, data, binary=False):
    path = os.path.join(DATA, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb" if binary else "w", **({} if binary else {"encoding": "utf-8", "newline": "\n"})) as f:
        f.write(data)


def write_json(rel, value):
    write(rel, json.dumps(value, indent=2) + "\n")


def slab(x, y, z, sx, sy, sz, shape, colour):
    """One block child of sx x sy x sz cells whose lowest corner is at (x, y, z) cells."""
    return {"bounds": {"x": sx, "y": sy, "z": sz}, "color": colour, "pos": {"x": x, "y": y, "z": z},
            "shapeId": shape, "xaxis": 1, "zaxis": 3}


def blueprint(childs):
    # One static body (no "type"), that the player can neither take apart nor build on.
    body = {"childs": childs, "erasable": False, "buildable": False, "paintable": False,
            "connectable": False, "liftable": False}
    return {"bodies": [body], "version": 4}


def goal_pad():
    # A 3 m square pad, a quarter metre high, with a coloured rim, centred on the body's origin.
    return blueprint([slab(-6, -6, 0, 12, 12, 1, CONCRETE, "F5C518"),
                      slab(-4, -4, 1, 8, 8, 1, CONCRETE, "2E8B57")])


def wall(length_cells, height_cells):
    """A wall along x, centred on the body's origin, half a metre thick."""
    return blueprint([slab(-length_cells // 2, -1, 0, length_cells, 2, height_cells, METAL, "7A7F87")])


# Each level: uuid, name, description, goal (centre of the pad in metres, on multiples of 4 m, where
# static bodies stand on the grid), the creations besides the pad (file name, blueprint, place),
# and the colours of its icon.
LEVELS = [
    {"uuid": "f5c38cff-7531-4c60-bb39-76b704276800", "folder": "WalkToThePad", "name": "Walk to the pad",
     "description": "Walk onto the yellow pad ahead of you.", "goal": [0, 8, 0], "creations": [],
     "colour": (46, 139, 87)},
    {"uuid": "41c0ad7e-b15a-4ab1-bd3a-5524f7f7ca34", "folder": "AroundTheWall", "name": "Around the wall",
     "description": "A wall stands between you and the pad: find the way around it.", "goal": [0, 16, 0],
     "creations": [("wall.blueprint", wall(48, 8), [0, 8, 0])], "colour": (70, 110, 180)},
    {"uuid": "e666d218-855a-4ee8-9816-72a322de4f0f", "folder": "TheLongWay", "name": "The long way",
     "description": "Two walls, two gaps: reach the pad behind them.", "goal": [0, 28, 0],
     "creations": [("wall_west.blueprint", wall(64, 8), [-4, 8, 0]),
                   ("wall_east.blueprint", wall(64, 8), [4, 20, 0])], "colour": (180, 90, 60)},
]


def icon(width, height, colour, step):
    """A picture of the level for the menus: its colour, a pad and one stripe per level number."""
    r, g, b = colour
    pixels = canvas(width, height)
    for y in range(height):
        t = y / max(1, height - 1)
        for x in range(width):
            pixels[y][x] = (clamp(r * (1.1 - 0.4 * t)), clamp(g * (1.1 - 0.4 * t)), clamp(b * (1.1 - 0.4 * t)), 255)
    s = min(width, height)
    fill_rounded(pixels, width / 2 - s * 0.22, height * 0.2, width / 2 + s * 0.22, height * 0.2 + s * 0.3,
                 s * 0.05, (245, 197, 24, 255))
    for k in range(step):
        x0 = width * 0.1 + k * s * 0.12
        fill_rounded(pixels, x0, height * 0.78, x0 + s * 0.08, height * 0.9, 2, (250, 250, 250, 230))
    return pixels


def camera_frame(width, height):
    """The camera part's view frame: corner brackets, a thin edge and a centre mark, clear between."""
    pixels = canvas(width, height)
    ink = (245, 245, 240, 210)
    edge = (245, 245, 240, 70)
    arm, thick, inset = width // 10, 6, 40
    for y in range(height):
        for x in range(width):
            if x < 2 or y < 2 or x >= width - 2 or y >= height - 2:
                pixels[y][x] = edge
    for cx, cy, sx, sy in ((inset, inset, 1, 1), (width - 1 - inset, inset, -1, 1),
                           (inset, height - 1 - inset, 1, -1), (width - 1 - inset, height - 1 - inset, -1, -1)):
        for k in range(arm):
            for t in range(thick):
                pixels[cy + sy * t][cx + sx * k] = ink
                pixels[cy + sy * k][cx + sx * t] = ink
    cx, cy = width // 2, height // 2
    for k in range(-24, 25):
        for t in (-1, 0, 1):
            if abs(k) > 6:
                pixels[cy + t][cx + k] = ink
                pixels[cy + k][cx + t] = ink
    return pixels


def camera_icon(width, height):
    """The camera's corner icon: a body with its lens and a red recording light."""
    pixels = canvas(width, height)
    fill_rounded(pixels, width * 0.04, height * 0.22, width * 0.8, height * 0.92, height * 0.12, (240, 240, 236, 235))
    fill_rounded(pixels, width * 0.78, height * 0.4, width * 0.98, height * 0.76, 2, (240, 240, 236, 235))
    r = height * 0.22
    fill_rounded(pixels, width * 0.42 - r, height * 0.57 - r, width * 0.42 + r, height * 0.57 + r, r, (40, 42, 46, 255))
    fill_rounded(pixels, width * 0.1, height * 0.02, width * 0.28, height * 0.2, height * 0.09, (235, 50, 40, 255))
    return pixels


def main():
    pack = PACK_FOLDER
    os.makedirs(os.path.join(DATA, "ChallengeData", "Gui", "Textures"), exist_ok=True)
    write_png(os.path.join(DATA, "ChallengeData", "Gui", "Textures", "gui_camera_frame.png"), 480, 270,
              camera_frame(480, 270))
    write_png(os.path.join(DATA, "ChallengeData", "Gui", "Textures", "gui_camera_icon.png"), 100, 86,
              camera_icon(100, 86))
    write_json(pack + "/description.json", {
        "name": "First trials", "description": "Three short walks to learn how to move about.",
        "type": "Challenge Pack", "version": 1, "localId": PACK_ID})
    level_list = []
    for index, level in enumerate(LEVELS):
        folder = level["folder"]
        files = [("goal_pad.blueprint", goal_pad(), level["goal"])] + level["creations"]
        placements = []
        for name, value, place in files:
            write_json(f"{pack}/{folder}/{name}", value)
            placements.append({"file": f"$CONTENT_DATA/{folder}/{name}", "position": place})
        write_png(os.path.join(DATA, pack, folder, "icon_small.png"), 115, 90, icon(115, 90, level["colour"], index + 1))
        write_png(os.path.join(DATA, pack, folder, "icon_large.png"), 330, 185,
                  icon(330, 185, level["colour"], index + 1))
        gx, gy, gz = level["goal"]
        level_list.append({
            "uuid": level["uuid"], "name": level["name"], "description": level["description"],
            "smallIcon": f"$CONTENT_DATA/{folder}/icon_small.png",
            "largeIcon": f"$CONTENT_DATA/{folder}/icon_large.png",
            "data": {
                "world": WORLD, "tiles": None,
                "levelCreations": [p["file"] for p in placements], "startCreations": None,
                "settings": {"limitedInventory": False},
                # Where each level creation stands and where the goal is, for the challenge scripts.
                "placements": placements,
                "goal": {"position": [gx, gy, gz + 1.0], "halfSize": [1.5, 1.5, 1.0]},
                "spawn": [0.0, 0.0, 0.7],
            }})
    write_json(pack + "/challengePack.json", {"levelList": level_list})
    write_png(os.path.join(DATA, pack, "preview.png"), 330, 185, icon(330, 185, (60, 120, 90), 3))
    with open(os.path.join(DATA, "Data", "Character", "Characters", "default.characterset"), encoding="utf-8") as f:
        default = next(c for c in json.load(f)["characters"] if c["uuid"] == str(uuid.UUID(int=0)))
    builder = dict(default, uuid=BUILDER_CHARACTER)
    write_json("ChallengeData/Character/Characters/builder.characterset", {"characters": [builder]})
    write_json("ChallengeData/Character/charactersets.json",
               {"characterSetList": ["$GAME_DATA/Character/Characters/default.characterset",
                                     "$CHALLENGE_DATA/Character/Characters/builder.characterset"]})


if __name__ == "__main__":
    main()
