#!/usr/bin/env python3
"""Writes the default melee attacks under data/ (Data/Melee/attacks.json): the sledgehammer's swing
and a wide shove. Everything is generated here; run it again after changing it:
tools/make_melee_content.py [repository root]"""
import json
import os
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
DATA = os.path.join(ROOT, "data")


def main():
    # Fixed uuids: tools and scripts name their attacks by them.
    attacks = [
        {"uuid": "6c1f0a52-7d3e-4b8a-9e21-4a5b6c7d8e01", "name": "Sledgehammer", "hitSphere": {"radius": 0.1},
         "useWideFallback": True, "impactEffect": "",
         "destruction": {"destructionLevels": [{"qualityLevel": 1, "chance": 1.0},
                                               {"qualityLevel": 2, "chance": 0.5},
                                               {"qualityLevel": 3, "chance": 0.25}]}},
        {"uuid": "6c1f0a52-7d3e-4b8a-9e21-4a5b6c7d8e02", "name": "Shove", "hitBox": {"halfWidth": 0.4, "halfHeight": 0.4}},
    ]
    path = os.path.join(DATA, "Data/Melee/attacks.json")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(json.dumps({"meleeAttacks": attacks}, indent=2) + "\n")


if __name__ == "__main__":
    main()
