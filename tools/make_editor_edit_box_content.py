#!/usr/bin/env python3
"""Writes the typed edit boxes' GUI content under data/Data: the "EditorEditBox" skin (a state
background, the range bar and the text client) in Gui/EditorEditBox.xml and the choices arrow
Gui/Editor/ed_icon_arrowdown.png, drawn as the other editor icons are.

    tools/make_editor_edit_box_content.py [data root, default data/Data]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import make_editor_gui_content as editor  # noqa: E402
from pngwriter import write_png  # noqa: E402

SKINS = """<?xml version="1.0" encoding="UTF-8"?>
<!-- Written by tools/make_editor_edit_box_content.py. -->
<MyGUI type="Resource" version="1.1">
    <Resource type="ResourceSkin" name="EditorEditBox" size="16 16">
        <Property key="FontName" value="BV_LabelTiny"/>
        <Property key="TextAlign" value="Left VCenter"/>
        <Property key="TextColour" value="0.99 0.99 0.99"/>
        <Child type="Widget" skin="WhiteSkin" offset="0 0 16 16" align="Stretch" name="Background"/>
        <Child type="Widget" skin="WhiteSkin" offset="0 0 16 16" align="Left VStretch" name="BackgroundFill"/>
        <Child type="Widget" skin="FieldClient" offset="4 0 8 16" align="Stretch" name="Client"/>
    </Resource>
</MyGUI>
"""


def arrow_down(x, y):
    return 10 <= y <= 20 and abs(x - 16) <= (20 - y) * 0.9


def main():
    data = sys.argv[1] if len(sys.argv) > 1 else os.path.join(editor.ROOT, "data", "Data")
    gui = os.path.join(data, "Gui")
    editor.write(os.path.join(gui, "EditorEditBox.xml"), SKINS)
    folder = os.path.join(gui, "Editor")
    os.makedirs(folder, exist_ok=True)
    write_png(os.path.join(folder, "ed_icon_arrowdown.png"), editor.ICON, editor.ICON, editor.icon(arrow_down))


if __name__ == "__main__":
    main()
