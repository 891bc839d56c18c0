#!/usr/bin/env python3
"""Writes the default tool sets under data/: for each data root (game, survival, challenge) its
Tools/toolsets.json list and the one tool set file it names. The tools carry the uuids the game's
default inventories and mode tools ask for; their names are ours. Each tool also gets its item
picture, Textures/Gui/ToolIcons/ToolIcon_<uuid>.png (64 x 64 RGBA), which the item grids and the
hotbar show where a shape would show its drawn icon. Everything is generated here; run it again
after changing it: tools/make_tool_content.py [repository root]"""
import json
import math
import os
import struct
import sys
import zlib

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
DATA = os.path.join(ROOT, "data")

CONNECT_TOOL = "fdb8b8be-96e7-4de0-85c7-d2f42e4f33ce"
PAINT_TOOL = "c60b9627-fc2b-4319-97c5-05921cb976c6"
HANDBOOK = "3384010e-bc1c-42bb-83ef-dbc78a1f9636"
LOGBOOK = "a6113860-f4d4-42df-b8f9-129efdbaf777"
WELDER = "3cbe7ddb-f57f-43e8-b2bd-18a6df88da12"
SLEDGEHAMMER = "6c1f0a52-7d3e-4b8a-9e21-4a5b6c7d8f01"
# Survival's food and drink: items of tools/make_survival_content.py (the same uuids), each also a
# tool kind that every player owns, so that the item held in the hotbar is that tool.
RATION = "7ad0451c-1ddc-56b6-81ca-65bda8bf271e"
WATER_BOTTLE = "2e13ee0e-8e61-5b9c-bd8b-cd231c691ccc"
# Berries picked from the bushes that grow back (a trade good of tools/make_survival_content.py too).
BERRY = "e77d9577-589a-446b-96c1-f6d0d7495489"


def tool(uuid, name, **keys):
    entry = {"uuid": uuid, "name": name}
    entry.update(keys)
    return entry


# The model an item window shows of each tool ("previewRenderable", the tool as the hand holds it)
# and how it is turned there ("previewRotation", a 3 x 3 matrix by rows): the hand tools are
# modelled reaching ahead along +Y, which the preview's camera looks along, so they are turned a
# quarter about the vertical to lie across the view; the lift stands as it is.
TOOL_MODELS = "$GAME_DATA/Character/Char_Tools/"
ACROSS = [0, -1, 0, 1, 0, 0, 0, 0, 1]
UPRIGHT = [1, 0, 0, 0, 1, 0, 0, 0, 1]


def preview(folder, stem, rows=ACROSS):
    return {"previewRenderable": TOOL_MODELS + folder + "/" + stem + ".rend", "previewRotation": rows}


HAMMER_MODEL = preview("Char_smallhammer", "char_smallhammer")
PAINT_MODEL = preview("Char_painttool", "char_painttool")
LIFT_MODEL = preview("Char_lift", "char_lift", UPRIGHT)
BOOK_MODEL = preview("Char_handbook", "char_handbook")
CONNECT_MODEL = preview("Char_connecttool", "char_connecttool")


# Data root folder, its path key, and its tools.
SETS = [
    ("Data", "$GAME_DATA", [
        # The creative hotbar's connect slot, made for every player.
        tool(CONNECT_TOOL, "Connect", connect={}, autoTool=False, **CONNECT_MODEL),
        tool(HANDBOOK, "Handbook", handbook={}, **BOOK_MODEL),
        tool("ed185725-ea12-43fc-9cd7-4295d0dbf88b", "Builder", **HAMMER_MODEL),
        tool("5cc12f03-275e-4c8e-b013-79fc0f913e1b", "Lifter",
             script={"file": "$GAME_DATA/Scripts/tools/Lift.lua", "class": "Lift"}, **LIFT_MODEL),
        # The tool a builder guide asks to be held while it shows the next connection to make. It
        # does nothing of its own, so the catalogue does not offer it; the default inventory keeps it.
        tool("8c7efc37-cd7c-4262-976e-39585f8527bf", "Guide tool", showInInventory=False, **PAINT_MODEL),
        tool("262aa73a-ca62-4d27-8c96-c3566352bd8a", "Hammer", **HAMMER_MODEL),
        # The creative hotbar's paint slot, made for every player as the welder below is; the
        # catalogue offers it too, for a player who moved it off the hotbar.
        tool(PAINT_TOOL, "Paint tool", paint={}, autoTool=False, **PAINT_MODEL),
        # Every player of a creative game has one (the "autoTool" entry makes it for each; false keeps
        # it an item of its own in the inventory and on the hotbar).
        tool(WELDER, "Welder", weld={}, autoTool=False, **preview("Char_weldtool", "char_weldtool")),
        # The creative hotbar's last slot, made for every player the same way.
        tool(SLEDGEHAMMER, "Sledgehammer", sledgehammer={}, autoTool=False,
             **preview("Char_sledgehammer", "char_sledgehammer")),
    ]),
    ("Survival", "$SURVIVAL_DATA", [
        tool(HANDBOOK, "Handbook", handbook={}, **BOOK_MODEL),
        # What a survivor gathers with: trees, boulders and metal heaps give their yield to its blows. Made
        # for every player; a new one finds it among its starting items.
        tool(SLEDGEHAMMER, "Sledgehammer", sledgehammer={}, autoTool=False,
             **preview("Char_sledgehammer", "char_sledgehammer")),
        tool("8f190ce2-3a59-423e-8483-a7aa67bd5bc0", "Lifter", **LIFT_MODEL),
        tool("262aa73a-ca62-4d27-8c96-c3566352bd8a", "Hammer", **HAMMER_MODEL),
        # Taken into the hands by the Logbook key; its script opens the logbook window.
        tool(LOGBOOK, "Logbook", showInInventory=False,
             script={"file": "$SURVIVAL_DATA/Scripts/game/tools/Logbook.lua", "class": "Logbook"}, **BOOK_MODEL),
        # Held from the hotbar, the primary button eats or drinks one (its script asks the host).
        tool(RATION, "Ration", autoTool=True,
             script={"file": "$SURVIVAL_DATA/Scripts/game/tools/Consumable.lua", "class": "Ration"},
             previewRenderable="$SURVIVAL_DATA/Objects/Renderable/ration.rend", previewRotation=UPRIGHT),
        tool(WATER_BOTTLE, "Water bottle", autoTool=True,
             script={"file": "$SURVIVAL_DATA/Scripts/game/tools/Consumable.lua", "class": "WaterBottle"},
             previewRenderable="$SURVIVAL_DATA/Objects/Renderable/waterBottle.rend", previewRotation=UPRIGHT),
        tool(BERRY, "Berry", autoTool=True,
             script={"file": "$SURVIVAL_DATA/Scripts/game/tools/Consumable.lua", "class": "Berry"},
             previewRenderable="$SURVIVAL_DATA/Objects/Renderable/berry.rend", previewRotation=UPRIGHT),
    ]),
    ("ChallengeData", "$CHALLENGE_DATA", [
        # A challenge's hotbar has the creative game's connect and paint slots: the same tools.
        tool(CONNECT_TOOL, "Connect", connect={}, autoTool=False, **CONNECT_MODEL),
        tool(PAINT_TOOL, "Paint tool", paint={}, autoTool=False, showInInventory=False, **PAINT_MODEL),
        tool(HANDBOOK, "Handbook", handbook={}, **BOOK_MODEL),
        tool("43562d7c-d1a8-4cea-98e0-ad791320729b", "Lifter", **LIFT_MODEL),
        tool("262aa73a-ca62-4d27-8c96-c3566352bd8a", "Hammer", **HAMMER_MODEL),
        # The challenge builder loads only these sets, yet every builder is made the creative game's
        # lifter; the inventory keeps showing the challenge's own.
        tool("5cc12f03-275e-4c8e-b013-79fc0f913e1b", "Lifter", showInInventory=False,
             script={"file": "$GAME_DATA/Scripts/tools/Lift.lua", "class": "Lift"}, **LIFT_MODEL),
    ]),
]


# The tool pictures: each a list of filled primitives on a 0..1 square (x right, y down), drawn in
# order: ("box", cx, cy, half width, half height, turn in degrees, colour) and ("disc", cx, cy,
# radius, colour). Colours are (r, g, b).
WOOD, STEEL, DARK, RED, YELLOW, BLUE, WHITE, ORANGE = ((150, 98, 52), (170, 176, 184), (70, 74, 82),
                                                       (206, 52, 40), (240, 196, 40), (52, 110, 200),
                                                       (236, 236, 228), (232, 128, 36))
# A hammer's handle runs from the lower left up to its head, which lies across the handle's end.
HAMMER = [("box", 0.42, 0.6, 0.07, 0.36, 45, WOOD), ("box", 0.68, 0.34, 0.22, 0.11, 45, STEEL)]
PICTURES = {
    CONNECT_TOOL: [("box", 0.5, 0.5, 0.05, 0.3, 45, DARK), ("disc", 0.28, 0.72, 0.16, YELLOW),
                   ("disc", 0.72, 0.28, 0.16, BLUE), ("disc", 0.28, 0.72, 0.07, WHITE),
                   ("disc", 0.72, 0.28, 0.07, WHITE)],
    PAINT_TOOL: [("box", 0.42, 0.62, 0.1, 0.2, 0, DARK), ("box", 0.5, 0.38, 0.3, 0.12, 0, RED),
                 ("box", 0.86, 0.38, 0.08, 0.05, 0, STEEL), ("disc", 0.9, 0.2, 0.06, RED)],
    HANDBOOK: [("box", 0.5, 0.5, 0.3, 0.38, 0, BLUE), ("box", 0.54, 0.5, 0.22, 0.32, 0, WHITE),
               ("box", 0.5, 0.5, 0.03, 0.38, 0, DARK)],
    LOGBOOK: [("box", 0.5, 0.5, 0.3, 0.38, 0, WOOD), ("box", 0.54, 0.5, 0.22, 0.32, 0, WHITE),
              ("box", 0.54, 0.36, 0.16, 0.02, 0, DARK), ("box", 0.54, 0.5, 0.16, 0.02, 0, DARK),
              ("box", 0.54, 0.64, 0.16, 0.02, 0, DARK)],
    WELDER: [("box", 0.42, 0.58, 0.12, 0.26, 30, DARK), ("box", 0.6, 0.3, 0.05, 0.14, 30, STEEL),
             ("disc", 0.7, 0.14, 0.09, BLUE), ("disc", 0.7, 0.14, 0.04, WHITE)],
    SLEDGEHAMMER: [("box", 0.46, 0.6, 0.06, 0.4, 45, WOOD), ("box", 0.72, 0.32, 0.25, 0.15, 45, DARK)],
    "262aa73a-ca62-4d27-8c96-c3566352bd8a": HAMMER,
    "ed185725-ea12-43fc-9cd7-4295d0dbf88b": HAMMER,
    "8c7efc37-cd7c-4262-976e-39585f8527bf": [("box", 0.5, 0.66, 0.06, 0.26, 0, WOOD),
                                             ("box", 0.5, 0.32, 0.2, 0.12, 0, RED)],
}
# A sealed ration pack with its label, and a bottle of water with its cap.
PICTURES[RATION] = [("box", 0.5, 0.54, 0.36, 0.26, 0, (200, 160, 96)), ("box", 0.5, 0.3, 0.36, 0.04, 0, DARK),
                    ("box", 0.5, 0.56, 0.2, 0.1, 0, WHITE), ("disc", 0.5, 0.56, 0.06, RED)]
PICTURES[WATER_BOTTLE] = [("box", 0.5, 0.6, 0.18, 0.3, 0, BLUE), ("box", 0.5, 0.26, 0.08, 0.08, 0, BLUE),
                          ("box", 0.5, 0.15, 0.1, 0.04, 0, WHITE), ("box", 0.5, 0.62, 0.18, 0.08, 0, WHITE)]
# A handful of berries.
PICTURES[BERRY] = [("disc", 0.4, 0.56, 0.14, (122, 42, 140)), ("disc", 0.62, 0.58, 0.13, (140, 52, 160)),
                   ("disc", 0.5, 0.38, 0.13, (110, 36, 128)), ("box", 0.5, 0.24, 0.04, 0.08, 20, (61, 138, 58))]
LIFT = [("box", 0.5, 0.78, 0.38, 0.08, 0, ORANGE), ("box", 0.5, 0.48, 0.06, 0.2, 0, DARK),
        ("box", 0.41, 0.26, 0.05, 0.13, 45, DARK), ("box", 0.59, 0.26, 0.05, 0.13, -45, DARK)]
for lifter in ("5cc12f03-275e-4c8e-b013-79fc0f913e1b", "8f190ce2-3a59-423e-8483-a7aa67bd5bc0",
               "43562d7c-d1a8-4cea-98e0-ad791320729b"):
    PICTURES[lifter] = LIFT
ICON_SIZE = 64


def covers(primitive, x, y):
    if primitive[0] == "disc":
        _, cx, cy, r, _ = primitive
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    _, cx, cy, hw, hh, turn, _ = primitive
    a = math.radians(turn)
    dx, dy = x - cx, y - cy
    u, v = dx * math.cos(a) + dy * math.sin(a), -dx * math.sin(a) + dy * math.cos(a)
    return abs(u) <= hw and abs(v) <= hh


def picture(primitives):
    """RGBA rows of the picture, four samples a pixel so that edges are smooth; transparent ground."""
    rows = []
    for py in range(ICON_SIZE):
        row = bytearray()
        for px in range(ICON_SIZE):
            r = g = b = a = 0
            for sy in (0.25, 0.75):
                for sx in (0.25, 0.75):
                    x, y = (px + sx) / ICON_SIZE, (py + sy) / ICON_SIZE
                    colour = None
                    for primitive in primitives:
                        if covers(primitive, x, y):
                            colour = primitive[-1]
                    if colour is not None:
                        r, g, b, a = r + colour[0], g + colour[1], b + colour[2], a + 1
            row += bytes((r // a, g // a, b // a, 255 * a // 4) if a else (0, 0, 0, 0))
        rows.append(bytes(row))
    return rows


def write_png(path, rows):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    raw = b"".join(b"\0" + row for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", ICON_SIZE, ICON_SIZE, 8, 6, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(chunk(b"IEND", b""))


def write_json(path, value):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(json.dumps(value, indent=2) + "\n")


def main():
    for folder, key, tools in SETS:
        write_json(os.path.join(DATA, folder, "Tools", "toolsets.json"),
                   {"toolSetList": [key + "/Tools/ToolSets/tools.json"]})
        write_json(os.path.join(DATA, folder, "Tools", "ToolSets", "tools.json"), {"toolList": tools})
    icons = os.path.join(DATA, "Data", "Textures", "Gui", "ToolIcons")
    for uuid in sorted({t["uuid"] for _, _, tools in SETS for t in tools}):
        if uuid not in PICTURES:
            sys.exit("no picture for tool " + uuid)
        write_png(os.path.join(icons, "ToolIcon_" + uuid + ".png"), picture(PICTURES[uuid]))


if __name__ == "__main__":
    main()
