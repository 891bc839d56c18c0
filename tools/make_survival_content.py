#!/usr/bin/env python3
"""Writes the survival game's data under data/Survival that is not hand-written: its character set
list, the resource items (a shape set), the food and drink (their models; their tool kinds are in
survival's tool set), the crafting stations, the storage chest, the recipe board
and the bed (a shape set of scripted parts) with the board's sparkle (a particle system of the screen), the harvestables that give them (trees, stones, metal heaps and the berry bushes that bear again), the bench kinematic a survivor sits on, the crafting recipes of the workbench and the craft bot, the item descriptions and the script table of
item uuids, titles and starting items (Scripts/game/survival_items.lua) the game and harvestable scripts
read. The scripts themselves are hand-written. Every uuid is fixed (derived from the item's name),
because saves and recipes name items by them. Run it again after changing it:
tools/make_survival_content.py [repository root]"""
import json
import os
import sys
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_harvestable_content import BENCH_SEAT_HEIGHT, bench, metal_heap  # noqa: E402

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
DATA = os.path.join(ROOT, "data")
NAMESPACE = uuid.UUID("0c8f2a64-3b5e-4f61-9a7d-2e4b6c8d0f13")


# Renamed content keeps the uuid it was first made with, so that saves and scripts still find it.
KEPT_UUIDS = {
    "item/Metal salvage": "ebd0692d-6fe0-5210-b624-201ccb47a96d",
    "harvestable/hvs_survival_metalheap": "b3deb356-c663-531a-8c6f-abab3f12881f",
}


def uid(name):
    return KEPT_UUIDS.get(name) or str(uuid.uuid5(NAMESPACE, name))


def write(rel, text):
    path = os.path.join(DATA, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def write_json(rel, value):
    write(rel, json.dumps(value, indent=2) + "\n")


# The blocks of the game data that survival builds with (tools/make_shape_content.py names them).
WOOD_BLOCK = "8a5c91f6-34e2-58f5-86dd-b3dbab99b2c8"
CONCRETE_BLOCK = "4fb73361-df4a-58ab-a0ea-a64754965521"
METAL_BLOCK = "99ece380-cca1-5cfb-96f8-6c9552a760a7"
SLEDGEHAMMER = "6c1f0a52-7d3e-4b8a-9e21-4a5b6c7d8f01"  # the tool of tools/make_tool_content.py

# Resource items: name, key in the script table, colour, material, description.
RESOURCES = [
    ("Wood", "wood", "8b5a2b", "Wood", "Logs cut from a tree. Workbenches turn them into wood blocks."),
    ("Stone", "stone", "8a8780", "Rock", "A chunk of stone broken off a boulder."),
    ("Metal salvage", "metal", "9a9fa8", "Metal", "Bent plates and bolts. Enough of them make a metal block."),
]


# Items fill their one cell: the picture of an item in a grid is its mesh seen whole.
def resource_part(name, color, material, uuid_text=None, mesh="$GAME_DATA/Mesh/Parts/device.obj"):
    part = {
        "uuid": uuid_text or uid("item/" + name),
        "name": name,
        "renderable": {"lodList": [{"mesh": mesh, "subMeshList": [{
            "material": "DifAsg",
            "textureList": ["$GAME_DATA/Textures/Parts/part_dif.tga", "$GAME_DATA/Textures/Parts/part_asg.tga"]}]}]},
        "color": color,
        "box": {"x": 1, "y": 1, "z": 1},
        "physicsMaterial": material,
        "stackSize": 256,
    }
    # An item eaten from the hand names the tool it is held as (one every player carries), and is
    # sorted and shown with the food and drink.
    if uuid_text in HELD_AS_TOOL:
        part["autoTool"] = HELD_AS_TOOL[uuid_text]
        part["consumable"] = True
        # Its picture in a grid is the model the hand holds.
        key = EATEN_MODELS.get(uuid_text)
        if key:
            part["renderable"] = {"lodList": consumable_renderable(color, key)["lodList"]}
    return part


# The hideout's trade goods: name, key in the script table, uuid (the trader's window knows them by
# these), colour, description.
TRADE_GOODS = [
    ("Banana", "banana", "0bc74539-df8a-47c7-aad8-d55d809a01e4", "e8d34a", "A bunch of ripe bananas."),
    ("Berry", "berry", "e77d9577-589a-446b-96c1-f6d0d7495489", "7a2a8c",
     "A handful of berries from a bush that grows them again. Hold them and press the primary button to eat."),
    ("Broccoli", "broccoli", "99477093-e819-4199-b62a-fda6143aae89", "3d8a3a", "A head of broccoli."),
    ("Orange", "orange", "c10a77d5-3357-4cb4-8113-a2cbe69c7ff2", "f08a24", "A round orange."),
    ("Pineapple", "pineapple", "bc69cb3b-7e0c-4c36-805d-f8d89fcfced3", "d8b43a", "A spiky pineapple."),
    ("Beet", "beet", "628fd350-577d-413f-82a8-7f08a83de3d8", "8a1f3d", "A deep red beet."),
    ("Tomato", "tomato", "1dcd74ca-39ba-4b00-a36a-3381b25055f4", "d8321f", "A ripe tomato."),
    ("Carrot", "carrot", "9cd8288c-5a19-479f-af47-9eb55230ade2", "f0782a", "A crunchy carrot."),
    ("Farmer", "farmer", "8d601982-4608-4d5e-bb9e-e4041486f7c7", "a08060", "A farmer's token, worth its weight."),
]

# The fuel items: name, key in the script table, uuid (a thruster's fuel container lists it, and the
# engine window tells gas from batteries by it), colour, description.
FUELS = [
    ("Gas canister", "gas", "d4d68946-aa03-4b8f-b1af-96b81ad4e305", "d8321f",
     "Fuel for thrusters. Drag it into the fuel slot of a thruster's window."),
]

# The dress bot's material (the window knows it by this uuid) and the garment boxes it unboxes, one a
# reward tier: name, key in the script table, uuid, colour, description.
DRESS_ITEMS = [
    ("Fabric", "fabric", "3440440b-d362-4473-aa03-b7c41e1fe7ad", "c8b8e0",
     "Woven offcuts. The dress bot crafts garment boxes from it."),
    ("Common garment box", "boxCommon", uid("item/Common garment box"), "9f9e9e",
     "A box with an everyday garment inside. Craft it at the dress bot to open it."),
    ("Rare garment box", "boxRare", uid("item/Rare garment box"), "3f7fdf",
     "A box with a rarer garment inside. Craft it at the dress bot to open it."),
    ("Epic garment box", "boxEpic", uid("item/Epic garment box"), "b03fdf",
     "A box with a splendid garment inside. Craft it at the dress bot to open it."),
]
# The boxes' recipes: fabric paid, craft seconds, reward tier.
DRESS_RECIPES = [("boxCommon", 2, 10, "Common"), ("boxRare", 4, 20, "Rare"), ("boxEpic", 8, 30, "Epic")]

# What a survivor eats and drinks: name, key in the script table, the stat it restores and by how
# much, colour, description (the models are tools/make_meshes.py's, by key). Each is a stackable item and a tool kind of the same uuid (survival's
# tool set, tools/make_tool_content.py): held in the hotbar it is the player's own tool of that kind
# (every player has one of each), whose primary use consumes one from the inventory on the host.
CONSUMABLES = [
    ("Ration", "ration", "Food", 30, "c8a060",
     "A sealed meal from the crash site's stores. Hold it and press the primary button to eat."),
    ("Water bottle", "waterBottle", "Water", 40, "4f9fdf",
     "Clean water in a dented bottle. Hold it and press the primary button to drink."),
]

# The parts held as a tool while the hotbar's selected slot holds them (each is its own tool kind's
# uuid): the rations, the water bottles and the berries, eaten or drunk from the hand. As parts they
# stack like every other survival item, so a player's food and drink share a slot per kind.
HELD_AS_TOOL = {u: u for u in ("7ad0451c-1ddc-56b6-81ca-65bda8bf271e", "2e13ee0e-8e61-5b9c-bd8b-cd231c691ccc",
                               "e77d9577-589a-446b-96c1-f6d0d7495489")}

# The eaten items' models by uuid (the keys of tools/make_meshes.py's models).
EATEN_MODELS = {"7ad0451c-1ddc-56b6-81ca-65bda8bf271e": "ration", "2e13ee0e-8e61-5b9c-bd8b-cd231c691ccc": "waterBottle",
                "e77d9577-589a-446b-96c1-f6d0d7495489": "berry"}

# Food that grows back: the berry bushes (the farmable harvestables below) give berries, a trade
# good that is eaten like a ration (its tool kind is in survival's tool set): key in the trade
# goods, stat, amount, colour, mesh.
FOODS = [("berry", "Food", 10, "7a2a8c")]

# The crafting stations: scripted parts whose scripts open the station windows and craft on the host.
# The bots' uuids are the ones the station hub's tabs know them by.
STATIONS = [
    ("Craftbot", "craftbot", "b63c6440-dfc2-4da7-acdb-3c385080b2e4", "df7f01", "Craftbot.lua", "Craftbot",
     "Crafts parts and blocks from gathered materials, several at a time. Upgrade it to open more slots."),
    ("Station hub", "wrencherStation", uid("station/Station hub"), "3f6fbf", "WrencherStation.lua",
     "WrencherStation", "Builds the station bots from gathered materials."),
    ("Trader", "trader", uid("station/Trader"), "8f5fbf", "HideoutTrader.lua", "HideoutTrader",
     "Trades goods from the hideout's stock and your own items for what it offers."),
    ("Workbench", "workbench", uid("station/Workbench"), "bf8f3f", "Workbench.lua", "Workbench",
     "Crafts blocks from gathered wood and stone, on the spot."),
    ("Dress bot", "dressbot", uid("station/Dress bot"), "c05f9f", "Dressbot.lua", "Dressbot",
     "Opens garment boxes for fabric. What comes out is yours to wear."),
    # Not a crafting station but a scripted part of the same make: its script keeps the container and
    # opens the container window over it and the player's inventory.
    ("Storage chest", "chest", uid("station/Storage chest"), "8a5a30", "Chest.lua", "Chest",
     "Twenty slots of storage. Drag items in and out of it; what it holds stays with it."),
    # A board that shows the craftbot's recipes: each one's item turning and what you hold of its
    # materials (a window its script builds from a layout of its own).
    ("Recipe board", "recipeboard", uid("station/Recipe board"), "5f9f6f", "RecipeBoard.lua", "RecipeBoard",
     "Shows what the craftbot makes and what each recipe takes, counted against what you carry."),
]


def station_part(name, uuid_text, color, script, script_class):
    # The chest and the board are made of wood; the bots of metal.
    material = "Wood" if script_class in ("Chest", "RecipeBoard") else "Metal"
    return {
        "uuid": uuid_text,
        "name": name,
        "renderable": {"lodList": [{"mesh": "$GAME_DATA/Mesh/Parts/chest.obj", "subMeshList": [{
            "material": "DifAsg",
            "textureList": ["$GAME_DATA/Textures/Parts/part_dif.tga", "$GAME_DATA/Textures/Parts/part_asg.tga"]}]}]},
        "color": color,
        "box": {"x": 2, "y": 1, "z": 2},
        "physicsMaterial": material,
        "scripted": {"filename": "$SURVIVAL_DATA/Scripts/interactable/" + script, "classname": script_class,
                     "data": {}},
    }


# The bed: a scripted part with a seat a survivor lies down in; lying down makes it that survivor's
# respawn point (its script tells the player's). The seat's pose pins the lying character's pelvis,
# hands and feet on the mattress (grid units in the part's frame, z up, the pillow towards +y); its
# bodies are the seats' ragdoll.
BED = ("Bed", "bed", uid("station/Bed"), "d8d0b8",
       "Lie down in it to rest. A survivor who is knocked out wakes up at the bed they last lay in.")
BED_POSE = [("Pelvis", (0, 0, 1.2)), ("Foot_L", (0.5, -3.6, 1.0)), ("Foot_R", (-0.5, -3.6, 1.0)),
            ("Hand_L", (1.2, 0.8, 1.0)), ("Hand_R", (-1.2, 0.8, 1.0))]
# The reach across the mattress is authored for the character figure's authored 1.9 m and written at
# the 1.4 m it is drawn at (tools/make_meshes.py); the heights are the mattress's own.
FIGURE_SCALE = 1.4 / 1.9
BED_POSE = [(bone, (round(x * FIGURE_SCALE, 4), round(y * FIGURE_SCALE, 4), z)) for bone, (x, y, z) in BED_POSE]


def bed_part():
    name, _, uuid_text, color, _ = BED
    return {
        "uuid": uuid_text,
        "name": name,
        "renderable": {"lodList": [{"mesh": "$GAME_DATA/Mesh/Parts/bed.obj", "subMeshList": [{
            "material": "DifAsg",
            "textureList": ["$GAME_DATA/Textures/Parts/part_dif.tga", "$GAME_DATA/Textures/Parts/part_asg.tga"]}]}]},
        "color": color,
        "box": {"x": 4, "y": 8, "z": 2},
        "physicsMaterial": "Wood",
        "scripted": {"filename": "$SURVIVAL_DATA/Scripts/interactable/Bed.lua", "classname": "Bed", "data": {},
                     "seat": {"ragdollFile": "$GAME_DATA/Character/Ragdolls/seated_ragdoll.json",
                              "bones": [{"name": bone, "offset": {"x": x, "y": y, "z": z}}
                                        for bone, (x, y, z) in BED_POSE]}},
    }


def consumable_renderable(color, key):
    # Drawn as a tool (its tool kind's model): a model of tools/make_meshes.py in a hand joint's frame,
    # painted in the tools' palette.
    return {"color": color, "lodList": [{"mesh": "$SURVIVAL_DATA/Objects/Mesh/%s.dae" % key, "subMeshList": [{
        "material": "Default",
        "textureList": ["$GAME_DATA/Textures/Tools/tool_palette.tga", "$GAME_DATA/Textures/white.png"]}]}]}


def main():
    # The food and drink's tool kinds name these uuids (tools/make_tool_content.py).
    assert uid("item/Ration") == "7ad0451c-1ddc-56b6-81ca-65bda8bf271e"
    assert uid("item/Water bottle") == "2e13ee0e-8e61-5b9c-bd8b-cd231c691ccc"
    items = {key: uid("item/" + name) for name, key, _, _, _ in RESOURCES}
    items.update({key: uid("item/" + name) for name, key, _, _, _, _ in CONSUMABLES})
    items.update({"woodBlock": WOOD_BLOCK, "concreteBlock": CONCRETE_BLOCK, "metalBlock": METAL_BLOCK})
    items.update({key: uuid_text for _, key, uuid_text, _, _, _, _ in STATIONS})
    items[BED[1]] = BED[2]
    items.update({key: uuid_text for _, key, uuid_text, _, _ in FUELS})
    items.update({key: uuid_text for _, key, uuid_text, _, _ in DRESS_ITEMS})

    write_json("Survival/Objects/Database/ShapeSets/resources.json",
               {"partList": [resource_part(name, color, material) for name, _, color, material, _ in RESOURCES] +
                            [resource_part(name, color, "Plastic", uid("item/" + name))
                             for name, _, _, _, color, _ in CONSUMABLES] +
                            [resource_part(name, color, "Plastic", uuid_text)
                             for name, _, uuid_text, color, _ in TRADE_GOODS] +
                            [resource_part(name, color, "Metal", uuid_text, "$GAME_DATA/Mesh/Parts/canister.obj")
                             for name, _, uuid_text, color, _ in FUELS] +
                            [resource_part(name, color, "Plastic" if key == "fabric" else "Wood", uuid_text)
                             for name, key, uuid_text, color, _ in DRESS_ITEMS]})

    # The consumables' models (their tool kinds, in survival's tool set of tools/make_tool_content.py,
    # show them in item windows).
    for _, key, _, _, color, _ in CONSUMABLES:
        write_json("Survival/Objects/Renderable/%s.rend" % key, consumable_renderable(color, key))
    for key, _, _, color in FOODS:
        write_json("Survival/Objects/Renderable/%s.rend" % key, consumable_renderable(color, key))

    write_json("Survival/Objects/Database/ShapeSets/stations.json",
               {"partList": [station_part(name, uuid_text, color, script, cls)
                             for name, _, uuid_text, color, script, cls, _ in STATIONS] + [bed_part()]})

    # The player character of survival is the game data's default character.
    write_json("Survival/Character/charactersets.json",
               {"characterSetList": ["$GAME_DATA/Character/Characters/default.characterset"]})

    # Harvestables: what a few blows break, what it gives and how long it takes to grow back (ticks,
    # 40 a second). Sizes are in cells of 0.25 m.
    # What a player sees of each is a terrain asset's renderable (tools/make_asset_content.py); the
    # metal heap has a model of its own (metal_heap of tools/make_harvestable_content.py).
    def harvestable(name, script_class, script_file, material, mass, collision, color, data, size=1,
                    renderable=None):
        entry = {"uuid": uid("harvestable/" + name), "name": name, "size": size, "material": material,
                 "mass": mass, "color": color,
                 # The script's own data belongs to the script: it reaches it as self.data.
                 "script": {"file": script_file, "class": script_class, "data": data}}
        entry.update(collision)
        if renderable:
            entry["renderable"] = renderable if renderable.startswith("$") else "$GAME_DATA/Terrain/Assets/" + renderable
        return entry

    harvest_script = "$SURVIVAL_DATA/Scripts/game/harvestable/SurvivalHarvestable.lua"
    harvestables = [
        harvestable("hvs_survival_tree", "TreeHarvestable", harvest_script, "Wood", 800,
                    {"col_box": {"x": 3, "y": 3, "z": 32}}, "5d7a45",
                    {"health": 3, "harvest": items["wood"], "amount": 6, "respawnTicks": 2400}, size=2,
                    renderable="tree_01.rend"),
        harvestable("hvs_survival_boulder", "StoneHarvestable", harvest_script, "Rock", 2000,
                    {"col_sphere": {"diameter": 6}}, ["8a8780", "9c978d"],
                    {"health": 4, "harvest": items["stone"], "amount": 4, "respawnTicks": 3600},
                    renderable="rock_01.rend"),
        harvestable("hvs_survival_metalheap", "MetalHeapHarvestable", harvest_script, "Metal", 300,
                    {"col_box": {"x": 4, "y": 4, "z": 2}}, "9a9fa8",
                    {"health": 2, "harvest": items["metal"], "amount": 2, "respawnTicks": 4800}, size=0,
                    renderable="$SURVIVAL_DATA/Harvestables/Assets/hvs_survival_metalheap.rend"),
    ]
    # The farmables: a berry bush a blow picks clean, which stands bare at once and bears berries
    # again after its "growTicks" (counted by the bare bush, kept with it through a save).
    berry = dict((g[1], g[2]) for g in TRADE_GOODS)["berry"]
    bush = {"col_sphere": {"diameter": 5}}
    farm_script = "$SURVIVAL_DATA/Scripts/game/harvestable/SurvivalHarvestable.lua"
    farmables = [
        # Crops by their types: the bearing bush is "mature", the bare one "farm" (the units' crops).
        harvestable("hvs_farmables_berrybush", "BerryBush", farm_script, "Wood", 60, dict(bush, type="mature"),
                    "7a3f8a",
                    {"health": 1, "harvest": berry, "amount": 3,
                     "regrow": uid("harvestable/hvs_farmables_berrybush_bare")}, size=1, renderable="bush_01.rend"),
        harvestable("hvs_farmables_berrybush_bare", "GrowingBush", farm_script, "Wood", 60, dict(bush, type="farm"),
                    "5d7a45",
                    {"grown": uid("harvestable/hvs_farmables_berrybush"), "growTicks": 4800}, size=1,
                    renderable="bush_01.rend"),
    ]
    metal_heap(DATA)
    set_path = "$SURVIVAL_DATA/Harvestables/Database/HarvestableSets/hvs_survival.json"
    farm_path = "$SURVIVAL_DATA/Harvestables/Database/HarvestableSets/hvs_farmables.json"
    write_json("Survival/Harvestables/Database/harvestablesets.json",
               {"harvestableSetList": [{"name": set_path}, {"name": farm_path}]})
    write_json("Survival/Harvestables/Database/HarvestableSets/hvs_survival.json", {"harvestableList": harvestables})
    write_json("Survival/Harvestables/Database/HarvestableSets/hvs_farmables.json", {"harvestableList": farmables})
    # Kinematics: the bench a survivor sits on (E sits down, E or jump gets up; its script asks the
    # host for the seat). Its origin is the seat's top, where the sitter's hips go; the seat's pose
    # is the plain seat part's (bone offsets in cells, the sitter facing the bench's -y).
    bench(DATA)
    seat_bones = [{"name": "Pelvis", "offset": {"x": 0, "y": 0, "z": 0}},
                  {"name": "Foot_L", "offset": {"x": 0.3537, "y": -1.7684, "z": -1.7684}},
                  {"name": "Hand_L", "offset": {"x": 0.5895, "y": -0.8842, "z": -0.1474}},
                  {"name": "Foot_R", "offset": {"x": -0.3537, "y": -1.7684, "z": -1.7684}},
                  {"name": "Hand_R", "offset": {"x": -0.5895, "y": -0.8842, "z": -0.1474}}]
    kinematics = [{
        "uuid": uid("kinematic/kin_survival_bench"), "name": "kin_survival_bench", "size": 0,
        "material": "Wood", "mass": 60,
        "script": {"file": "$SURVIVAL_DATA/Scripts/game/harvestable/Bench.lua", "class": "Bench",
                   "data": {"seatHeight": BENCH_SEAT_HEIGHT * 0.25},
                   "seat": {"ragdollFile": "$GAME_DATA/Character/Ragdolls/seated_ragdoll.json",
                            "bones": seat_bones}},
        "col": "$SURVIVAL_DATA/Kinematics/Assets/Mesh/kin_survival_bench_col.mesh",
        "renderable": "$SURVIVAL_DATA/Kinematics/Assets/kin_survival_bench.rend",
        "color": "ffffff",
    }]
    kinematic_path = "$SURVIVAL_DATA/Kinematics/Database/KinematicSets/kin_survival.json"
    write_json("Survival/Kinematics/Database/kinematicsets.json", {"kinematicSetList": [{"name": kinematic_path}]})
    write_json("Survival/Kinematics/Database/KinematicSets/kin_survival.json", {"kinematicList": kinematics})

    # Recipes: what one craft makes from what.
    def recipe(item, quantity, seconds, ingredients):
        return {"itemId": item, "quantity": quantity, "craftTime": seconds,
                "ingredientList": [{"itemId": i, "quantity": q} for i, q in ingredients]}

    write_json("Survival/CraftingRecipes/workbench.json", [
        recipe(WOOD_BLOCK, 4, 0, [(items["wood"], 1)]),
        recipe(CONCRETE_BLOCK, 2, 0, [(items["stone"], 1)]),
        recipe(items["bed"], 1, 0, [(items["wood"], 6)]),
    ])
    write_json("Survival/CraftingRecipes/craftbot.json", [
        recipe(METAL_BLOCK, 2, 4, [(items["metal"], 2)]),
        recipe(CONCRETE_BLOCK, 8, 2, [(items["stone"], 3), (items["wood"], 1)]),
    ])

    # The trader's offers: an item for goods of the hideout's stock and items of the player's.
    write_json("Survival/CraftingRecipes/hideout.json", [
        {"itemId": items["metal"], "quantity": 4,
         "ingredientList": [{"itemId": TRADE_GOODS[7][2], "quantity": 5}, {"itemId": items["wood"], "quantity": 2}]},
        {"itemId": METAL_BLOCK, "quantity": 1,
         "ingredientList": [{"itemId": TRADE_GOODS[6][2], "quantity": 3}, {"itemId": items["stone"], "quantity": 1}]},
    ])

    # The dress bot's boxes: the fabric a box's craft takes, its time and the tier of its garment.
    write_json("Survival/CraftingRecipes/dressbot.json", [
        {"itemId": items[key], "craftTime": seconds,
         "ingredientList": [{"itemId": items["fabric"], "quantity": fabric}], "reward": {"tier": tier}}
        for key, fabric, seconds, tier in DRESS_RECIPES])

    # The station hub's bot entries: what building each bot takes.
    write_json("Survival/CraftingRecipes/wrencherstation.json", [
        recipe(STATIONS[0][2], 1, 0, [(items["wood"], 4), (items["stone"], 2)]),
    ])

    descriptions = {uid("item/" + name): {"title": name, "description": text}
                    for name, _, _, _, text in RESOURCES}
    descriptions.update({uuid_text: {"title": name, "description": text}
                         for name, _, uuid_text, _, _, _, text in STATIONS})
    descriptions[BED[2]] = {"title": BED[0], "description": BED[4]}
    descriptions.update({uuid_text: {"title": name, "description": text}
                         for name, _, uuid_text, _, text in TRADE_GOODS})
    descriptions.update({uuid_text: {"title": name, "description": text}
                         for name, _, uuid_text, _, text in FUELS})
    descriptions.update({uid("item/" + name): {"title": name, "description": text}
                         for name, _, _, _, _, text in CONSUMABLES})
    descriptions.update({uuid_text: {"title": name, "description": text}
                         for name, _, uuid_text, _, text in DRESS_ITEMS})
    for name in ("hvs_survival_tree", "hvs_survival_boulder", "hvs_survival_metalheap"):
        descriptions[uid("harvestable/" + name)] = {
            "title": {"hvs_survival_tree": "Tree", "hvs_survival_boulder": "Boulder",
                      "hvs_survival_metalheap": "Metal heap"}[name],
            "description": "Hit it with the sledgehammer to gather what it holds."}
    descriptions[uid("harvestable/hvs_farmables_berrybush")] = {
        "title": "Berry bush", "description": "Hit it to pick its berries. It bears them again after a while."}
    descriptions[uid("harvestable/hvs_farmables_berrybush_bare")] = {
        "title": "Bare berry bush", "description": "Picked clean. Its berries grow back after a while."}
    descriptions[uid("kinematic/kin_survival_bench")] = {
        "title": "Bench", "description": "Sit down on it with the interact key; the interact or jump key gets you up."}
    descriptions[SLEDGEHAMMER] = {
        "title": "Sledgehammer",
        "description": "Swing it with the left mouse button. Trees, boulders and metal heaps give what they hold."}
    write_json("Survival/Gui/Language/English/inventoryDescriptions.json", descriptions)

    # The recipe board's sparkle ("Gui - RecipeReady" of the game's effects): amber sparks drawn over
    # the interface in its units (the screen is 9 high) that rise at a widget while it plays.
    sparkle = {"system": {"min_quality": "low", "emitters": [{
        "particle": "billboard", "max_particles": 48, "billboard_type": "world",
        "material": {"diffuse": "$GAME_DATA/Particles/Textures/spark.tga", "scene_blend": "addative"},
        "default_particle": [0.22, 0.22],
        "emitter": [{"type": "sphere", "sphere_radius": 0.35, "emission_mode": "loop", "duration": 0,
                     "emission_rate": 36, "keep_local": False, "time_to_live": [0.7, 0.2], "velocity": [0.5, 0.2], "direction_type": "constant",
                     "direction": [0, 0, 1], "angle": 40, "color": [1, 0.78, 0.25, 1]}],
        "affector": [{"name": "Scale", "control_point": [[0, 1.2], [1, 0.3]]},
                     {"name": "Color", "control_point": [[0, [1, 1, 1, 1]], [1, [1, 1, 1, 0]]]}]}]}}
    write_json("Survival/Particles/gui_sparkle.json", sparkle)
    write_json("Survival/Particles/particles_2d.json", {"particleSystemList": ["gui_sparkle.json"]})

    # The script side: item uuids by key, what a new player starts with, the recipe files.
    # The sledgehammer (a tool of tools/make_tool_content.py, the same uuid) is what gathers.
    items["sledgehammer"] = SLEDGEHAMMER
    starting = [("woodBlock", 20), ("wood", 10), ("stone", 5), ("ration", 4), ("waterBottle", 4),
                ("sledgehammer", 1)]
    lines = ["-- Generated by tools/make_survival_content.py: run it again rather than editing this file.",
             "-- The survival items by key, their titles, what a new player starts with, the harvestables and the",
             "-- recipe files.",
             "SurvivalItems = {"]
    for key in sorted(items):
        lines.append('\t%s = "%s",' % (key, items[key]))
    lines.append("}")
    # Names for windows a script fills: the described items' titles and the game blocks the
    # recipes use (their names are the block set's).
    titles = {uuid_text: text["title"] for uuid_text, text in descriptions.items()}
    titles.update({WOOD_BLOCK: "Wood block", CONCRETE_BLOCK: "Concrete block", METAL_BLOCK: "Metal block"})
    lines.append("SurvivalItemTitles = {")
    for uuid_text in sorted(titles):
        lines.append('\t["%s"] = "%s",' % (uuid_text, titles[uuid_text]))
    lines.append("}")
    lines.append("SurvivalStartingItems = {")
    for key, quantity in starting:
        lines.append('\t{ item = SurvivalItems.%s, quantity = %d },' % (key, quantity))
    lines.append("}")
    # What eating or drinking one restores: the stat and the amount (its bar's units).
    lines.append("SurvivalConsumables = {")
    for _, key, stat, amount, _, _ in CONSUMABLES:
        lines.append('\t[SurvivalItems.%s] = { stat = "%s", amount = %d },' % (key, stat, amount))
    for key, stat, amount, _ in FOODS:
        lines.append('\t["%s"] = { stat = "%s", amount = %d }, -- %s' % (dict((g[1], g[2]) for g in TRADE_GOODS)[key],
                                                                     stat, amount, key))
    lines.append("}")
    lines.append("SurvivalHarvestables = {")
    for entry in sorted(harvestables + farmables, key=lambda e: e["name"]):
        lines.append('\t%s = "%s",' % (entry["name"], entry["uuid"]))
    lines.append("}")
    lines.append("SurvivalKinematics = {")
    for entry in sorted(kinematics, key=lambda e: e["name"]):
        lines.append('\t%s = "%s",' % (entry["name"], entry["uuid"]))
    lines.append("}")
    lines.append("SurvivalRecipeFiles = {")
    lines.append('\tworkbench = "$SURVIVAL_DATA/CraftingRecipes/workbench.json",')
    lines.append('\tcraftbot = "$SURVIVAL_DATA/CraftingRecipes/craftbot.json",')
    lines.append('\twrencherstation = "$SURVIVAL_DATA/CraftingRecipes/wrencherstation.json",')
    lines.append('\thideout = "$SURVIVAL_DATA/CraftingRecipes/hideout.json",')
    lines.append('\tdressbot = "$SURVIVAL_DATA/CraftingRecipes/dressbot.json",')
    lines.append("}")
    lines.append("SurvivalTradeGoods = {")
    for _, key, uuid_text, _, _ in TRADE_GOODS:
        lines.append('\t%s = "%s",' % (key, uuid_text))
    lines.append("}")
    # What a new hideout holds of the goods.
    lines.append("SurvivalHideoutStock = {")
    for key, quantity in [("carrot", 20), ("tomato", 10)]:
        lines.append('\t{ item = SurvivalTradeGoods.%s, quantity = %d },' % (key, quantity))
    lines.append("}")
    write("Survival/Scripts/game/survival_items.lua", "\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
