#!/usr/bin/env python3
"""Writes the default effects and particle systems under data/Data: the effect set list and the
effect sets (collision impacts with their dust and sparks, rolling and sliding, engines whose hum
follows "rpm", thrusters with their smoke, pistons, bearings and suspensions, block placement and
removal, the surroundings), the particle list with its systems (dust on collisions, sparks, thruster
smoke, exhaust puffs, a preview, the chips a broken block throws, the menu scene's campfire) and their textures and meshes. Everything is made here; run it again after
changing it:  tools/make_effect_content.py [repository root]"""
import json
import math
import os
import struct
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
DATA = os.path.join(ROOT, "data", "Data")


def write_json(rel, value):
    path = os.path.join(DATA, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(json.dumps(value, indent=2) + "\n")


def write_tga(rel, size, pixel):
    """An uncompressed 32-bit TGA, bottom row first; pixel(x, y) gives (r, g, b, a) in 0..255."""
    path = os.path.join(DATA, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, size, size, 32, 8)
    body = bytearray()
    for y in range(size):
        for x in range(size):
            r, g, b, a = pixel(x, y)
            body += bytes((b, g, r, a))
    with open(path, "wb") as f:
        f.write(header + bytes(body))


def textures():
    def soft(x, y, size=32, hardness=1.0):
        d = math.hypot((x + 0.5) / size - 0.5, (y + 0.5) / size - 0.5) * 2.0
        return max(0.0, 1.0 - d) ** hardness

    write_tga("Particles/Textures/smoke.tga", 32, lambda x, y: (255, 255, 255, int(255 * soft(x, y) ** 1.5)))
    write_tga("Particles/Textures/spark.tga", 32, lambda x, y: (255, 230, 150, int(255 * soft(x, y) ** 4)))
    write_tga("Particles/Textures/glow.tga", 32, lambda x, y: (255, 255, 255, int(255 * soft(x, y) ** 2.2)))
    write_tga("Particles/Textures/missing_tex.tga", 32,
              lambda x, y: (255, 0, 255, 255) if ((x // 8) + (y // 8)) % 2 == 0 else (0, 0, 0, 255))


def write_text(rel, text):
    path = os.path.join(DATA, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def chip_mesh():
    """A small uneven wedge of a block: drawn and colliding at a quarter of its file size (10 cm)."""
    top = [(-0.2, -0.15, 0.1), (0.2, -0.1, 0.06), (-0.06, 0.18, 0.1)]
    bottom = [(-0.18, -0.17, -0.1), (0.22, -0.12, -0.08), (-0.04, 0.16, -0.1)]
    points = top + bottom

    def normal(a, b, c):
        u = [b[i] - a[i] for i in range(3)]
        v = [c[i] - a[i] for i in range(3)]
        n = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]
        length = math.sqrt(sum(x * x for x in n))
        return [x / length for x in n]

    faces = [[0, 1, 2], [3, 5, 4], [0, 3, 4, 1], [1, 4, 5, 2], [2, 5, 3, 0]]
    lines = ["# a chip of a block, 0.4 m across, centred on the origin"]
    lines += ["v %g %g %g" % p for p in points]
    lines += ["vt 0 0", "vt 1 0", "vt 1 1", "vt 0 1"]
    for face in faces:
        lines.append("vn %.5f %.5f %.5f" % tuple(normal(*[points[i] for i in face[:3]])))
    for k, face in enumerate(faces):
        lines.append("f " + " ".join("%d/%d/%d" % (i + 1, j + 1, k + 1) for j, i in enumerate(face)))
    write_text("Particles/Meshes/chip.mesh", "\n".join(lines) + "\n")
    write_json("Particles/Meshes/chip.rend",
               {"lodList": [{"mesh": "$GAME_DATA/Particles/Meshes/chip.mesh",
                             "subMeshList": [{"material": "Dif", "textureList": ["$GAME_DATA/Textures/white.png"]}]}]})


def system(emitters, quality="low"):
    # The keys whose missing value the particle editor and the game read differently are stated, so
    # that a file opened and saved in the editor plays as before; what the emitter's collision mode
    # does not use is left out.
    for technique in emitters:
        emitter = technique["emitter"][0]
        emitter.setdefault("keep_local", False)
        emitter.setdefault("duration", 0)
        if emitter.get("collision", "none") == "none":
            emitter.pop("bounce", None)
            emitter.pop("lifetime_loss", None)
    return {"system": {"min_quality": quality, "emitters": emitters}}


def particles():
    dust = {
        "particle": "billboard", "max_particles": 64, "billboard_type": "world",
        "material": {"diffuse": "Textures/smoke.tga", "scene_blend": "alpha_blend"},
        "default_particle": [0.4, 0.4],
        "emitter": [{"type": "sphere", "sphere_radius": 0.15, "emission_mode": "burst", "duration": 0.05,
                     "emission_rate": 400, "time_to_live": [0.9, 0.3], "velocity": [1.2, 0.5],
                     "direction_type": "shape", "friction": 1.5, "wind": [0.3, 0.1], "force_vector": [0, 0, 0.3],
                     "rotation": [0, 180], "rotation_speed": [0, 40], "color": [0.62, 0.56, 0.48, 0.7]}],
        "affector": [{"name": "Scale", "control_point": [[0, 0.6], [1, 2.2]]},
                     {"name": "Color", "control_point": [[0, [1, 1, 1, 1]], [0.6, [1, 1, 1, 0.6]], [1, [1, 1, 1, 0]]]}],
    }
    sparks = {
        "particle": "billboard", "max_particles": 64, "billboard_type": "axial_self",
        "material": {"diffuse": "Textures/spark.tga", "scene_blend": "addative"},
        "default_particle": [0.05, 0.2],
        "emitter": [{"type": "point", "emission_mode": "burst", "duration": 0.04, "emission_rate": 600,
                     "time_to_live": [0.45, 0.2], "velocity": [5, 2], "angle": 120, "direction_type": "constant",
                     "direction": [0, 0, 1], "force_vector": [0, 0, -9.8], "color": [1, 0.8, 0.4, 1],
                     "collision": "bounce", "bounce": [0.4, 0.1], "lifetime_loss": 0.3}],
        "affector": [{"name": "Color", "control_point": [[0, [1, 1, 1, 1]], [1, [1, 0.3, 0.1, 0]]]}],
    }
    smoke = {
        "particle": "billboard", "max_particles": 256, "billboard_type": "world",
        "material": {"diffuse": "Textures/smoke.tga", "scene_blend": "alpha_blend"},
        "default_particle": [0.6, 0.6],
        "emitter": [{"params": 0, "type": "circle", "radius": 0.15, "emission_mode": "loop", "emission_rate": 60,
                     "time_to_live": [1.4, 0.4], "velocity": [6, 1.5], "angle": 12, "direction_type": "constant",
                     "direction": [0, 0, -1], "friction": 1.2, "wind": [0.6, 0.2], "rotation": [0, 180],
                     "rotation_speed": [0, 30], "color": [0.75, 0.75, 0.78, 0.55]}],
        "affector": [{"name": "Scale", "control_point": [[0, 0.5], [1, 3.0]]},
                     {"name": "Color", "control_point": [[0, [1, 1, 1, 1]], [1, [1, 1, 1, 0]]]}],
    }
    puff = dict(smoke, emitter=[dict(smoke["emitter"][0], emission_mode="burst", duration=0.1, emission_rate=120,
                                     velocity=[1.5, 0.5], direction=[0, 0, 1])], max_particles=32)
    preview = dict(sparks, emitter=[dict(sparks["emitter"][0], emission_mode="loop", emission_rate=40)],
                   max_particles=64)
    # Debris bodies in the broken block's colour ("Color", params bit 2), thrown back at the hitter.
    chips = {
        "particle": "debris", "max_particles": 8, "mesh_size": [1, 1, 1],
        "material": {"renderable": "$GAME_DATA/Particles/Meshes/chip.rend", "mass": 2},
        "emitter": [{"params": 2, "color_fraction": 1, "type": "box", "box": [0.15, 0.15, 0.15],
                     "emission_mode": "burst", "duration": 0.02, "emission_rate": 250,
                     "time_to_live": [6, 1], "velocity": [3, 1], "angle": [70, 50], "direction_type": "constant",
                     "direction": [0, 0, -1], "rotation_speed": [0, 400]}],
    }
    # The weld tool's sparks at each corner of a welded face: a short bright spray all around.
    welding = dict(sparks, emitter=[dict(sparks["emitter"][0], duration=0.06, emission_rate=250, velocity=[2.5, 1],
                                         angle=180, color=[1, 0.9, 0.6, 1])], max_particles=24)
    # The paint tool's puff over a painted cell, tinted by the paint ("Color"): a soft cloud that
    # swells and fades within a second.
    paint = dict(dust, max_particles=12, emitter=[dict(dust["emitter"][0], params=2, color_fraction=1,
                                                       sphere_radius=0.08, emission_rate=160, velocity=[0.5, 0.2],
                                                       time_to_live=[0.7, 0.2], color=[1, 1, 1, 0.8])])
    # The menu scene's campfire: flames rising from a small round bed, fading from yellow to red
    # as they shrink, and a few embers that fly higher and go out.
    flames = {
        "particle": "billboard", "max_particles": 96, "billboard_type": "world",
        "material": {"diffuse": "Textures/glow.tga", "scene_blend": "addative"},
        "default_particle": [0.32, 0.32],
        "emitter": [{"type": "sphere", "sphere_radius": 0.12, "emission_mode": "loop", "emission_rate": 80,
                     "time_to_live": [0.65, 0.2], "velocity": [0.9, 0.3], "angle": 12, "direction_type": "constant",
                     "direction": [0, 0, 1], "friction": 0.6, "rotation": [0, 180], "rotation_speed": [0, 60],
                     "color": [1, 0.62, 0.18, 1]}],
        "affector": [{"name": "Scale", "control_point": [[0, 1.0], [1, 0.35]]},
                     {"name": "Color", "control_point": [[0, [1, 1, 1, 1]], [0.7, [1, 0.5, 0.3, 0.8]], [1, [1, 0.2, 0.1, 0]]]}],
    }
    embers = dict(sparks, max_particles=24, default_particle=[0.03, 0.06],
                  emitter=[dict(sparks["emitter"][0], emission_mode="loop", duration=0, emission_rate=10,
                                time_to_live=[1.0, 0.3], velocity=[1.4, 0.4], angle=25, force_vector=[0, 0, -0.4],
                                collision="none", color=[1, 0.7, 0.3, 1])])
    systems = {
        "collision_dust": system([dust]),
        "collision_sparks": system([sparks]),
        "thruster_smoke": system([smoke]),
        "exhaust_puff": system([puff]),
        "preview": system([preview]),
        "block_chips": system([chips]),
        "construct_welding": system([welding]),
        "paint_smoke": system([paint]),
        "menu_campfire": system([flames, embers]),
    }
    for name, value in systems.items():
        write_json("Particles/%s.json" % name, value)
    write_json("Particles/particles.json", {"particleSystemList": ["%s.json" % n for n in systems]})
    gui_particles()


def gui_particles():
    """The particle systems of the effects played over the interface (the 2D scene, 9 units to the
    screen's height at the layout height): soft warm glows that swell and fade at a widget."""
    def glow(size, life, colour, rate=1, mode="burst", duration=0.02, grow=(0.6, 1.4)):
        return {
            "particle": "billboard", "max_particles": 16, "billboard_type": "world",
            "material": {"diffuse": "Textures/glow.tga", "scene_blend": "addative"},
            "default_particle": [size, size],
            "emitter": [{"type": "point", "emission_mode": mode, "duration": duration, "emission_rate": rate,
                         "time_to_live": [life, 0], "velocity": [0, 0], "direction_type": "constant",
                         "direction": [0, 0, 1], "color": colour}],
            "affector": [{"name": "Scale", "control_point": [[0, grow[0]], [1, grow[1]]]},
                         {"name": "Color", "control_point": [[0, [1, 1, 1, 0]], [0.25, [1, 1, 1, 1]],
                                                             [1, [1, 1, 1, 0]]]}],
        }
    systems = {
        # The logbook key's notice: one pulse a second while new entries wait.
        "gui_logbook_flash": system([glow(1.0, 0.9, [1, 0.78, 0.3, 0.45], rate=60, duration=0.02)]),
        # An unread logbook row: a wider, paler pulse over the photograph.
        "gui_photograph_flash": system([glow(1.3, 1.1, [1, 0.9, 0.6, 0.6], rate=60, duration=0.02)]),
        # The waypoint button while it can be pressed: a steady slow glow.
        "gui_waypoint_loop": system([glow(0.9, 1.4, [0.5, 0.85, 1, 0.5], rate=2, mode="loop", duration=0,
                                          grow=(0.8, 1.2))]),
        # The waypoint set: one bright burst.
        "gui_waypoint_flash": system([glow(1.4, 0.6, [0.7, 0.95, 1, 1], rate=120, duration=0.02, grow=(0.4, 2.0))]),
        # A finished crafting slot: a green-gold glow that breathes over the slot until it is collected.
        "gui_crafting_done": system([glow(1.8, 1.2, [0.75, 1, 0.35, 0.8], rate=2, mode="loop", duration=0,
                                          grow=(0.7, 1.25))]),
        # Collect pressed on a slot: one quick bright burst.
        "gui_collect_flash": system([glow(1.5, 0.5, [0.85, 1, 0.5, 1], rate=120, duration=0.02, grow=(0.5, 2.2))]),
        # An upgrade bought: a wide warm burst at the button, a smaller one over the station's picture.
        "gui_upgrade_flash": system([glow(1.8, 0.8, [1, 0.85, 0.35, 1], rate=120, duration=0.02, grow=(0.4, 2.6))]),
        "gui_upgrade_icon_flash": system([glow(1.4, 0.9, [1, 0.95, 0.6, 0.8], rate=120, duration=0.02,
                                               grow=(0.6, 1.8))]),
    }
    for name, value in systems.items():
        write_json("Particles/%s.json" % name, value)
    write_json("Particles/particles_2d.json", {"particleSystemList": ["%s.json" % n for n in systems]})


def audio_part(event, parameters=(), **extra):
    part = {"type": "audio", "name": event}
    if parameters:
        part["parameters"] = list(parameters)
    part.update(extra)
    return part


def particle_part(name, **extra):
    part = {"type": "particle", "name": name}
    part.update(extra)
    return part


HIT = {"Size": 0.05, "Velocity_max_50": 0, "Material": 0, "Phys_energy": 0}


def effects():
    impact = {
        "parameterList": HIT,
        "maxInstances": 64,
        "effectList": [
            audio_part("event:/sfx/collision/impact", HIT.keys()),
            # Dust from a firm knock, sparks from a hard one.
            {"type": "particle", "name": "",
             "parameters": {"Velocity_max_50": [{"condition": "greater", "value": 3, "name": "collision_dust"}]}},
            {"type": "particle", "name": "",
             "parameters": {"Velocity_max_50": [{"condition": "greater", "value": 9, "name": "collision_sparks"}]}},
        ],
    }
    sustained = lambda event: {"parameterList": dict(HIT, Intensity=0), "maxInstances": 32,
                               "effectList": [audio_part(event, list(HIT.keys()) + ["Intensity"])]}
    engine = {"parameterList": {"rpm": 0, "load": 0.5}, "maxInstances": 128,
              "effectList": [audio_part("event:/sfx/parts/engine_gas", ["rpm", "load"])]}
    thruster = {"parameterList": {"power": 0, "velocity": 0, "intensity": 0, "radius": 0}, "maxInstances": 128,
                "effectList": [audio_part("event:/sfx/parts/thruster", ["power", "velocity"]),
                               particle_part("thruster_smoke", offset=[0, 0, -0.2])]}
    ground = {"parameterList": {"power": 0, "ground_distance": 1}, "maxInstances": 128,
              "effectList": [{"type": "particle", "name": "",
                              "parameters": {"ground_distance": [
                                  {"condition": "less", "value": 0.6, "name": "",
                                   "parameters": {"power": [{"condition": "greater", "value": 0.1,
                                                             "name": "collision_dust"}]}}]}}]}
    machine = {"parameterList": {"velocity": 0, "load": 0.5, "height": 0, "stretch": 0}, "maxInstances": 128,
               "effectList": [audio_part("event:/sfx/machine/piston", ["velocity", "load", "height", "stretch"])]}
    game = {
        "Collision - Impact": impact,
        "Collision - RollingA": sustained("event:/sfx/collision/rolling"),
        "Collision - RollingB": sustained("event:/sfx/collision/rolling"),
        "Collision - SlidingA": sustained("event:/sfx/collision/sliding"),
        "Collision - SlidingB": sustained("event:/sfx/collision/sliding"),
        "Thruster - Ground effect": ground,
        "PistonExhaust": {"maxInstances": 64, "effectList": [particle_part("exhaust_puff", duration=0.3)]},
        "Piston - Default": machine,
        "Suspension - Level 1": machine,
        "Controller - Default": machine,
        "BearingDrill - Use": {"maxInstances": 16, "effectList": [audio_part("event:/sfx/build/place_joint")]},
        "Part - Upgrade": {"maxInstances": 16, "effectList": [audio_part("event:/sfx/build/place"),
                                                             particle_part("collision_sparks", duration=0.5)]},
        "Sledgehammer - Hit": dict(impact, maxInstances=16),
        "Sledgehammer - Destroy": {"maxInstances": 16, "effectList": [audio_part("event:/sfx/build/remove"),
                                                                     particle_part("collision_dust", duration=1),
                                                                     particle_part("block_chips", duration=1)]},
        "Projectile - Hit": dict(impact, maxInstances=32),
        "Projectile - Destroy": {"maxInstances": 32, "effectList": [particle_part("collision_dust", duration=1)]},
        "Explosion - Debris": {"maxInstances": 64, "effectList": [particle_part("collision_sparks", duration=1),
                                                                  particle_part("collision_dust", duration=1)]},
        "Destruction - Explosion debris": {"maxInstances": 64, "effectList": [particle_part("collision_dust", duration=1)]},
        "OutdoorAmbience": {"maxInstances": 1, "effectList": [audio_part("event:/amb/2D/amb_2D_field_day_night")]},
        "ChallengeAmbience": {"maxInstances": 1, "effectList": [audio_part("event:/amb/2D/amb_2D_field_day_night")]},
        # The muffled hush the local player hears while its camera is under water; two, so that
        # a dive straight back in is heard while the last one fades out.
        "UnderwaterAmbiance": {"maxInstances": 2, "effectList": [audio_part("event:/amb/2D/amb_2D_underwater")]},
        "preview": {"maxInstances": 256, "effectList": [particle_part("preview")]},
        # The campfire that burns in the menu scene (Menu/menuscenes.json places it).
        "Menu - Campfire": {"maxInstances": 4, "effectList": [particle_part("menu_campfire")]},
        # A screen effect of the survival recipe board (played in the GUI's layer at a widget): a
        # click and the sparkles (a system of the survival folder) over a recipe all of whose
        # materials the player holds.
        "Gui - RecipeReady": {"maxInstances": 8, "effectList": [audio_part("event:/sfx/gui/click"),
                                                                particle_part("gui_sparkle")]},
        "Arrow": {"maxInstances": 4, "parameterList": {"marker": 0}, "effectList": []},
        # A headlight's beam along the part's +z, its range and strength scaled by the luminance
        # the light's window sets (0.1 to 1).
        "Headlight - Light": {"maxInstances": 512,
                              "parameterList": {"color": "ffffdd", "luminance": 0.5, "intensity": 4, "range": 24,
                                                "coneAngle": 40, "coneFade": 0.35},
                              "effectList": [{"type": "spotLight", "name": ""}]},
    }
    # The player character's movement: steps on the cycles' frames, swimming while it swims, and
    # the jump, landing and crouch one-shots (Character/wrencher_movement_effects.json names them).
    step = lambda: {"maxInstances": 32, "parameterList": {"surface": 0},
                    "effectList": [audio_part("event:/sfx/build/place")]}
    game.update({
        "Character - Footstep": step(),
        "Character - Footstep soft": step(),
        "Character - Jump": step(),
        "Character - Land": {"maxInstances": 16, "parameterList": {"surface": 0},
                             "effectList": [audio_part("event:/sfx/build/place"),
                                            particle_part("collision_dust", duration=0.5)]},
        "Character - Crouch start": step(),
        "Character - Crouch stop": step(),
        "Character - Swim": {"maxInstances": 16, "parameterList": {"surface": 0},
                             "effectList": [audio_part("event:/sfx/collision/sliding")]},
    })
    for level in range(1, 6):
        game["GasEngine - Level %d" % level] = engine
        game["Thruster - Level %d" % level] = thruster
        game["Piston - Level %d" % level] = machine
        game["Suspension - Level %d" % level] = machine
        game["Controller - Level %d" % level] = machine
    write_json("Effects/Database/EffectSets/game.json", dict(sorted(game.items())))
    # The effects windows play over the interface (the 2D layer): each one particle system of
    # gui_particles; the flashes end on their own, the loop runs until it is stopped.
    gui = {
        "Gui - LogbookIcon Flash": {"maxInstances": 4, "effectList": [particle_part("gui_logbook_flash", duration=1.0)]},
        "Gui - LogbookPhotograph Flash": {"maxInstances": 64,
                                          "effectList": [particle_part("gui_photograph_flash", duration=1.2)]},
        "Gui - Setwaypoint Loop": {"maxInstances": 4, "effectList": [particle_part("gui_waypoint_loop")]},
        "Gui - Setwaypoint Flash": {"maxInstances": 4, "effectList": [particle_part("gui_waypoint_flash", duration=0.8)]},
        # The crafting windows: a finished slot's glow (a chime as it starts), Collect's burst, and a
        # bought upgrade's bursts at the button and the station's picture.
        "Gui - CraftingDone": {"maxInstances": 16, "effectList": [audio_part("event:/sfx/gui/crafting_done"),
                                                                  particle_part("gui_crafting_done")]},
        "Gui - CraftingDoneCollectButton": {"maxInstances": 8,
                                            "effectList": [audio_part("event:/sfx/gui/collect"),
                                                           particle_part("gui_collect_flash", duration=0.6)]},
        "Gui - Upgrade": {"maxInstances": 4, "effectList": [audio_part("event:/sfx/gui/upgrade"),
                                                            particle_part("gui_upgrade_flash", duration=0.9)]},
        "Gui - UpgradeIcon": {"maxInstances": 4, "effectList": [particle_part("gui_upgrade_icon_flash", duration=1.0)]},
        # The dress bot's finished box, floating in its slot until it is unboxed: the finished
        # slot's breathing glow, played by the slot's skin (its "floating" state) once the slot
        # holds a box.
        "Gui - DressbotBoxReady": {"maxInstances": 4, "effectList": [particle_part("gui_crafting_done")]},
        # The dress bot's items as their widgets' skins play them once a widget is given its item (its
        # "uuid"): the unboxed garment itself, fitted into its widget over the finished slot's glow,
        # and a garment box of the row drawn itself, its shape turned to show three faces.
        "Gui - DressbotNewItem": {"maxInstances": 4,
                                  "effectList": [particle_part("gui_crafting_done"),
                                                 {"type": "customizationRenderable", "name": ""}]},
        "Gui - DressbotBoxItem": {"maxInstances": 64, "effectList": [{"type": "shapeRenderable", "name": ""}]},
        # A box opened, by its garment's tier (a rarer garment a bigger burst), and the garment
        # collected from the slot.
        "Gui - DressbotUnboxCommon": {"maxInstances": 4,
                                      "effectList": [audio_part("event:/sfx/gui/collect"),
                                                     particle_part("gui_collect_flash", duration=0.6)]},
        "Gui - DressbotUnboxRare": {"maxInstances": 4,
                                    "effectList": [audio_part("event:/sfx/gui/upgrade"),
                                                   particle_part("gui_upgrade_flash", duration=0.9)]},
        "Gui - DressbotUnboxEpic": {"maxInstances": 4,
                                    "effectList": [audio_part("event:/sfx/gui/upgrade"),
                                                   particle_part("gui_upgrade_flash", duration=0.9),
                                                   particle_part("gui_upgrade_icon_flash", duration=1.0)]},
        "Gui - DressbotCollect": {"maxInstances": 4,
                                  "effectList": [audio_part("event:/sfx/gui/collect"),
                                                 particle_part("gui_collect_flash", duration=0.6)]},
    }
    write_json("Effects/Database/EffectSets/gui.json", dict(sorted(gui.items())))
    write_json("Effects/Database/effectsets.json",
               {"effectSetList": [{"path": "$GAME_DATA/Effects/Database/EffectSets/game.json", "showInEditor": True},
                                  {"path": "$GAME_DATA/Effects/Database/EffectSets/gui.json", "showInEditor": True}]})
    # The survival and challenge folders add no effects of their own yet.
    for folder in ("Survival", "ChallengeData"):
        path = os.path.join(ROOT, "data", folder, "Effects", "Database", "effectsets.json")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            f.write(json.dumps({"effectSetList": []}, indent=2) + "\n")


def main():
    textures()
    chip_mesh()
    particles()
    effects()


if __name__ == "__main__":
    main()
