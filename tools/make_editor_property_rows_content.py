#!/usr/bin/env python3
"""Writes the property rows' GUI content under data/Data: the row skins (the small left-aligned
label "BVTextBox_Small_NoBackground", the flat "BVWhiteButton" and the panel's scroll view
"EditorRowsScrollView") in Gui/EditorPropertyRows.xml and the fold-out icons
Gui/Editor/ed_icon_expandfield.png and ed_icon_closefield.png, drawn as the other editor icons are.

    tools/make_editor_property_rows_content.py [data root, default data/Data]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import make_editor_gui_content as editor  # noqa: E402
from pngwriter import write_png  # noqa: E402

SKINS = """<?xml version="1.0" encoding="UTF-8"?>
<!-- Written by tools/make_editor_property_rows_content.py. -->
<MyGUI type="Resource" version="1.1">
    <Resource type="ResourceSkin" name="BVTextBox_Small_NoBackground" size="16 16">
        <Property key="FontName" value="BV_LabelTiny"/>
        <Property key="TextAlign" value="Left VCenter"/>
        <Property key="TextColour" value="1 1 1"/>
        <BasisSkin type="SimpleText" offset="0 0 16 16" align="Stretch">
            <State name="normal"/>
        </BasisSkin>
    </Resource>
    <Resource type="ResourceSkin" name="BVWhiteButton" size="16 16" texture="white.png">
        <Property key="FontName" value="BV_LabelTiny"/>
        <Property key="TextAlign" value="Center"/>
        <Property key="TextColour" value="0.1 0.1 0.1"/>
        <BasisSkin type="MainSkin" offset="0 0 16 16" align="Stretch">
            <State name="normal" offset="0 0 1 1"/>
        </BasisSkin>
        <BasisSkin type="SimpleText" offset="2 0 12 16" align="Stretch">
            <State name="normal"/>
        </BasisSkin>
    </Resource>
    <Resource type="ResourceSkin" name="EditorRowsScrollView" size="16 16">
        <Child type="Widget" skin="PanelEmpty" offset="0 0 16 16" align="Stretch" name="Client"/>
    </Resource>
</MyGUI>
"""


def expanded(x, y):
    # A chevron pointing down.
    return editor.near_line(x, y, 9, 12, 16, 20, 3) or editor.near_line(x, y, 16, 20, 23, 12, 3)


def collapsed(x, y):
    # A chevron pointing right.
    return editor.near_line(x, y, 12, 9, 20, 16, 3) or editor.near_line(x, y, 20, 16, 12, 23, 3)


def main():
    data = sys.argv[1] if len(sys.argv) > 1 else os.path.join(editor.ROOT, "data", "Data")
    gui = os.path.join(data, "Gui")
    editor.write(os.path.join(gui, "EditorPropertyRows.xml"), SKINS)
    folder = os.path.join(gui, "Editor")
    os.makedirs(folder, exist_ok=True)
    write_png(os.path.join(folder, "ed_icon_expandfield.png"), editor.ICON, editor.ICON, editor.icon(expanded))
    write_png(os.path.join(folder, "ed_icon_closefield.png"), editor.ICON, editor.ICON, editor.icon(collapsed))


if __name__ == "__main__":
    main()
