#!/usr/bin/env python3
"""Writes the lighting content under data/Survival/Lighting/Textures: the colour ramps the frame
samples by the time of day (sun, sky, fog, reflections, light shafts), the indoor and preview light
colours and the two noise textures. Everything is generated here; run it again after changing it:
tools/make_lighting_content.py [repository root]"""
import os
import random
import struct
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
FOLDER = os.path.join(ROOT, "data", "Survival", "Lighting", "Textures")


def tga(width, height, pixel, channels=4):
    """Uncompressed TGA, bottom row first; pixel(x, y) -> (r, g, b, a). One channel gives grey."""
    if channels == 1:
        header = struct.pack("<BBBHHBHHHHBB", 0, 0, 3, 0, 0, 0, 0, 0, width, height, 8, 0)
    else:
        header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 8)
    body = bytearray()
    for y in range(height):
        for x in range(width):
            r, g, b, a = pixel(x, y)
            body += bytes((r,)) if channels == 1 else bytes((b, g, r, a))
    return header + bytes(body)


def write(name, data):
    os.makedirs(FOLDER, exist_ok=True)
    with open(os.path.join(FOLDER, name), "wb") as f:
        f.write(data)


def lerp(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def ramp(keys):
    """A colour by time of day (0..1) from (time, (r, g, b, a)) keys in 0..255."""
    def colour(t):
        for (t0, c0), (t1, c1) in zip(keys, keys[1:]):
            if t0 <= t <= t1:
                return lerp(c0, c1, (t - t0) / (t1 - t0) if t1 > t0 else 0.0)
        return keys[-1][1]
    return colour


def ramp_image(colour, width=256, height=4):
    def pixel(x, y):
        return tuple(max(0, min(255, int(round(c)))) for c in colour(x / (width - 1)))
    return tga(width, height, pixel)


# The sun: dark and blue at night, warm at dawn and dusk, white at noon (alpha is its strength).
SUN = ramp([(0.0, (40, 50, 90, 20)), (0.22, (60, 70, 110, 30)), (0.28, (255, 170, 110, 150)),
            (0.4, (255, 240, 220, 230)), (0.5, (255, 250, 240, 255)), (0.6, (255, 240, 220, 230)),
            (0.72, (255, 160, 100, 150)), (0.78, (60, 70, 110, 30)), (1.0, (40, 50, 90, 20))])
# The sky behind everything (the clear colour of the outdoor frame).
SKY = ramp([(0.0, (8, 12, 30, 255)), (0.22, (14, 20, 45, 255)), (0.3, (210, 150, 120, 255)),
            (0.4, (120, 170, 225, 255)), (0.5, (110, 165, 230, 255)), (0.6, (120, 170, 225, 255)),
            (0.7, (220, 140, 100, 255)), (0.78, (14, 20, 45, 255)), (1.0, (8, 12, 30, 255))])
FOG = ramp([(0.0, (20, 25, 45, 255)), (0.25, (120, 110, 110, 255)), (0.4, (170, 195, 220, 255)),
            (0.6, (170, 195, 220, 255)), (0.75, (160, 120, 100, 255)), (1.0, (20, 25, 45, 255))])
REFLECTION = ramp([(0.0, (60, 70, 100, 255)), (0.3, (230, 200, 180, 255)), (0.5, (255, 255, 255, 255)),
                   (0.7, (230, 190, 170, 255)), (1.0, (60, 70, 100, 255))])
GODRAYS = ramp([(0.0, (0, 0, 0, 0)), (0.25, (255, 180, 120, 200)), (0.35, (255, 230, 200, 120)),
                (0.5, (255, 245, 230, 60)), (0.65, (255, 230, 200, 120)), (0.75, (255, 170, 110, 200)),
                (1.0, (0, 0, 0, 0))])


def main():
    write("directional_light_colormap.tga", ramp_image(SUN))
    write("skybox_colormap.tga", ramp_image(SKY))
    write("fog_colormap.tga", ramp_image(FOG))
    write("reflection_colormap.tga", ramp_image(REFLECTION))
    write("godrays_colormap.tga", ramp_image(GODRAYS))
    write("indoor_light_colormap.tga", ramp_image(lambda t: (255, 244, 226, 220)))
    write("preview_light_colormap.tga", ramp_image(lambda t: (255, 250, 240, 235)))
    rng = random.Random(20240613)
    write("upscale_noise.tga", tga(64, 64, lambda x, y: tuple(rng.randrange(256) for _ in range(3)) + (255,)))
    # An ordered (Bayer) pattern for the dithered fades.
    def bayer(x, y, n=32):
        v, size = 0, 1
        while size < n:
            v = (v << 2) | ((((x // size) & 1) ^ ((y // size) & 1)) << 1 | ((y // size) & 1))
            size <<= 1
        return v * 255 // (n * n - 1)
    write("dither_noise.tga", tga(32, 32, lambda x, y: (bayer(x, y),) * 3 + (255,), channels=1))


if __name__ == "__main__":
    main()
