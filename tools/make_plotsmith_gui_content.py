#!/usr/bin/env python3
"""Writes the tile editor's interface content under data/Data/Gui: the tool bar's icons in
Gui/Editor (white shapes, tinted by the editor in code; the gizmo's move and turn buttons use
ed_icon_translate.png and ed_icon_rotate.png of make_sparkbench_gui_content.py) and the help window's pages in
Gui/Language/English/EditorHelp.

    tools/make_plotsmith_gui_content.py [data root, default data/Data]
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "gui_content"))

from pngwriter import canvas, write_png  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ICON = 32
WHITE = (255, 255, 255, 255)


def near_line(x, y, x0, y0, x1, y1, width):
    dx, dy = x1 - x0, y1 - y0
    t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / float(dx * dx + dy * dy)))
    px, py = x0 + t * dx - x, y0 + t * dy - y
    return px * px + py * py <= width * width / 4.0


def ring(x, y, cx, cy, r, width):
    return abs(math.hypot(x - cx, y - cy) - r) <= width / 2.0


def disc(x, y, cx, cy, r):
    return math.hypot(x - cx, y - cy) <= r


def arrow_head(x, y, tx, ty, dx, dy, size):
    # A triangle pointing along (dx, dy) with its tip at (tx, ty).
    along = (tx - x) * dx + (ty - y) * dy
    across = abs((x - tx) * -dy + (y - ty) * dx)
    return 0 <= along <= size and across <= along * 0.6


def grid(x, y):
    return any(abs(x - c) <= 1 for c in (6, 16, 26)) and 5 <= y <= 27 or \
        any(abs(y - c) <= 1 for c in (6, 16, 26)) and 5 <= x <= 27


def snap(x, y):
    return grid(x, y) or disc(x, y, 16, 16, 4)


def snap_off(x, y):
    return grid(x, y) and not disc(x, y, 16, 16, 5)


def scale(x, y):
    outline = 4 <= x <= 28 and 4 <= y <= 28 and not (7 <= x <= 25 and 7 <= y <= 25)
    return outline or (9 <= x <= 17 and 15 <= y <= 23) or near_line(x, y, 17, 15, 24, 8, 2.5)


def pivot_export(x, y):
    return ring(x, y, 16, 16, 9, 2.5) or disc(x, y, 8, 24, 3.5)


def pivot_center(x, y):
    return ring(x, y, 16, 16, 9, 2.5) or disc(x, y, 16, 16, 3.5)


def place_tool(x, y):
    cube = near_line(x, y, 16, 6, 26, 11, 2.5) or near_line(x, y, 16, 6, 6, 11, 2.5) or \
        near_line(x, y, 6, 11, 6, 22, 2.5) or near_line(x, y, 26, 11, 26, 22, 2.5) or \
        near_line(x, y, 6, 22, 16, 27, 2.5) or near_line(x, y, 26, 22, 16, 27, 2.5) or \
        near_line(x, y, 16, 16, 16, 27, 2.5) or near_line(x, y, 6, 11, 16, 16, 2.5) or \
        near_line(x, y, 26, 11, 16, 16, 2.5)
    return cube


def height_tool(x, y):
    hill = y >= 26 - 14 * math.exp(-((x - 16) / 6.0) ** 2) and y <= 27 and 3 <= x <= 29
    return hill or arrow_head(x, y, 16, 3, 0, -1, 6) and y < 10


def ground_texture_tool(x, y):
    if not (4 <= x <= 28 and 4 <= y <= 28):
        return False
    return (int((x - 4) // 6) + int((y - 4) // 6)) % 2 == 0


def ground_color_tool(x, y):
    return near_line(x, y, 8, 24, 22, 10, 4) or disc(x, y, 8, 25, 4) or near_line(x, y, 22, 10, 26, 6, 2.5)


def clutter_tool(x, y):
    return any(near_line(x, y, bx, 27, tx, ty, 2.2)
               for bx, tx, ty in ((9, 5, 9), (13, 13, 5), (17, 19, 8), (21, 27, 10), (15, 9, 14)))


def play(x, y):
    # A triangle pointing right, for starting the data window's effect preview.
    return 9 <= x <= 25 and abs(y - 16) <= (25 - x) * 10.0 / 16.0


def pause(x, y):
    return 7 <= y <= 25 and (9 <= x <= 13 or 19 <= x <= 23)


ICONS = {
    "ed_icon_play": play,
    "ed_icon_pause": pause,
    "ed_icon_snap": snap,
    "ed_icon_snapoff": snap_off,
    "ed_icon_pivotexport": pivot_export,
    "ed_icon_pivotcenter": pivot_center,
    "ed_icon_scale": scale,
    "ed_icon_place_tool": place_tool,
    "ed_icon_height_tool": height_tool,
    "ed_icon_ground_texture_tool": ground_texture_tool,
    "ed_icon_ground_color_tool": ground_color_tool,
    "ed_icon_clutter_tool": clutter_tool,
}


def key(text):
    return f'<color value="#ffc860"><b>{text}</b></color>'


HELP = {
    "CameraHelp": ("Camera", [
        f"Hold the {key('right mouse button')} and move the mouse to look around. While it is held, "
        f"fly with {key('W A S D')}, rise with {key('Space')} and sink with {key('Ctrl')}; "
        f"{key('Shift')} flies four times as fast and the wheel sets the flying speed.",
        f"{key('F')} frames the selection and {key('Shift+F')} the entity selected last.",
    ]),
    "BrushHelp": ("Brush", [
        "The ground tools paint under the pointer while the left mouse button is held.",
        f"The wheel sets the brush size; with {key('Ctrl')} held it sets the strength. The Brush "
        "window shows both as numbers that can be typed or dragged.",
    ]),
    "ToolHelp": ("Tools", [
        f"The tool bar picks the tool: {key('1')} places and edits entities, {key('2')} paints the "
        f"ground's height, {key('3')} its texture, {key('4')} its colour and {key('5')} grass and clutter.",
        f"{key('Q')}, {key('W')} and {key('E')} give the gizmo its move, turn and scale modes; the snap "
        "button puts moves on a grid of a quarter metre.",
    ]),
    "AssetHelp": ("Assets", [
        "Drag an entry of the asset library into the view to place it. A click selects an entity, "
        f"{key('Ctrl')} and a click adds one to the selection, {key('Delete')} removes the selection.",
        "The properties window on the left shows the entity selected last: its name, position, "
        "rotation in degrees and scale, which can be typed or dragged. The outliner on the right "
        "lists every entity of the tile by kind; the words typed above it keep only the names "
        "that hold them all.",
    ]),
    "TerrainHeightHelp": ("Terrain height", [
        "The height brush raises the ground under the pointer while the left mouse button is held; "
        "the terrain brush window chooses raising, lowering, smoothing or flattening.",
    ]),
    "GroundTextureHelp": ("Ground texture", [
        "Pick a material in the ground material window, then paint it onto the ground. The brush's "
        "strength decides how quickly it covers what lies below.",
    ]),
    "GroundColorHelp": ("Ground colour", [
        "The colour editor sets the colour the brush paints. The pick button takes the colour of "
        "the ground under the next click; Reset goes back to white.",
    ]),
    "ClutterGrassHelp": ("Grass and clutter", [
        "Choose kinds of grass and clutter in the list, then paint them onto the ground with the "
        "left mouse button held.",
    ]),
}


def help_page(title, paragraphs):
    body = [f"<p><h1>{title}</h1></p>"]
    for text in paragraphs:
        body.append(f"<p>{text}</p>")
        body.append("<br/>")
    return "\n".join(body) + "\n"


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def main():
    data = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "data", "Data")
    folder = os.path.join(data, "Gui", "Editor")
    os.makedirs(folder, exist_ok=True)
    for name, draw in ICONS.items():
        pixels = canvas(ICON, ICON)
        for y in range(ICON):
            for x in range(ICON):
                if draw(x + 0.5, y + 0.5):
                    pixels[y][x] = WHITE
        write_png(os.path.join(folder, name + ".png"), ICON, ICON, pixels)
    pages = os.path.join(data, "Gui", "Language", "English", "EditorHelp")
    for name, (title, paragraphs) in HELP.items():
        write(os.path.join(pages, name + ".html"), help_page(title, paragraphs))
    print(f"tile editor GUI content: {len(ICONS)} icons, {len(HELP)} help pages")


if __name__ == "__main__":
    main()
