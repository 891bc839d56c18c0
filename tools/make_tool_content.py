#!/usr/bin/env python3
"""Writes the default tool sets under data/: for each data root (game, survival, challenge) its
Tools/toolsets.json list and the one tool set file it names. The tools carry the uuids the game's
default inventories and mode tools ask for; their names are ours. Everything is generated here; run
it again after changing it: tools/make_tool_content.py [repository root]"""
import json
import os
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
DATA = os.path.join(ROOT, "data")

CONNECT_TOOL = "fdb8b8be-96e7-4de0-85c7-d2f42e4f33ce"
PAINT_TOOL = "c60b9627-fc2b-4319-97c5-05921cb976c6"
HANDBOOK = "3384010e-bc1c-42bb-83ef-dbc78a1f9636"
LOGBOOK = "a6113860-f4d4-42df-b8f9-129efdbaf777"
WELDER = "3cbe7ddb-f57f-43e8-b2bd-18a6df88da12"
SLEDGEHAMMER = "6c1f0a52-7d3e-4b8a-9e21-4a5b6c7d8f01"


def tool(uuid, name, **keys):
    entry = {"uuid": uuid, "name": name}
    entry.update(keys)
    return entry


# Data root folder, its path key, and its tools.
SETS = [
    ("Data", "$GAME_DATA", [
        # The creative hotbar's connect slot, made for every player.
        tool(CONNECT_TOOL, "Connect", connect={}, autoTool=False),
        tool(HANDBOOK, "Handbook", handbook={}),
        tool("ed185725-ea12-43fc-9cd7-4295d0dbf88b", "Builder"),
        tool("5cc12f03-275e-4c8e-b013-79fc0f913e1b", "Lifter",
             script={"file": "$GAME_DATA/Scripts/tools/Lift.lua", "class": "Lift"}),
        tool("8c7efc37-cd7c-4262-976e-39585f8527bf", "Painter"),
        tool("262aa73a-ca62-4d27-8c96-c3566352bd8a", "Hammer"),
        # The creative hotbar's paint slot, made for every player as the welder below is; the hotbar
        # keeps it in its own slot, so the inventory does not list it.
        tool(PAINT_TOOL, "Paint tool", paint={}, autoTool=False, showInInventory=False),
        # Every player of a creative game has one (the "autoTool" entry makes it for each; false keeps
        # it an item of its own in the inventory and on the hotbar).
        tool(WELDER, "Welder", weld={}, autoTool=False),
        # The creative hotbar's last slot, made for every player the same way.
        tool(SLEDGEHAMMER, "Sledgehammer", sledgehammer={}, autoTool=False),
    ]),
    ("Survival", "$SURVIVAL_DATA", [
        tool(HANDBOOK, "Handbook", handbook={}),
        tool("8f190ce2-3a59-423e-8483-a7aa67bd5bc0", "Lifter"),
        tool("262aa73a-ca62-4d27-8c96-c3566352bd8a", "Hammer"),
        # Taken into the hands by the Logbook key; its script opens the logbook window.
        tool(LOGBOOK, "Logbook", showInInventory=False,
             script={"file": "$SURVIVAL_DATA/Scripts/game/tools/Logbook.lua", "class": "Logbook"}),
    ]),
    ("ChallengeData", "$CHALLENGE_DATA", [
        # A challenge's hotbar has the creative game's connect and paint slots: the same tools.
        tool(CONNECT_TOOL, "Connect", connect={}, autoTool=False),
        tool(PAINT_TOOL, "Paint tool", paint={}, autoTool=False, showInInventory=False),
        tool(HANDBOOK, "Handbook", handbook={}),
        tool("43562d7c-d1a8-4cea-98e0-ad791320729b", "Lifter"),
        tool("262aa73a-ca62-4d27-8c96-c3566352bd8a", "Hammer"),
    ]),
]


def write_json(path, value):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(json.dumps(value, indent=2) + "\n")


def main():
    for folder, key, tools in SETS:
        write_json(os.path.join(DATA, folder, "Tools", "toolsets.json"),
                   {"toolSetList": [key + "/Tools/ToolSets/tools.json"]})
        write_json(os.path.join(DATA, folder, "Tools", "ToolSets", "tools.json"), {"toolList": tools})


if __name__ == "__main__":
    main()
