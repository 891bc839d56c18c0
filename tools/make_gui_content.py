#!/usr/bin/env python3
"""Writes the GUI's default content under data/Data: the configuration (layers, skins), textures,
cursors, the resolution list, the English language folder (fonts, tags, loading texts) and every
layout. Every tag a layout or the program's sources show must be in the English table, else the
script fails naming it.

    tools/make_gui_content.py [data root, default data/Data]
"""
import json
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "gui_content"))

import container_layouts  # noqa: E402
import crafting_layouts  # noqa: E402
import editor_dialogs  # noqa: E402
import sensor_layouts  # noqa: E402
import english  # noqa: E402
import handbook_layouts  # noqa: E402
import ingame  # noqa: E402
import logbook_layouts  # noqa: E402
import interactable_english  # noqa: E402
import interactable_layouts  # noqa: E402
import inventory_layouts  # noqa: E402
import layouts  # noqa: E402
import lift_layouts  # noqa: E402
import keybind_glyphs  # noqa: E402
import skins  # noqa: E402
from layout import collect_tags, layout_text  # noqa: E402
from pngwriter import canvas, fill_rounded, write_png  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def cursors(folder):
    os.makedirs(folder, exist_ok=True)
    names = ["point", "grab", "hand", "eraser", "rotate", "pippete", "brush", "resize01", "resize02", "resize03",
             "resize04"]
    for name in names:
        pixels = canvas(24, 24)
        if name == "point":
            # An arrow with its tip at (1, 1): a dark edge round a light body.
            for y in range(18):
                last = int(y * 0.62)
                for x in range(last + 1):
                    edge = x == 0 or x == last or y == 17
                    pixels[y + 1][x + 1] = (20, 20, 24, 255) if edge else (245, 245, 245, 255)
        else:
            fill_rounded(pixels, 6, 6, 18, 18, 6, (245, 245, 245, 255))
            fill_rounded(pixels, 9, 9, 15, 15, 3, (255, 194, 51, 255))
        write_png(os.path.join(folder, f"gui_cursor_{name}.png"), 24, 24, pixels)


def source_tags():
    found = set()
    for folder in ("Boltvale", "RigworkCommon", "MyGuiCommon", "PlotsmithCommon", "MapwrightCommon"):
        for base, _, files in os.walk(os.path.join(ROOT, folder)):
            for name in files:
                if name.endswith((".cpp", ".h")):
                    with open(os.path.join(base, name), encoding="utf-8", errors="replace") as f:
                        found.update(re.findall(r"#\{([A-Z0-9_]+)\}", f.read()))
    return found


def main():
    data = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "data", "Data")
    gui = os.path.join(data, "Gui")
    for stale in ("Core.xml", "Fonts.xml", "Skins/GameSkins.xml", "Layouts/MainMenu.layout",
                  "Language/English/InterfaceTags.json", "Language/languages.json",
                  "Layouts/Customization/CharacterCustomization.layout"):
        path = os.path.join(gui, stale)
        if os.path.exists(path):
            os.remove(path)

    write(os.path.join(gui, "GuiConfig.xml"),
          '<?xml version="1.0" encoding="UTF-8"?>\n<MyGUI type="List">\n    <List file="Layers.xml"/>\n'
          '    <List file="Skins.xml"/>\n    <List file="Resources.xml"/>\n'
          # Written by tools/make_customization_icons.sh: the garments' pictures.
          '    <List file="CustomizationIconMap.xml"/>\n'
          # Written by hand: the layout panels' and rich-text box's skins.
          '    <List file="EditorPanels.xml"/>\n</MyGUI>\n')
    resources = interactable_layouts.resources_xml().replace(
        "</MyGUI>", "\n".join(logbook_layouts.resources_xml_lines() + ingame.progress_resource_lines()) + "\n</MyGUI>")
    write(os.path.join(gui, "Resources.xml"), resources)
    write(os.path.join(gui, "Layers.xml"), skins.make_layers())
    write(os.path.join(gui, "Skins", "Skins.xml"), skins.make_skins())
    skins.make_textures(os.path.join(data, "Textures", "Gui"))
    ingame.make_textures(os.path.join(data, "Textures", "Gui"))
    keybind_glyphs.make_textures(os.path.join(data, "Textures", "Gui"))
    interactable_layouts.make_textures(os.path.join(data, "Textures", "Gui"))
    handbook_layouts.make_textures(os.path.join(data, "Textures", "Gui", "Handbook"))
    logbook_layouts.make_textures(os.path.join(data, "Textures", "Gui", "Logbook"))
    write(os.path.join(gui, "Handbook", "Handbook.json"), handbook_layouts.document())
    cursors(os.path.join(gui, "Cursors"))
    # Each layout width has a folder of its own with the sizes of the hint lines' key pictures.
    widths = (1280, 1920, 2560, 3840)
    for w in widths:
        write(os.path.join(gui, "Resolutions", str(w), "KeybindGlyphSizes.xml"), keybind_glyphs.sizes_xml(w))
    write(os.path.join(gui, "guiResolutions.json"), json.dumps({
        "resolutionList": [{"w": w, "folder": f"$GAME_DATA/Gui/Resolutions/{w}"} for w in widths],
        "resources": ["KeybindGlyphSizes.xml"]}, indent="\t") + "\n")
    write(os.path.join(gui, "LoadingScreenSettings.json"), json.dumps({"loadingScreenSettings": {
        "fadeToBlackEasing": "easeOutCubic", "fadeToBlurEasing": "linear", "fadeToBlackGame": 0.45}}, indent="\t") + "\n")

    english_folder = os.path.join(gui, "Language", "English")
    write(os.path.join(english_folder, "Fonts.xml"), skins.make_fonts())
    write(os.path.join(gui, "Fonts", "ManualFontDataInput.xml"), skins.make_manual_font_data())
    tags = dict(english.TAGS)
    tags.update(ingame.TAGS)
    tags.update(interactable_english.TAGS)
    tags.update(inventory_layouts.TAGS)
    tags.update(lift_layouts.TAGS)
    tags.update(container_layouts.TAGS)
    tags.update(crafting_layouts.TAGS)
    tags.update(sensor_layouts.TAGS)
    tags.update(logbook_layouts.TAGS)
    tags.update(editor_dialogs.TAGS)
    needed = set()
    all_layouts = layouts.all_layouts()
    all_layouts.update(ingame.all_layouts())
    all_layouts.update(interactable_layouts.all_layouts())
    all_layouts.update(inventory_layouts.all_layouts())
    all_layouts.update(lift_layouts.all_layouts())
    all_layouts.update(container_layouts.all_layouts())
    all_layouts.update(handbook_layouts.all_layouts())
    all_layouts.update(crafting_layouts.all_layouts())
    all_layouts.update(sensor_layouts.all_layouts())
    all_layouts.update(logbook_layouts.all_layouts())
    for name, (roots, parent) in all_layouts.items():
        collect_tags(roots, needed)
        write(os.path.join(gui, "Layouts", name), layout_text(roots, parent))
    needed |= source_tags()
    missing = sorted(t for t in needed if t not in tags and t != "LANGUAGE")
    if missing:
        sys.exit("tags without an English text: " + ", ".join(missing))
    lines = [f"{key} {value}".rstrip() if value else key for key, value in sorted(tags.items())]
    write(os.path.join(english_folder, "InterfaceTags.txt"), "\n".join(lines) + "\n")
    # A line that starts with a blank is no tag.
    write(os.path.join(english_folder, "LogEntryDescriptions.json"), logbook_layouts.descriptions())
    write(os.path.join(os.path.dirname(data), "Survival", "Logs", "log_entries.json"), logbook_layouts.entry_list())
    write(os.path.join(english_folder, "QuestInterfaceTags.txt"), " Quest texts of the English table (none yet).\n")
    write(os.path.join(english_folder, "LoadingScreenTexts.json"),
          json.dumps({"LoadingTexts": [{"text": t} for t in english.LOADING_TEXTS]}, indent="\t") + "\n")
    print(f"{len(all_layouts)} layouts, {len(tags)} tags")


if __name__ == "__main__":
    main()
