#!/usr/bin/env python3
"""Writes the default sound content under data/Data/Audio: the sounds (synthesised here: a horn and
the two tone-box voices, engine and electric hums whose pitch the "rpm" parameter drives, thruster,
rolling and sliding noise, collision thuds, placement clicks, the windows' clicks and page swishes, a
wind bed and a short music loop),
the bank that turns them into events with their parameters, the audio database that names the
game's events and volume groups, and the event settings. Everything is made here from sine waves
and seeded noise; run it again after changing it:  tools/make_audio_content.py [repository root]

The horn and tone voices are 440 Hz at pitch 0.5; their "pitch" parameter spans two octaves
(-12 to +12 semitones over 0..1), the tone box's 25 steps are semitones."""
import json
import math
import os
import random
import struct
import sys
import wave

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
AUDIO = os.path.join(ROOT, "data", "Data", "Audio")
RATE = 22050


def write_json(rel, value):
    path = os.path.join(AUDIO, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(json.dumps(value, indent=2) + "\n")


def write_wav(name, samples, rate=RATE):
    path = os.path.join(AUDIO, "Banks", "Sounds", name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    peak = max(1e-9, max(abs(s) for s in samples))
    scale = 0.9 / peak if peak > 0.9 else 1.0
    data = struct.pack("<%dh" % len(samples), *(int(round(max(-1.0, min(1.0, s * scale)) * 32767)) for s in samples))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(data)


def periodic(hz, seconds, harmonics, rate=RATE):
    """A loop of whole periods of a sum of harmonics [(number, amplitude)]."""
    periods = max(1, round(seconds * hz))
    frames = round(periods * rate / hz)
    hz = periods * rate / frames  # exact, so that the loop closes
    total = sum(a for _, a in harmonics)
    return [sum(a * math.sin(2 * math.pi * n * hz * i / rate) for n, a in harmonics) / total * 0.6
            for i in range(frames)]


def one_pole(samples, alpha):
    out, y = [], 0.0
    for s in samples:
        y += alpha * (s - y)
        out.append(y)
    return out


def looped_noise(seconds, alpha, seed, highpass=False, rate=RATE):
    """Noise through a one-pole filter, its ends crossfaded so that it loops."""
    rnd = random.Random(seed)
    n = int(seconds * rate)
    fade = n // 8
    raw = [rnd.uniform(-1.0, 1.0) for _ in range(n + fade)]
    low = one_pole(raw, alpha)
    sig = [r - l for r, l in zip(raw, low)] if highpass else low
    body = sig[:n]
    for i in range(fade):
        t = i / fade
        body[i] = body[i] * t + sig[n + i] * (1.0 - t)
    peak = max(abs(s) for s in body) or 1.0
    return [s / peak * 0.6 for s in body]


def thud(seed, hz, seconds=0.3):
    rnd = random.Random(seed)
    n = int(seconds * RATE)
    noise = one_pole([rnd.uniform(-1, 1) for _ in range(n)], 0.25)
    out = []
    for i in range(n):
        t = i / RATE
        body = math.sin(2 * math.pi * (hz * t - 20.0 * t * t)) * math.exp(-t * 14.0)
        crack = noise[i] * math.exp(-t * 60.0) * 1.5
        out.append((body + crack) * min(1.0, t * 2000.0))
    return out


def click(hz, seconds=0.05, seed=7):
    rnd = random.Random(seed)
    n = int(seconds * RATE)
    return [(math.sin(2 * math.pi * hz * i / RATE) * 0.7 + rnd.uniform(-1, 1) * 0.3) * math.exp(-i / RATE * 90.0)
            for i in range(n)]


def bell(hz, seconds, rate=RATE):
    """A sine tone with its octave, struck and dying away over its length."""
    n = int(seconds * rate)
    return [0.5 * (math.sin(2 * math.pi * hz * i / rate) + 0.3 * math.sin(4 * math.pi * hz * i / rate)) *
            math.exp(-i / rate * 6.0 / seconds) * min(1.0, i / 80.0) for i in range(n)]


def engine(hz, seconds, harmonics, firing):
    base = periodic(hz, seconds, harmonics)
    n = len(base)
    # The firing strokes: an amplitude pulse at a whole fraction of the fundamental.
    return [s * (0.75 + 0.25 * math.sin(2 * math.pi * firing * i / n)) for i, s in enumerate(base)]


def music_loop(rate=16000):
    """Eight seconds: four chords of two seconds, eighth-note arpeggios over a soft bass."""
    chords = [[60, 64, 67, 72], [57, 60, 64, 69], [53, 57, 60, 65], [55, 59, 62, 67]]
    note = 0.25
    out = [0.0] * int(8 * rate)

    def add_tone(start, length, midi, amp, shape):
        hz = 440.0 * 2 ** ((midi - 69) / 12)
        s0 = int(start * rate)
        for i in range(int(length * rate)):
            t = i / rate
            env = min(1.0, t * 80.0) * math.exp(-t * 3.0)
            ph = (hz * t) % 1.0
            v = (4 * abs(ph - 0.5) - 1) if shape == "tri" else math.sin(2 * math.pi * ph)
            if s0 + i < len(out):
                out[s0 + i] += v * amp * env
    for c, chord in enumerate(chords):
        for k in range(8):
            add_tone(c * 2 + k * note, note * 1.6, chord[k % 4] + 12 * (k // 4), 0.25, "tri")
        add_tone(c * 2, 2.0, chord[0] - 24, 0.35, "sine")
    return out


def sounds():
    write_wav("horn.wav", periodic(440.0, 0.5, [(1, 1.0), (2, 0.5), (3, 0.3), (4, 0.15)]))
    write_wav("tone_retro.wav", periodic(440.0, 0.5, [(1, 1.0), (3, 0.33), (5, 0.2), (7, 0.14)]))
    write_wav("tone_dance.wav", periodic(440.0, 0.5, [(n, 1.0 / n) for n in range(1, 9)]))
    write_wav("engine_gas.wav", engine(50.0, 1.0, [(n, 1.0 / n) for n in range(1, 11)], 25))
    write_wav("engine_electric.wav", periodic(200.0, 1.0, [(1, 1.0), (2, 0.3), (3, 0.1)]))
    write_wav("thruster.wav", looped_noise(2.0, 0.08, 11))
    write_wav("rolling.wav", looped_noise(1.0, 0.03, 12))
    write_wav("sliding.wav", looped_noise(1.0, 0.3, 13, highpass=True))
    write_wav("thud_a.wav", thud(21, 85.0))
    write_wav("thud_b.wav", thud(22, 70.0))
    write_wav("thud_c.wav", thud(23, 100.0))
    write_wav("click.wav", click(2200.0))
    write_wav("click_low.wav", click(900.0, 0.07, 8))
    # The paint tool's spray: bright noise rising fast and dying over 0.35 s.
    spray = looped_noise(0.35, 0.3, 21, highpass=True)
    write_wav("spray.wav", [x * min(1.0, i / 400.0) * math.exp(-i / RATE * 7.0) for i, x in enumerate(spray)])
    # A swing's whoosh: filtered noise swelling and fading over 0.3 s.
    whoosh = looped_noise(0.3, 0.12, 15)
    write_wav("swing.wav", [x * math.sin(math.pi * i / len(whoosh)) ** 2 for i, x in enumerate(whoosh)])
    write_wav("brake.wav", [s * math.exp(-i / RATE * 6.0) for i, s in enumerate(looped_noise(0.4, 0.2, 14))])
    write_wav("wind.wav", [s * (0.7 + 0.3 * math.sin(2 * math.pi * i / (4 * 16000)))
                           for i, s in enumerate(looped_noise(4.0, 0.02, 15, rate=16000))], 16000)
    write_wav("music_loop.wav", music_loop(), 16000)
    # A page turned or an item let go: a short paper swish, soft noise swelling and fading over 0.18 s.
    swish = looped_noise(0.18, 0.25, 17, highpass=True)
    write_wav("swish.wav", [x * math.sin(math.pi * i / len(swish)) ** 3 for i, x in enumerate(swish)])
    # A window opening: two clicks a fifth apart, the higher one last (played lower for closing).
    write_wav("open.wav", click(1200.0, 0.06, 9) + [0.0] * int(0.02 * RATE) + click(1800.0, 0.06, 10))
    # The crafting windows: a finished slot's two-note chime, Collect's bright tick and a bought
    # upgrade's rising three-note flourish, each tone a sine with a quick decay.
    write_wav("chime.wav", bell(880.0, 0.35) + bell(1318.5, 0.5))
    write_wav("collect.wav", bell(1760.0, 0.12))
    write_wav("upgrade.wav", bell(659.3, 0.16) + bell(880.0, 0.16) + bell(1318.5, 0.45))
    # The air past a moving character: low-passed noise with a slow gusting swell, looped.
    write_wav("character_wind.wav", [s * (0.75 + 0.25 * math.sin(2 * math.pi * i / (2 * 16000)))
                           for i, s in enumerate(looped_noise(2.0, 0.04, 18, rate=16000))], 16000)
    # Under water: deep noise, heavily low-passed, with a slow swell.
    write_wav("underwater.wav", [s * (0.8 + 0.2 * math.sin(2 * math.pi * i / (3 * 16000)))
                                 for i, s in enumerate(looped_noise(3.0, 0.006, 16, rate=16000))], 16000)


def param(name, lo, hi, default):
    return {"name": name, "min": lo, "max": hi, "default": default}


def mod(parameter, target, curve, unit="factor"):
    return {"parameter": parameter, "target": target, "unit": unit, "curve": curve}


def bank():
    pitch = [param("pitch", 0, 1, 0.5)]
    pitch_mod = [mod("pitch", "pitch", [[0, -12], [1, 12]], "semitones")]
    hit = [param("Velocity_max_50", 0, 50, 0), param("Size", 0, 100, 0.05), param("Material", 0, 1000, 0),
           param("Phys_energy", 0, 1e6, 0)]
    # Louder the harder: silent at rest, full at 30 m/s; bigger objects sound lower.
    hit_mods = [mod("Velocity_max_50", "volume", [[0, 0], [1, 0.04], [30, 1]]),
                mod("Size", "pitch", [[0, 1.5], [0.05, 1.0], [1, 0.7], [10, 0.5]])]
    thuds = ["Sounds/thud_a.wav", "Sounds/thud_b.wav", "Sounds/thud_c.wav"]
    events = [
        {"path": "event:/sfx/parts/horn", "sounds": ["Sounds/horn.wav"], "sustain": True, "min_distance": 3,
         "max_distance": 150, "volume": 0.8, "fade_out_ms": 20, "parameters": pitch, "modulators": pitch_mod},
        {"path": "event:/sfx/parts/tone_retro", "sounds": ["Sounds/tone_retro.wav"], "sustain": True,
         "min_distance": 3, "max_distance": 150, "volume": 0.7, "fade_out_ms": 20, "parameters": pitch,
         "modulators": pitch_mod},
        {"path": "event:/sfx/parts/tone_dance", "sounds": ["Sounds/tone_dance.wav"], "sustain": True,
         "min_distance": 3, "max_distance": 150, "volume": 0.7, "fade_out_ms": 20, "parameters": pitch,
         "modulators": pitch_mod},
        {"path": "event:/sfx/parts/engine_gas", "sounds": ["Sounds/engine_gas.wav"], "loop": True,
         "min_distance": 3, "max_distance": 120, "fade_out_ms": 200,
         "parameters": [param("rpm", 0, 1, 0), param("load", 0, 1, 0.5)],
         "modulators": [mod("rpm", "pitch", [[0, 0.6], [1, 2.4]]), mod("load", "volume", [[0, 0.6], [1, 1.0]])]},
        {"path": "event:/sfx/parts/engine_electric", "sounds": ["Sounds/engine_electric.wav"], "loop": True,
         "min_distance": 2, "max_distance": 80, "volume": 0.6, "fade_out_ms": 200,
         "parameters": [param("rpm", 0, 1, 0), param("load", 0, 1, 0.5), param("velocity", -100, 100, 0)],
         "modulators": [mod("rpm", "pitch", [[0, 0.5], [1, 2.0]]), mod("load", "volume", [[0, 0.5], [1, 1.0]])]},
        {"path": "event:/sfx/parts/thruster", "sounds": ["Sounds/thruster.wav"], "loop": True,
         "min_distance": 3, "max_distance": 150, "fade_out_ms": 250,
         "parameters": [param("power", 0, 1, 0), param("velocity", 0, 1000, 0)],
         "modulators": [mod("power", "volume", [[0, 0], [0.05, 0.3], [1, 1]]),
                        mod("power", "pitch", [[0, 0.8], [1, 1.3]])]},
        {"path": "event:/sfx/parts/brake", "sounds": ["Sounds/brake.wav"], "min_distance": 2, "max_distance": 60},
        {"path": "event:/sfx/machine/lift", "sounds": ["Sounds/engine_electric.wav"], "loop": True,
         "min_distance": 2, "max_distance": 60, "volume": 0.5, "pitch": 0.7, "fade_out_ms": 150,
         "parameters": [param("height", 0, 100, 0), param("stretch", 0, 1, 0)],
         "modulators": [mod("stretch", "pitch", [[0, 0.85], [1, 1.1]])]},
        {"path": "event:/sfx/machine/piston", "sounds": ["Sounds/engine_electric.wav"], "loop": True,
         "min_distance": 2, "max_distance": 50, "volume": 0.4, "pitch": 0.9, "fade_out_ms": 150,
         "parameters": [param("velocity", 0, 100, 0), param("height", 0, 1000, 0), param("stretch", 0, 1, 0),
                        param("load", 0, 1, 0.5)],
         "modulators": [mod("velocity", "volume", [[0, 0], [0.05, 0.5], [1, 1]]),
                        mod("velocity", "pitch", [[0, 0.8], [1, 1.4]])]},
        # Silent while the character stands or walks, rising through running and falling; faster air
        # sounds brighter.
        {"path": "event:/sfx/character/wind", "sounds": ["Sounds/character_wind.wav"], "loop": True, "3d": True,
         "bus": "bus:/ambience", "min_distance": 1, "max_distance": 30, "fade_out_ms": 300,
         "parameters": [param("velocity", 0, 200, 0)],
         "modulators": [mod("velocity", "volume", [[0, 0], [6, 0], [15, 0.35], [40, 1]]),
                        mod("velocity", "pitch", [[0, 0.8], [40, 1.3]])]},
        {"path": "event:/sfx/collision/impact", "sounds": thuds, "min_distance": 2, "max_distance": 100,
         "parameters": hit, "modulators": hit_mods},
        {"path": "event:/sfx/collision/vehicle", "sounds": thuds, "min_distance": 4, "max_distance": 150,
         "pitch": 0.6, "parameters": [param("Velocity_max_50", 0, 50, 0), param("parts", 0, 10000, 1),
                                      param("size", 0, 100000, 1)],
         "modulators": [mod("Velocity_max_50", "volume", [[0, 0], [1, 0.04], [30, 1]])]},
        {"path": "event:/sfx/collision/rolling", "sounds": ["Sounds/rolling.wav"], "loop": True,
         "min_distance": 2, "max_distance": 60, "fade_out_ms": 200,
         "parameters": hit + [param("Intensity", 0, 100, 0)],
         "modulators": [mod("Velocity_max_50", "volume", [[0, 0], [0.5, 0.1], [20, 0.8]]),
                        mod("Velocity_max_50", "pitch", [[0, 0.7], [20, 1.4]])]},
        {"path": "event:/sfx/collision/sliding", "sounds": ["Sounds/sliding.wav"], "loop": True,
         "min_distance": 2, "max_distance": 60, "fade_out_ms": 200,
         "parameters": hit + [param("Intensity", 0, 100, 0)],
         "modulators": [mod("Velocity_max_50", "volume", [[0, 0], [2, 0.1], [20, 0.7]]),
                        mod("Velocity_max_50", "pitch", [[0, 0.8], [20, 1.3]])]},
        {"path": "event:/sfx/build/place", "sounds": ["Sounds/click.wav"], "min_distance": 2, "max_distance": 60},
        {"path": "event:/sfx/build/place_joint", "sounds": ["Sounds/click_low.wav"], "min_distance": 2,
         "max_distance": 60},
        {"path": "event:/sfx/build/remove", "sounds": ["Sounds/click_low.wav"], "pitch": 0.7, "min_distance": 2,
         "max_distance": 60},
        {"path": "event:/sfx/build/resize", "sounds": ["Sounds/click.wav"], "volume": 0.4, "min_distance": 2,
         "max_distance": 40, "parameters": [param("size", 0, 100, 0)],
         "modulators": [mod("size", "pitch", [[0, 1.0], [1, 1.6]])]},
        {"path": "event:/sfx/gui/click", "sounds": ["Sounds/click.wav"], "3d": False, "bus": "bus:/gui",
         "volume": 0.5},
        # The windows' own sounds: opening and closing, a page turned, an item picked up and let go,
        # the pointer over a slot, and the blueprint window's saves.
        {"path": "event:/sfx/gui/open", "sounds": ["Sounds/open.wav"], "3d": False, "bus": "bus:/gui", "volume": 0.5},
        {"path": "event:/sfx/gui/close", "sounds": ["Sounds/open.wav"], "3d": False, "bus": "bus:/gui", "volume": 0.5,
         "pitch": 0.75},
        {"path": "event:/sfx/gui/page", "sounds": ["Sounds/swish.wav"], "3d": False, "bus": "bus:/gui", "volume": 0.6},
        {"path": "event:/sfx/gui/drag", "sounds": ["Sounds/click.wav"], "3d": False, "bus": "bus:/gui", "volume": 0.4,
         "pitch": 1.3},
        {"path": "event:/sfx/gui/release", "sounds": ["Sounds/swish.wav"], "3d": False, "bus": "bus:/gui",
         "volume": 0.4, "pitch": 0.8},
        {"path": "event:/sfx/gui/highlight", "sounds": ["Sounds/click.wav"], "3d": False, "bus": "bus:/gui",
         "volume": 0.2, "pitch": 1.8},
        {"path": "event:/sfx/gui/save", "sounds": ["Sounds/open.wav"], "3d": False, "bus": "bus:/gui", "volume": 0.5,
         "pitch": 1.2},
        {"path": "event:/sfx/gui/delete", "sounds": ["Sounds/click_low.wav"], "3d": False, "bus": "bus:/gui",
         "volume": 0.6},
        {"path": "event:/sfx/gui/crafting_done", "sounds": ["Sounds/chime.wav"], "3d": False, "bus": "bus:/gui",
         "volume": 0.5},
        {"path": "event:/sfx/gui/collect", "sounds": ["Sounds/collect.wav"], "3d": False, "bus": "bus:/gui",
         "volume": 0.5},
        {"path": "event:/sfx/gui/upgrade", "sounds": ["Sounds/upgrade.wav"], "3d": False, "bus": "bus:/gui",
         "volume": 0.6},
        {"path": "event:/amb/2D/amb_2D_field_day_night", "sounds": ["Sounds/wind.wav"], "loop": True, "3d": False,
         "bus": "bus:/ambience", "volume": 0.5, "fade_out_ms": 1000},
        {"path": "event:/amb/2D/amb_2D_underwater", "sounds": ["Sounds/underwater.wav"], "loop": True, "3d": False,
         "bus": "bus:/ambience", "volume": 0.6, "fade_out_ms": 400},
        {"path": "event:/music/menu", "sounds": ["Sounds/music_loop.wav"], "loop": True, "3d": False,
         "bus": "bus:/music", "volume": 0.6, "fade_out_ms": 1500},
        {"path": "event:/music/creative", "sounds": ["Sounds/music_loop.wav"], "loop": True, "3d": False,
         "bus": "bus:/music", "volume": 0.5, "pitch": 0.891, "fade_out_ms": 1500},
        {"path": "event:/music/radio", "sounds": ["Sounds/music_loop.wav"], "loop": True, "min_distance": 2,
         "max_distance": 40, "bus": "bus:/music", "volume": 0.8, "fade_out_ms": 300},
        # The weld tool: a hiss while a case runs (its "weld=1" set to 1 just before it stops), a click
        # at a weld, the sparks' crackle, the error's low click, and the pick-up and put-down.
        {"path": "event:/sfx/tool/weld_case1", "sounds": ["Sounds/sliding.wav"], "loop": True, "min_distance": 2,
         "max_distance": 40, "volume": 0.3, "pitch": 1.6, "fade_out_ms": 100, "parameters": [param("weld=1", 0, 1, 0)],
         "modulators": [mod("weld=1", "pitch", [[0, 1.0], [1, 1.3]])]},
        {"path": "event:/sfx/tool/weld_case2", "sounds": ["Sounds/sliding.wav"], "loop": True, "min_distance": 2,
         "max_distance": 40, "volume": 0.3, "pitch": 1.8, "fade_out_ms": 100, "parameters": [param("weld=1", 0, 1, 0)],
         "modulators": [mod("weld=1", "pitch", [[0, 1.0], [1, 1.3]])]},
        {"path": "event:/sfx/tool/weld", "sounds": ["Sounds/click_low.wav"], "pitch": 1.3, "min_distance": 2,
         "max_distance": 60},
        {"path": "event:/sfx/tool/weld_sparks", "sounds": ["Sounds/sliding.wav"], "pitch": 2.2, "volume": 0.5,
         "min_distance": 2, "max_distance": 60},
        {"path": "event:/sfx/tool/weld_error", "sounds": ["Sounds/click_low.wav"], "pitch": 0.5, "3d": False,
         "bus": "bus:/gui", "volume": 0.6},
        # The paint tool's spray over what it painted, lower for an erase.
        {"path": "event:/sfx/tool/paint", "sounds": ["Sounds/spray.wav"], "volume": 0.6, "min_distance": 2,
         "max_distance": 40},
        {"path": "event:/sfx/tool/erase", "sounds": ["Sounds/spray.wav"], "pitch": 0.7, "volume": 0.6,
         "min_distance": 2, "max_distance": 40},
        {"path": "event:/sfx/tool/equip", "sounds": ["Sounds/click.wav"], "pitch": 0.8, "volume": 0.5,
         "min_distance": 2, "max_distance": 30},
        # The sledgehammer's swing, heard by its own player without a place.
        {"path": "event:/sfx/tool/swing", "sounds": ["Sounds/swing.wav"], "3d": False, "volume": 0.6},
        # The connect tool: a low hum while a point is selected and a slower one once it is held long,
        # a click as a point is taken and another as it is let go over its partner, a turn's tick.
        {"path": "event:/sfx/tool/connect_loop", "sounds": ["Sounds/sliding.wav"], "loop": True, "min_distance": 2,
         "max_distance": 30, "volume": 0.15, "pitch": 0.6, "fade_out_ms": 150},
        {"path": "event:/sfx/tool/connect_idle", "sounds": ["Sounds/sliding.wav"], "loop": True, "min_distance": 2,
         "max_distance": 30, "volume": 0.1, "pitch": 0.4, "fade_out_ms": 400},
        {"path": "event:/sfx/tool/connect_select", "sounds": ["Sounds/click.wav"], "pitch": 1.4, "volume": 0.6,
         "min_distance": 2, "max_distance": 40},
        {"path": "event:/sfx/tool/connect_release", "sounds": ["Sounds/click_low.wav"], "pitch": 1.2, "volume": 0.6,
         "min_distance": 2, "max_distance": 40},
        # The surroundings' reverb has no sound of its own.
        {"path": "event:/snapshot/reverb_field", "3d": False},
        {"path": "event:/snapshot/reverb_challenge", "3d": False},
    ]
    for e in events:
        e.setdefault("bus", "bus:/effects")
    return {"buses": [{"path": "bus:/effects"}, {"path": "bus:/music"}, {"path": "bus:/ambience"},
                      {"path": "bus:/gui"}],
            "events": events}


GAME_EVENTS = {
    "Horn": "event:/sfx/parts/horn",
    "Retro": "event:/sfx/parts/tone_retro",
    "Dance": "event:/sfx/parts/tone_dance",
    "Radio": "event:/music/radio",
    "Brake": "event:/sfx/parts/brake",
    # Sitting down in a seat and getting up: the short handling sound of the tools.
    "Seat enter": "event:/sfx/tool/equip",
    "Seat exit": "event:/sfx/tool/equip",
    "Lift usage": "event:/sfx/machine/lift",
    "Lift placed": "event:/sfx/build/place",
    "Blueprint - Build": "event:/sfx/build/place",
    "Construction - Block placed": "event:/sfx/build/place",
    "Construction - Block attached to joint": "event:/sfx/build/place_joint",
    "Construction - Resize": "event:/sfx/build/resize",
    "Destruction - Block destroyed": "event:/sfx/build/remove",
    "Destruction - Resize": "event:/sfx/build/resize",
    "GUI Shape rotate": "event:/sfx/gui/click",
    "GUI Backpack opened": "event:/sfx/gui/open",
    "GUI Backpack closed": "event:/sfx/gui/close",
    "GUI Inventory highlight": "event:/sfx/gui/highlight",
    "GUI Item drag": "event:/sfx/gui/drag",
    "GUI Item released": "event:/sfx/gui/release",
    "Blueprint - Save": "event:/sfx/gui/save",
    "Blueprint - Share": "event:/sfx/gui/save",
    "Blueprint - Delete": "event:/sfx/gui/delete",
    # A new icon taken of a blueprint's preview: the short click of the interface.
    "Blueprint - Camera": "event:/sfx/gui/click",
    "Handbook - Open": "event:/sfx/gui/open",
    "Handbook - Close": "event:/sfx/gui/close",
    "Handbook - Turn page": "event:/sfx/gui/page",
    "Handbook - Highlight": "event:/sfx/gui/highlight",
    "Handbook - Equip": "event:/sfx/tool/equip",
    "Handbook - Unequip": "event:/sfx/tool/equip",
    "SequenceController change rotation": "event:/sfx/gui/click",
    "PaintTool - Equip": "event:/sfx/tool/equip",
    "PaintTool - Unequip": "event:/sfx/tool/equip",
    "PaintTool - Paint": "event:/sfx/tool/paint",
    "PaintTool - Erase": "event:/sfx/tool/erase",
    "PaintTool - Reload": "event:/sfx/gui/click",
    "PaintTool - Open": "event:/sfx/gui/click",
    "PaintTool - ColorPick": "event:/sfx/gui/click",
    "PaintTool - Close": "event:/sfx/gui/click",
    "WeldTool - Case 1": "event:/sfx/tool/weld_case1",
    "WeldTool - Case 2": "event:/sfx/tool/weld_case2",
    "WeldTool - Weld": "event:/sfx/tool/weld",
    "WeldTool - Sparks": "event:/sfx/tool/weld_sparks",
    "WeldTool - Error": "event:/sfx/tool/weld_error",
    "WeldTool - Equip": "event:/sfx/tool/equip",
    "WeldTool - Unequip": "event:/sfx/tool/equip",
    "Sledgehammer - Equip": "event:/sfx/tool/equip",
    "Sledgehammer - Unequip": "event:/sfx/tool/equip",
    "Sledgehammer - Swing": "event:/sfx/tool/swing",
    "ConnectTool - Equip": "event:/sfx/tool/equip",
    "ConnectTool - Unequip": "event:/sfx/tool/equip",
    "ConnectTool - Selected": "event:/sfx/tool/connect_select",
    "ConnectTool - Released": "event:/sfx/tool/connect_release",
    "ConnectTool - Rotate": "event:/sfx/gui/click",
    "ConnectTool": "event:/sfx/tool/connect_loop",
    "ConnectTool - Idle": "event:/sfx/tool/connect_idle",
    "Character wind": "event:/sfx/character/wind",
    "Collision - Single": "event:/sfx/collision/impact",
    "Collision - Vehicle": "event:/sfx/collision/vehicle",
    "Reverb - Field": "event:/snapshot/reverb_field",
    "Reverb - Challenge": "event:/snapshot/reverb_challenge",
}


def database():
    return {
        "systemsettings": {"virtual_voices": 128, "doppler_scale": 1.0, "distance_factor": 1.0, "rolloff_scale": 1.0},
        "banks": [{"file": "Master.bank"}],
        "events": [{"audio event": path, "game event": name} for name, path in GAME_EVENTS.items()],
        "audiogroups": [
            {"name": "Effect", "localization_tag": "#{MENU_OPTIONS_AUDIO_EFFECT}", "bus": "bus:/effects"},
            {"name": "Music", "localization_tag": "#{MENU_OPTIONS_AUDIO_MUSIC}", "bus": "bus:/music"},
            {"name": "Ambient", "localization_tag": "#{MENU_OPTIONS_AUDIO_AMBIENT}", "bus": "bus:/ambience"},
            {"name": "GUI", "localization_tag": "#{MENU_OPTIONS_AUDIO_GUI}", "bus": "bus:/gui"},
        ],
    }


def main():
    sounds()
    write_json("Banks/Master.bank", bank())
    write_json("Database/audio_database.json", database())
    write_json("Database/event_settings.json", {"event:/music/creative": {"synchronized": True},
                                                "event:/music/menu": {"synchronized": False}})


if __name__ == "__main__":
    main()
