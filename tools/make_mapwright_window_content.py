#!/usr/bin/env python3
"""Writes the world editor's window content under data/Data/Gui: the card layouts of the world
and tile browsers and the pictures of its windows in Gui/Editor (selected-tile frame, the
new-world and default world cards; the search glass, the workshop mark and the missing-tile picture
are the tile editor library's, `make_plotsmith_library_content.py`, and the pin is the tile editor's
snap icon, `make_plotsmith_gui_content.py`).

    tools/make_mapwright_window_content.py [data root, default data/Data]
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "gui_content"))

from pngwriter import canvas, write_png  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WHITE = (255, 255, 255, 255)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def layout(body, note):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<!-- ' + note + ' -->\n'
            '<MyGUI type="Layout" version="3.2.0">\n' + body + '</MyGUI>\n')


MARK = '            <Property key="ImageTexture" value="ed_icon_workshop.png"/>\n'


def image(name, position, extra=""):
    return (f'        <Widget type="ImageBox" skin="ImageBox" position="{position}" align="Left Top" name="{name}">\n'
            f'            <Property key="NeedMouse" value="false"/>\n{extra}        </Widget>\n')


def label(position, align):
    return (f'        <Widget type="TextBox" skin="TextBox" position="{position}" align="Left Top" name="Label">\n'
            '            <Property key="FontName" value="BV_LabelTiny"/>\n'
            f'            <Property key="TextAlign" value="{align}"/>\n'
            '            <Property key="NeedMouse" value="false"/>\n'
            '        </Widget>\n')


def world_item():
    body = ('    <Widget type="Widget" skin="PanelEmpty" position="0 0 360 360" align="Stretch" name="Item">\n'
            + image("WorldIcon", "20 10 320 310")
            + label("20 324 320 28", "Center")
            + image("SteamIcon", "304 18 28 28", MARK)
            + '    </Widget>\n')
    return layout(body, "A card of the world editor's world browser: the world's picture, its name "
                        "and the workshop mark.")


def tile_item():
    body = ('    <Widget type="Widget" skin="PanelEmpty" position="0 0 140 144" align="Stretch" name="Item">\n'
            + image("TileIcon", "10 6 120 110")
            + image("SelectedBorder", "6 2 128 118")
            + image("PinIcon", "12 8 22 22")
            + image("SteamIcon", "106 8 22 22", MARK)
            + label("4 118 132 24", "Center")
            + '    </Widget>\n')
    return layout(body, "A card of the world editor's tile browser: the tile's picture, the border "
                        "of the Brush's tile, the pin and workshop marks and the tile's name.")


def draw(size, inside):
    pixels = canvas(size, size)
    for y in range(size):
        for x in range(size):
            colour = inside(x + 0.5, y + 0.5)
            if colour:
                pixels[y][x] = colour
    return pixels


def search(x, y):
    d = math.hypot(x - 13, y - 13)
    on = 6.5 <= d <= 9.5 or (abs((x - y)) <= 2.2 and 19 <= x <= 28 and 19 <= y <= 28)
    return WHITE if on else None


def frame(colour, width):
    def inside(x, y):
        return colour if min(x, y, 128 - x, 128 - y) <= width else None
    return inside


def workshop(x, y):
    d = math.hypot(x - 16, y - 16)
    if d <= 14:
        return (40, 90, 160, 255) if not (abs(x - 16) <= 2 and 8 <= y <= 24 or abs(y - 16) <= 2 and 8 <= x <= 24) \
            else WHITE
    return None


def new_world(x, y):
    plus = (abs(x - 128) <= 10 and 64 <= y <= 192) or (abs(y - 128) <= 10 and 64 <= x <= 192)
    edge = min(x, y, 256 - x, 256 - y) <= 4
    return WHITE if plus or edge else (52, 58, 62, 255)


def world_picture(x, y):
    # A green ground with a ridge of hills from above.
    h = 0.5 + 0.25 * math.sin(x / 23.0) * math.cos(y / 31.0) + 0.25 * math.sin((x + y) / 47.0)
    return (int(60 + 70 * h), int(110 + 90 * h), int(50 + 40 * h), 255)


PICTURES = {
    "ed_selected_tile": (128, frame((255, 208, 68, 255), 5)),
    "new_world": (256, new_world),
    "tumb_terrain_custom": (256, world_picture),
}


def main():
    data = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "data", "Data")
    layouts = os.path.join(data, "Gui", "Layouts", "Mapwright")
    write(os.path.join(layouts, "WorldBrowserItem.layout"), world_item())
    write(os.path.join(layouts, "WorldTileBrowserItem.layout"), tile_item())
    folder = os.path.join(data, "Gui", "Editor")
    os.makedirs(folder, exist_ok=True)
    for name, (size, inside) in PICTURES.items():
        write_png(os.path.join(folder, name + ".png"), size, size, draw(size, inside))
    print(f"world editor window content: 2 layouts, {len(PICTURES)} pictures")


if __name__ == "__main__":
    main()
