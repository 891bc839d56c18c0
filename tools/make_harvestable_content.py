#!/usr/bin/env python3
"""Writes the default harvestable content under data/: the game root's harvestable set list and its
one set of plain harvestables (rocks, a crate stack, a fence post, a tree, grass); the boulder and
the tree are drawn with the terrain assets' renderables (tools/make_asset_content.py). Collision sizes
are in cells, as a placed harvestable's scale is the cell ratio (0.25 m). Everything is generated
here; run it again after changing it:  tools/make_harvestable_content.py [repository root]"""
import json
import os
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
DATA = os.path.join(ROOT, "data")
SET = "$GAME_DATA/Harvestables/Database/HarvestableSets/hvs_basic.json"


def write_json(rel, value):
    path = os.path.join(DATA, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(json.dumps(value, indent=2) + "\n")


def main():
    # Fixed uuids: placed harvestables and saves name their types by them.
    harvestables = [
        {"uuid": "3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3d01", "name": "hvs_boulder_small", "size": 1,
         "material": "Rock", "mass": 2000, "col_sphere": {"diameter": 6}, "slope": "rotate",
         "renderable": "$GAME_DATA/Terrain/Assets/rock_01.rend",
         "color": ["8a8780", "9c978d", "77736c"]},
        {"uuid": "3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3d02", "name": "hvs_crate_stack", "size": 0,
         "material": "Wood", "mass": 150, "removable": True, "destroyTime": 1.5,
         "col_box": {"x": 4, "y": 4, "z": 8}},
        {"uuid": "3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3d03", "name": "hvs_fence_post", "size": 0,
         "material": "Wood", "mass": 40, "col_box": [1, 1, 6], "slope": "skew",
         "collides": {"projectile": False}},
        {"uuid": "3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3d04", "name": "hvs_tall_grass", "size": 0,
         "slope": "skew", "collides": {"character": False, "body": False, "projectile": False, "melee": False}},
        {"uuid": "3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3d05", "name": "hvs_pebble", "size": 0,
         "material": "Rock", "mass": 5, "removable": True, "col": "$GAME_DATA/Mesh/cube.mesh"},
        {"uuid": "3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3d06", "name": "hvs_pine_tree", "size": 2, "type": "tree",
         "material": "Wood", "mass": 800, "destroyTime": 3, "col_box": {"x": 3, "y": 3, "z": 32},
         "disableClutter": True, "color": "5d7a45",
         "renderable": "$GAME_DATA/Terrain/Assets/tree_01.rend"},
    ]
    write_json("Data/Harvestables/Database/harvestablesets.json", {"harvestableSetList": [{"name": SET}]})
    write_json("Data/Harvestables/Database/HarvestableSets/hvs_basic.json", {"harvestableList": harvestables})


if __name__ == "__main__":
    main()
