#!/usr/bin/env python3
"""Writes the editor widgets' GUI content under data/Data/Gui: their configuration list
(EditorConfig.xml with the editor skins) and the editor icons in Gui/Editor. The skins
are white and take their colours from the editor style in code.

    tools/make_editor_gui_content.py [data root, default data/Data]
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "gui_content"))

from pngwriter import canvas, write_png  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ICON = 32
WHITE = (255, 255, 255, 255)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def config():
    return """<?xml version="1.0" encoding="UTF-8"?>
<!-- The editor widgets' skins, loaded after the game's. Their layers are made in code: a layer
     file replaces the whole list of layers. -->
<MyGUI type="List">
    <List file="EditorSkins.xml"/>
</MyGUI>
"""


def white_main(extra="", size="16 16"):
    return (f'        <BasisSkin type="MainSkin" offset="0 0 {size}" align="Stretch">\n'
            '            <State name="normal" offset="0 0 1 1"/>\n'
            '        </BasisSkin>\n' + extra)


TEXT = ('        <BasisSkin type="SimpleText" offset="4 0 8 16" align="Stretch">\n'
        '            <State name="normal"/>\n'
        '        </BasisSkin>\n')


def skin(name, body, texture="white.png", props=None, size="16 16"):
    lines = [f'    <Resource type="ResourceSkin" name="{name}" size="{size}"' +
             (f' texture="{texture}">' if texture else ">")]
    for key, value in (props or {}).items():
        lines.append(f'        <Property key="{key}" value="{value}"/>')
    if body:
        lines.append(body.rstrip("\n"))
    lines.append("    </Resource>")
    return "\n".join(lines)


def skins():
    text = {"FontName": "BV_LabelTiny", "TextAlign": "Left VCenter", "TextColour": "0.99 0.99 0.99"}
    out = [
        # A flat button (or text box, or image): white, coloured by the widget.
        skin("WhiteButton", white_main(TEXT), props=text),
        # The editor window: a caption strip along the top as high as the close button and its
        # margins (the button sits at its right end), the client area below it.
        skin("EditorWindow", white_main(
            '        <Child type="TextBox" skin="EditorWindowCaption" offset="0 0 128 32" align="HStretch Top" '
            'name="Caption"/>\n'
            '        <Child type="Widget" skin="WhiteSkin" offset="0 32 128 96" align="Stretch" name="Client"/>\n',
            size="128 128"), props={"FontName": "BV_LabelTiny"}, size="128 128"),
        skin("EditorWindowCaption", TEXT, texture=None, props=text),
        # The check box: its square and the fill shown while it is ticked.
        skin("EditorCheckBox", "", texture=None) .replace(
            "\n    </Resource>",
            '\n        <Child type="Widget" skin="WhiteSkin" offset="0 0 16 16" align="Left Top" name="Background"/>\n'
            '        <Child type="Widget" skin="WhiteSkin" offset="3 3 10 10" align="Left Top" '
            'name="BackgroundFill"/>\n    </Resource>'),
        # The engine texture set on the box (setWidgetTexture) is drawn in place of the white one.
        skin("TextureBox", white_main().replace('type="MainSkin"', 'type="TextureSubSkin"')),
        skin("EditorButton", "", texture=None, props=text).replace(
            "\n    </Resource>",
            '\n        <Child type="Widget" skin="WhiteSkin" offset="0 0 16 16" align="Stretch" name="Background"/>\n'
            '        <Child type="TextBox" skin="EditorWindowCaption" offset="0 0 16 16" align="Stretch" '
            'name="Text"/>\n    </Resource>'),
        skin("EditorScrollBar", white_main()),
    ]
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<MyGUI type="Resource" version="1.1">\n' +
            "\n".join(out) + "\n</MyGUI>\n")


def icon(draw):
    pixels = canvas(ICON, ICON)
    for y in range(ICON):
        for x in range(ICON):
            if draw(x + 0.5, y + 0.5):
                pixels[y][x] = WHITE
    return pixels


def near_line(x, y, x0, y0, x1, y1, width):
    dx, dy = x1 - x0, y1 - y0
    t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / float(dx * dx + dy * dy)))
    px, py = x0 + t * dx - x, y0 + t * dy - y
    return px * px + py * py <= width * width / 4.0


def box_edge(x, y):
    return 5 <= x <= 27 and 5 <= y <= 27 and not (8 <= x <= 24 and 8 <= y <= 24)


def tick(x, y):
    return near_line(x, y, 8, 17, 13, 23, 3.5) or near_line(x, y, 13, 23, 24, 9, 3.5)


ICONS = {
    "ed_icon_close": lambda x, y: near_line(x, y, 9, 9, 23, 23, 3) or near_line(x, y, 23, 9, 9, 23, 3),
    "ed_icon_check": tick,
    "ed_icon_box": box_edge,
    "ed_icon_boxchecked": lambda x, y: box_edge(x, y) or (11 <= x <= 21 and 11 <= y <= 21),
    "ed_icon_arrowright": lambda x, y: 12 <= x <= 21 and abs(y - 16) <= (21 - x) * 0.9,
}


def main():
    data = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "data", "Data")
    gui = os.path.join(data, "Gui")
    write(os.path.join(gui, "EditorConfig.xml"), config())
    write(os.path.join(gui, "EditorSkins.xml"), skins())
    folder = os.path.join(gui, "Editor")
    os.makedirs(folder, exist_ok=True)
    for name, draw in ICONS.items():
        write_png(os.path.join(folder, name + ".png"), ICON, ICON, icon(draw))
    print(f"editor GUI content: {len(ICONS)} icons")


if __name__ == "__main__":
    main()
