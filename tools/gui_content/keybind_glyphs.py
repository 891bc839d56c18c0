"""The key glyph images of the hint lines (space bar, the four arrows, the wheel up and down and the
five mouse buttons), drawn here in white on transparent 64 x 64 pictures, and the two key-cap
tiles their skins stand on: a dark cap for images and an orange one for key names."""
import math
import os

from pngwriter import canvas, clamp, fill_rounded, ring_rounded, write_png

SIZE = 64
INK = (245, 246, 248, 255)
SHADE = (245, 246, 248, 90)
ACCENT = (255, 194, 51, 255)


def polygon(pixels, points, colour, samples=3):
    """Fills a convex or concave polygon with a few samples a pixel."""
    r, g, b, a = colour
    h, w = len(pixels), len(pixels[0])
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    for py in range(max(0, int(min(ys)) - 1), min(h, int(max(ys)) + 2)):
        for px in range(max(0, int(min(xs)) - 1), min(w, int(max(xs)) + 2)):
            hits = 0
            for sy in range(samples):
                for sx in range(samples):
                    x, y = px + (sx + 0.5) / samples, py + (sy + 0.5) / samples
                    inside = False
                    j = len(points) - 1
                    for i in range(len(points)):
                        xi, yi = points[i]
                        xj, yj = points[j]
                        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                            inside = not inside
                        j = i
                    hits += inside
            cov = hits / (samples * samples)
            if cov:
                sr, sg, sb, sa = pixels[py][px]
                na = a / 255.0 * cov
                out = na + sa / 255.0 * (1 - na)
                pixels[py][px] = (clamp((r * na + sr * sa / 255.0 * (1 - na)) / out),
                                  clamp((g * na + sg * sa / 255.0 * (1 - na)) / out),
                                  clamp((b * na + sb * sa / 255.0 * (1 - na)) / out), clamp(out * 255))


def arrow(angle):
    """An arrow pointing at the angle (0 right, 90 up), about the picture's centre."""
    p = canvas(SIZE, SIZE)
    shape = [(-18, -6), (2, -6), (2, -16), (20, 0), (2, 16), (2, 6), (-18, 6)]
    c, s = math.cos(math.radians(angle)), -math.sin(math.radians(angle))
    polygon(p, [(32 + x * c - y * s, 32 + x * s + y * c) for x, y in shape], INK)
    return p


def space_bar():
    p = canvas(SIZE, SIZE)
    fill_rounded(p, 8, 24, 56, 30, 2, INK)
    fill_rounded(p, 8, 14, 13, 30, 2, INK)
    fill_rounded(p, 51, 14, 56, 30, 2, INK)
    return p


def mouse(button):
    """A mouse seen from above with the named button lit; back and forward as side arrows."""
    p = canvas(SIZE, SIZE)
    ring_rounded(p, 18, 8, 46, 56, 13, 3, INK)
    fill_rounded(p, 30.5, 10, 33.5, 30, 1, SHADE)
    fill_rounded(p, 19, 29, 45, 32, 1, SHADE)
    if button == "left":
        fill_rounded(p, 20, 10, 31, 30, 9, ACCENT)
    elif button == "right":
        fill_rounded(p, 33, 10, 44, 30, 9, ACCENT)
    elif button == "middle":
        fill_rounded(p, 29, 13, 35, 26, 3, ACCENT)
    elif button in ("backward", "forward"):
        d = -1 if button == "backward" else 1
        x = 32 + d * 24
        polygon(p, [(x, 32), (x - d * 9, 24), (x - d * 9, 40)], ACCENT)
    return p


def wheel(up):
    p = mouse(None)
    fill_rounded(p, 29, 13, 35, 26, 3, INK)
    y = 6 if up else 58
    d = -1 if up else 1
    polygon(p, [(32, y + d * 4), (25, y - d * 4), (39, y - d * 4)], ACCENT)
    return p


def key_caps():
    """The two caps the glyphs stand on (nine-piece skins, 32 x 32): dark with a light edge behind
    images, orange behind key names."""
    dark = canvas(32, 32)
    fill_rounded(dark, 1, 1, 31, 31, 7, (28, 34, 46, 235))
    ring_rounded(dark, 1, 1, 31, 31, 7, 1.5, (200, 206, 216, 255))
    orange = canvas(32, 32)
    fill_rounded(orange, 1, 1, 31, 31, 7, (255, 194, 51, 255))
    fill_rounded(orange, 1, 24, 31, 31, 7, (214, 150, 30, 255))
    fill_rounded(orange, 1, 1, 31, 27, 7, (255, 200, 70, 255))
    return dark, orange


GLYPH_NAMES = [
    "icon_keybinds_space.png", "icon_keybinds_arrow_left.png", "icon_keybinds_arrow_up.png",
    "icon_keybinds_arrow_right.png", "icon_keybinds_arrow_down.png", "icon_keybinds_scroll_up.png",
    "icon_keybinds_scroll_down.png", "icon_keybinds_leftmouse_button.png",
    "icon_keybinds_rightmouse_button.png", "icon_keybinds_middlemouse_button.png",
    "icon_keybinds_backwardmouse_button.png", "icon_keybinds_forwardmouse_button.png",
]


def glyph_side(layout_width):
    """The side of a key picture in a hint line at a layout this wide (16:9): the line is 14/360 of
    the layout's height and the picture fills it less the line's gap (2/720 of the height) on each
    side, so the dark cap around it is square."""
    height = int(layout_width * 0.5625 + 0.5)
    line = int(height * 0.03888889)
    gap = int(height * (1.0 / 720.0) * 2)
    return line - 2 * gap


def sizes_xml(layout_width):
    """Image sets named after the key pictures that give the hint line their size at one layout
    width; the pictures themselves stay the 64 x 64 textures."""
    side = glyph_side(layout_width)
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             f"<!-- Key pictures {side} x {side} in the hint lines of a {layout_width}-wide layout. -->",
             '<MyGUI type="Resource" version="1.1">']
    for name in GLYPH_NAMES:
        lines += [f'    <Resource type="ResourceImageSet" name="{name}">',
                  f'        <Group name="Glyph" texture="{name}" size="{side} {side}">',
                  '            <Index name="Normal">',
                  '                <Frame point="0 0"/>',
                  '            </Index>',
                  '        </Group>',
                  '    </Resource>']
    return "\n".join(lines + ["</MyGUI>"]) + "\n"


def make_textures(folder):
    os.makedirs(folder, exist_ok=True)
    images = {
        "icon_keybinds_space.png": space_bar(),
        "icon_keybinds_arrow_left.png": arrow(180),
        "icon_keybinds_arrow_up.png": arrow(90),
        "icon_keybinds_arrow_right.png": arrow(0),
        "icon_keybinds_arrow_down.png": arrow(270),
        "icon_keybinds_scroll_up.png": wheel(True),
        "icon_keybinds_scroll_down.png": wheel(False),
        "icon_keybinds_leftmouse_button.png": mouse("left"),
        "icon_keybinds_rightmouse_button.png": mouse("right"),
        "icon_keybinds_middlemouse_button.png": mouse("middle"),
        "icon_keybinds_backwardmouse_button.png": mouse("backward"),
        "icon_keybinds_forwardmouse_button.png": mouse("forward"),
    }
    for name, pixels in images.items():
        write_png(os.path.join(folder, name), SIZE, SIZE, pixels)
    dark, orange = key_caps()
    write_png(os.path.join(folder, "gui_keybinds_caps.png"), 64, 32, [d + o for d, o in zip(dark, orange)])
