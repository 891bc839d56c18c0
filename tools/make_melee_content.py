#!/usr/bin/env python3
"""Writes the default melee attacks under data/ (Data/Melee/attacks.json): the sledgehammer's swing
and a wide shove. Everything is generated here; run it again after changing it:
tools/make_melee_content.py [repository root]"""
import json
import os
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
DATA = os.path.join(ROOT, "data")


# The chance that one blow of the sledgehammer breaks a shape, by the shape's quality level (its
# durability): glass gives way at once, wood in about four blows, concrete in ten, metal in about
# fifteen; level 0 (durability 10) is never broken.
HAMMER_CHANCES = [(1, 1.0), (2, 0.5), (3, 0.25), (4, 0.2), (5, 0.15), (6, 0.1), (7, 0.07), (8, 0.05), (9, 0.03)]


def main():
    # Fixed uuids: tools and scripts name their attacks by them.
    attacks = [
        {"uuid": "e7fa1286-152e-463b-a126-100478f50aa8", "name": "Sledgehammer", "hitSphere": {"radius": 0.1},
         "useWideFallback": True, "impactEffect": "",
         "destruction": {"destructionLevels": [{"qualityLevel": level, "chance": chance}
                                               for level, chance in HAMMER_CHANCES]}},
        {"uuid": "6c1f0a52-7d3e-4b8a-9e21-4a5b6c7d8e02", "name": "Shove", "hitBox": {"halfWidth": 0.4, "halfHeight": 0.4}},
    ]
    path = os.path.join(DATA, "Data/Melee/attacks.json")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(json.dumps({"meleeAttacks": attacks}, indent=2) + "\n")


if __name__ == "__main__":
    main()
