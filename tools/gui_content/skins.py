"""The GUI's textures (drawn here), skins and layers."""
import os

from pngwriter import canvas, fill_rounded, ring_rounded, vertical_gradient, write_png

AMBER = (255, 194, 51)
INK = (240, 242, 245)


def hexc(text, alpha=255):
    text = text.lstrip("#")
    return (int(text[0:2], 16), int(text[2:4], 16), int(text[4:6], 16), alpha)


def mygui_colour(rgb):
    return " ".join(f"{c / 255.0:.3f}".rstrip("0").rstrip(".") or "0" for c in rgb[:3])


# ---- textures -----------------------------------------------------------------------------------

TILE = 32
BORDER = 10


def tile_row(fills, radius=9, outline=None):
    """One 32 x 32 rounded tile per fill, side by side; an outline colour draws a 1-pixel edge."""
    pixels = canvas(TILE * len(fills), TILE)
    for i, fill in enumerate(fills):
        x0 = i * TILE
        fill_rounded(pixels, x0 + 1, 1, x0 + TILE - 1, TILE - 1, radius, fill)
        if outline:
            edge = outline[i] if isinstance(outline, list) else outline
            if edge:
                sub = canvas(TILE, TILE)
                ring_rounded(sub, 1, 1, TILE - 1, TILE - 1, radius, 1.2, edge)
                for y in range(TILE):
                    for x in range(TILE):
                        r, g, b, a = sub[y][x]
                        if a:
                            pr, pg, pb, pa = pixels[y][x0 + x]
                            f = a / 255.0
                            pixels[y][x0 + x] = (int(r * f + pr * (1 - f)), int(g * f + pg * (1 - f)),
                                                 int(b * f + pb * (1 - f)), max(pa, a))
    return pixels


def make_textures(folder):
    os.makedirs(folder, exist_ok=True)
    # Plain white, tinted by the widgets that use it (fades, panels, bars).
    write_png(os.path.join(folder, "white.png"), 16, 16, [[(255, 255, 255, 255)] * 16 for _ in range(16)])
    # The colours of the item kinds, one pixel each, for the line under an item's name.
    write_png(os.path.join(folder, "gui_kind_line.png"), len(KIND_COLOURS), 1,
              [[hexc(c) for _, c in KIND_COLOURS]])
    # Panels: window background, lighter inset, card; and the window background without any
    # see-through, for a window that the HUD must not show through.
    write_png(os.path.join(folder, "gui_panel.png"), TILE * 4, TILE,
              tile_row([hexc("111823", 238), hexc("1c2533", 230), hexc("161e2b", 242), hexc("111823")],
                       outline=[hexc("2c384c"), hexc("2f3b50"), hexc("34425a"), hexc("2c384c")]))
    # Buttons: normal, highlighted, pushed, disabled; then the same four selected.
    write_png(os.path.join(folder, "gui_button.png"), TILE * 4, TILE * 2,
              tile_row([hexc("1f2939", 225), hexc("2d3b53", 240), hexc("ffc233"), hexc("161c26", 160)],
                       outline=[hexc("3a4760"), hexc("ffc233"), None, hexc("262d3a")])
              + tile_row([hexc("ffc233"), hexc("ffd266"), hexc("e6a81f"), hexc("6b5a2a", 200)]))
    # Flat buttons (back, tabs, list rows): transparent until hovered.
    write_png(os.path.join(folder, "gui_flat.png"), TILE * 4, TILE * 2,
              tile_row([hexc("000000", 0), hexc("ffffff", 26), hexc("ffc233", 70), hexc("000000", 0)])
              + tile_row([hexc("ffc233", 46), hexc("ffc233", 70), hexc("ffc233", 90), hexc("ffc233", 30)],
                         outline=hexc("ffc233", 200)))
    # Edit fields: normal and focused.
    write_png(os.path.join(folder, "gui_field.png"), TILE * 2, TILE,
              tile_row([hexc("0b1019", 235), hexc("0b1019", 250)], radius=7,
                       outline=[hexc("3a4760"), hexc("ffc233")]))
    # The pickup rows' backgrounds: a dark tile edged in the kind's colour.
    write_png(os.path.join(folder, "gui_pickup_bg.png"), TILE * len(PICKUP_KINDS), TILE,
              tile_row([hexc("0d121b", 200)] * len(PICKUP_KINDS), outline=[hexc(c) for _, c in PICKUP_KINDS]))
    # Selection outline and a plain rounded white (tinted by its widget).
    write_png(os.path.join(folder, "gui_outline.png"), TILE, TILE, tile_row([hexc("000000", 0)], outline=AMBER + (255,)))
    write_png(os.path.join(folder, "gui_round.png"), TILE, TILE, tile_row([(255, 255, 255, 255)], radius=7))
    # Scroll bars and sliders: rail and thumb.
    rail = canvas(8, 32)
    fill_rounded(rail, 0, 0, 8, 32, 4, hexc("2a3446", 200))
    write_png(os.path.join(folder, "gui_rail.png"), 8, 32, rail)
    rail = canvas(8, 32)
    fill_rounded(rail, 0, 0, 8, 32, 4, hexc("ffc233"))
    write_png(os.path.join(folder, "gui_rail_filled.png"), 8, 32, rail)
    thumb = canvas(TILE * 3, TILE)
    for i, c in enumerate([hexc("c8ced8"), hexc("ffffff"), hexc("ffc233")]):
        fill_rounded(thumb, i * TILE + 6, 6, i * TILE + 26, 26, 10, c)
    write_png(os.path.join(folder, "gui_knob.png"), TILE * 3, TILE, thumb)
    thumb = canvas(TILE * 3, TILE)
    for i, c in enumerate([hexc("4a5870"), hexc("6a7a96"), hexc("ffc233")]):
        fill_rounded(thumb, i * TILE + 10, 1, i * TILE + 22, 31, 6, c)
    write_png(os.path.join(folder, "gui_thumb.png"), TILE * 3, TILE, thumb)
    # Loading screen pictures: a sky over a horizon, one tint per kind of game.
    for name, top, mid, ground in [("survival", "1d3a4f", "6d8f87", "3d3527"),
                                   ("creative", "1f3f73", "7fa9d6", "3a5a32"),
                                   ("challenge", "2b1f4a", "a06a78", "2d2f3f")]:
        pixels = vertical_gradient(64, 256, [(0.0, hexc(top)), (0.62, hexc(mid)), (0.66, hexc(ground)),
                                             (1.0, hexc("0c0f14"))])
        write_png(os.path.join(folder, f"gui_loadingscreen_{name}.png"), 64, 256, pixels)
    # The menu's backdrop while its 3D scene is not drawn: dusk over the build site.
    pixels = vertical_gradient(64, 256, [(0.0, hexc("0e1a2b")), (0.55, hexc("26466a")), (0.78, hexc("c98b4e")),
                                         (0.8, hexc("2a2a2e")), (1.0, hexc("101216"))])
    write_png(os.path.join(folder, "gui_menu_backdrop.png"), 64, 256, pixels)
    # World kinds of the creative menu and the custom game and challenge placeholders.
    for name, top, ground in [("tumb_terrain", "4f86c6", "4c7a3a"), ("tumb_flat", "6aa0d8", "8a8f96"),
                              ("tumb_terrain_custom", "7b69c9", "4c7a3a"),
                              ("custom_game_preview_missing", "3a4660", "262d3a"),
                              ("challenge_missing_icon_large", "5b4a80", "2d2f3f")]:
        pixels = vertical_gradient(64, 64, [(0.0, hexc(top)), (0.6, hexc(top)), (0.62, hexc(ground)),
                                            (1.0, hexc(ground))])
        write_png(os.path.join(folder, name + ".png"), 64, 64, pixels)
    # The small one of a challenge level without its own small picture (the lists' rows).
    pixels = vertical_gradient(32, 32, [(0.0, hexc("5b4a80")), (0.6, hexc("5b4a80")), (0.62, hexc("2d2f3f")),
                                        (1.0, hexc("2d2f3f"))])
    write_png(os.path.join(folder, "challenge_missing_icon_small.png"), 32, 32, pixels)
    # Small icons: tick, cross, arrow, lock, workshop, and the lift's uploaded and downloaded badges.
    icons = {"gui_icon_tick": tick, "gui_icon_empty": empty_box, "gui_icon_arrow": arrow, "gui_icon_lock": lock,
             "gui_icon_mod": mod_icon, "gui_icon_lift_uploaded": lift_uploaded,
             "gui_icon_lift_downloaded": lift_downloaded}
    for name, draw in icons.items():
        pixels = canvas(32, 32)
        draw(pixels)
        write_png(os.path.join(folder, name + ".png"), 32, 32, pixels)
    write_png(os.path.join(folder, "steam_preview_background.png"), 8, 8,
              vertical_gradient(8, 8, [(0.0, hexc("2a3446")), (1.0, hexc("111823"))]))


def put(pixels, x, y, colour):
    if 0 <= y < len(pixels) and 0 <= x < len(pixels[0]):
        pixels[y][x] = colour


def line(pixels, x0, y0, x1, y1, width, colour):
    steps = int(max(abs(x1 - x0), abs(y1 - y0)) * 3) + 1
    for i in range(steps + 1):
        t = i / steps
        cx, cy = x0 + (x1 - x0) * t, y0 + (y1 - y0) * t
        fill_rounded(pixels, cx - width / 2, cy - width / 2, cx + width / 2, cy + width / 2, width / 2, colour)


def tick(p):
    fill_rounded(p, 2, 2, 30, 30, 7, hexc("ffc233"))
    line(p, 9, 16, 14, 22, 3.5, hexc("141414"))
    line(p, 14, 22, 24, 10, 3.5, hexc("141414"))


def empty_box(p):
    ring_rounded(p, 2, 2, 30, 30, 7, 2.5, hexc("8f9096"))


def arrow(p):
    for i in range(9):
        for x in range(8 + i, 25 - i):
            put(p, x, 11 + i, hexc("f0f2f5"))


def lift_uploaded(p):
    """A blueprint the player shared: a white arrow up over a green disc."""
    fill_rounded(p, 2, 2, 30, 30, 14, hexc("3f9a52"))
    for i in range(7):
        for x in range(16 - i, 17 + i):
            put(p, x, 7 + i, hexc("f0f2f5"))
    for y in range(14, 25):
        for x in range(13, 20):
            put(p, x, y, hexc("f0f2f5"))


def lift_downloaded(p):
    """A blueprint from the workshop: a white arrow down over a blue disc."""
    fill_rounded(p, 2, 2, 30, 30, 14, hexc("3a6fc2"))
    for y in range(7, 18):
        for x in range(13, 20):
            put(p, x, y, hexc("f0f2f5"))
    for i in range(7):
        for x in range(16 - i, 17 + i):
            put(p, x, 24 - i, hexc("f0f2f5"))


def lock(p):
    ring_rounded(p, 10, 4, 22, 20, 6, 3, hexc("c8ced8"))
    fill_rounded(p, 7, 14, 25, 29, 3, hexc("c8ced8"))


def mod_icon(p):
    fill_rounded(p, 4, 4, 28, 28, 6, hexc("ffc233"))
    fill_rounded(p, 11, 11, 21, 21, 3, hexc("141414"))


# ---- skins ---------------------------------------------------------------------------------------

STATES = ["normal", "highlighted", "pushed", "disabled"]
# The item kinds (the words the item descriptions keep) and their colours; "normal" for an item of
# no known kind.
KIND_COLOURS = [("normal", "9ea6b0"), ("block", "4f8fd6"), ("part", "e0a030"), ("interactive", "49b86a"),
                ("consumable", "d05a8a"), ("tool", "c9573f")]
CHECKED = [s + "_checked" for s in STATES]
PICKUP_KINDS = [("PickupBgConsumables", "d05a8a"), ("PickupBgBlocks", "4f8fd6"), ("PickupBgInteractives", "49b86a"),
                ("PickupBgParts", "e0a030"), ("PickupBgTools", "c9573f")]


def nine(texture, tiles, border=BORDER, size=TILE):
    """The nine pieces of a rounded tile; tiles maps a state name to the tile's (x, y)."""
    b, m = border, size - 2 * border
    pieces = [((0, 0, b, b), "Left Top"), ((b, 0, m, b), "HStretch Top"), ((b + m, 0, b, b), "Right Top"),
              ((0, b, b, m), "Left VStretch"), ((b, b, m, m), "Stretch"), ((b + m, b, b, m), "Right VStretch"),
              ((0, b + m, b, b), "Left Bottom"), ((b, b + m, m, b), "HStretch Bottom"),
              ((b + m, b + m, b, b), "Right Bottom")]
    out = []
    for (x, y, w, h), align in pieces:
        out.append(f'        <BasisSkin type="SubSkin" offset="{x} {y} {w} {h}" align="{align}">')
        for state, (tx, ty) in tiles.items():
            out.append(f'            <State name="{state}" offset="{tx + x} {ty + y} {w} {h}"/>')
        out.append("        </BasisSkin>")
    return "\n".join(out)


def text_basis(colours, offset="0 0 32 32", kind="SimpleText", shift=False):
    lines = [f'        <BasisSkin type="{kind}" offset="{offset}" align="Stretch">']
    for state, colour in colours.items():
        lines.append(f'            <State name="{state}" colour="{mygui_colour(colour)}"' + (' shift="1"' if shift and state.startswith("pushed") else "") + "/>")
    lines.append("        </BasisSkin>")
    return "\n".join(lines)


def skin(name, size, texture, body, props=None):
    attrs = f'name="{name}" size="{size}"' + (f' texture="{texture}"' if texture else "")
    lines = [f'    <Resource type="ResourceSkin" {attrs}>']
    for k, v in (props or {}).items():
        lines.append(f'        <Property key="{k}" value="{v}"/>')
    if body:
        lines.append(body)
    lines.append("    </Resource>")
    return "\n".join(lines)


def button_skin(name, texture, font, text_colours, align="Center", offset_text="8 0 16 32"):
    tiles = {s: (i * TILE, 0) for i, s in enumerate(STATES)}
    tiles.update({s: (i * TILE, TILE) for i, s in enumerate(CHECKED)})
    return skin(name, "32 32", texture,
                nine(texture, tiles) + "\n" + text_basis(text_colours, offset=offset_text),
                {"FontName": font, "TextAlign": align})


def button_text(normal, highlighted, pushed, disabled, checked):
    return {"normal": normal, "highlighted": highlighted, "pushed": pushed, "disabled": disabled,
            "normal_checked": checked, "highlighted_checked": checked, "pushed_checked": checked,
            "disabled_checked": disabled}


def make_skins():
    dark = (20, 20, 20)
    grey = (120, 128, 140)
    skins = []
    skins.append(skin("PanelEmpty", "16 16", None, ""))
    # The dress bot's process slot: the box in the slot and the box under the pointer. Their effect
    # sub-skin glows at the box while it floats (its craft done), once the slot is given its box;
    # the other states name no effect, which ends the glow.
    box_states = ('        <BasisSkin type="EffectSkin" offset="0 0 16 16" align="Stretch">\n'
                  '            <State name="normal"/>\n'
                  '            <State name="active"/>\n'
                  '            <State name="floating" effect="Gui - DressbotBoxReady" requiresUuid="true"/>\n'
                  '        </BasisSkin>')
    skins.append(skin("DressbotProcessItem", "16 16", None, box_states))
    skins.append(skin("DressbotDragProcessItem", "16 16", None, box_states))
    # The dress bot's unboxed garment and the boxes of its row (in place and under the pointer):
    # once the widget is given its item, their effect sub-skin plays a glow behind the garment and
    # draws the box itself over its picture, its shape scaled to its cell and turned to show three
    # faces.
    def item_states(effect, extra=""):
        return ('        <BasisSkin type="EffectSkin" offset="0 0 16 16" align="Stretch">\n' +
                "".join('            <State name="%s" effect="%s" requiresUuid="true"%s/>\n' % (state, effect, extra)
                        for state in ("normal", "active", "floating")) +
                '        </BasisSkin>')
    # The garment stands upright facing the viewer (its model is y up).
    skins.append(skin("DressbotNewItem", "16 16", None, item_states("Gui - DressbotNewItem", ' eulerXYZ="90 0 180"')))
    skins.append(skin("DressbotBoxItem", "16 16", None,
                      item_states("Gui - DressbotBoxItem", ' scale="2.8" eulerXYZ="30 0 45"')))
    skins.append(skin("WhiteSkin", "16 16", "white.png",
                      '        <BasisSkin type="MainSkin" offset="0 0 16 16" align="Stretch">\n'
                      '            <State name="normal" offset="0 0 1 1"/>\n        </BasisSkin>'))
    # The older names of the in-game windows' layouts.
    skins.append(skin("PanelSkin", "16 16", "white.png",
                      '        <BasisSkin type="MainSkin" offset="0 0 16 16" align="Stretch">\n'
                      '            <State name="normal" offset="0 0 1 1"/>\n        </BasisSkin>'))
    skins.append(skin("TextSkin", "16 16", None,
                      '        <BasisSkin type="SimpleText" offset="0 0 16 16" align="Stretch">\n'
                      '            <State name="normal"/>\n        </BasisSkin>',
                      {"FontName": "Default", "TextAlign": "Left VCenter", "TextColour": mygui_colour(INK)}))
    skins.append(skin("Rounded", "32 32", "gui_round.png", nine("gui_round.png", {"normal": (0, 0)}, border=8)))
    # The frame behind it, blurred, half covered by the widget's colour.
    skins.append(skin("BlurryBackgroundSkin", "16 16", "white.png",
                      '        <BasisSkin type="BlurrySubSkin" offset="0 0 16 16" align="Stretch">\n'
                      '            <State name="normal" offset="0 0 1 1" blurThreshold="0.5"/>\n'
                      '        </BasisSkin>'))
    skins.append(skin("Backdrop", "16 16", "gui_menu_backdrop.png",
                      '        <BasisSkin type="MainSkin" offset="0 0 16 16" align="Stretch">\n'
                      '            <State name="normal" offset="0 0 64 256"/>\n        </BasisSkin>'))
    skins.append(skin("TextBox", "16 16", None,
                      '        <BasisSkin type="SimpleText" offset="0 0 16 16" align="Stretch">\n'
                      '            <State name="normal"/>\n        </BasisSkin>',
                      {"FontName": "Default", "TextAlign": "Left VCenter", "TextColour": mygui_colour(INK)}))
    # World labels: centred white text over the 3D view, no background.
    skins.append(skin("BVTextBox_NoBackground", "16 16", None,
                      '        <BasisSkin type="SimpleText" offset="0 0 16 16" align="Stretch">\n'
                      '            <State name="normal"/>\n        </BasisSkin>',
                      {"FontName": "BV_Text", "TextAlign": "Center", "TextColour": "1 1 1"}))
    skins.append(skin("ImageBox", "16 16", None,
                      '        <BasisSkin type="MainSkin" offset="0 0 16 16" align="Stretch">\n'
                      '            <State name="normal" offset="0 0 16 16"/>\n        </BasisSkin>'))
    # A line whose state is an item's kind word, drawn in that kind's colour.
    skins.append(skin("ItemColorLine", "16 16", "gui_kind_line.png",
                      '        <BasisSkin type="MainSkin" offset="0 0 16 16" align="Stretch">\n' +
                      "".join(f'            <State name="{kind}" offset="{i} 0 1 1"/>\n'
                              for i, (kind, _) in enumerate(KIND_COLOURS)) + '        </BasisSkin>'))
    # A preview canvas: the texture it draws into, stretched over the widget.
    skins.append(skin("Canvas", "16 16", None,
                      '        <BasisSkin type="MainSkin" offset="0 0 16 16" align="Stretch">\n'
                      '            <State name="normal" offset="0 0 16 16"/>\n        </BasisSkin>'))
    for i, name in enumerate(["MenuPanel", "PanelLight", "CardPanel", "MenuPanelSolid"]):
        skins.append(skin(name, "32 32", "gui_panel.png", nine("gui_panel.png", {"normal": (i * TILE, 0)})))
    # The key caps under the hint lines' key glyphs: dark behind images, orange behind key names.
    skins.append(skin("gui_keybinds_bg", "32 32", "gui_keybinds_caps.png",
                      nine("gui_keybinds_caps.png", {"normal": (0, 0)}, border=8)))
    skins.append(skin("gui_keybinds_bg_orange", "32 32", "gui_keybinds_caps.png",
                      nine("gui_keybinds_caps.png", {"normal": (TILE, 0)}, border=8)))
    # The pickup display's row backgrounds, one colour per item kind.
    for i, (name, _) in enumerate(PICKUP_KINDS):
        skins.append(skin(name, "32 32", "gui_pickup_bg.png", nine("gui_pickup_bg.png", {"normal": (i * TILE, 0)})))
    skins.append(skin("CardPanelHover", "32 32", "gui_button.png", nine("gui_button.png", {"normal": (TILE, 0)})))
    skins.append(skin("Outline", "32 32", "gui_outline.png", nine("gui_outline.png", {"normal": (0, 0)})))
    skins.append(button_skin("MenuButton", "gui_button.png", "Button",
                             button_text(INK, (255, 255, 255), dark, grey, dark)))
    skins.append(button_skin("PlainButton", "gui_button.png", "Default",
                             button_text(INK, (255, 255, 255), dark, grey, dark)))
    skins.append(button_skin("FlatButton", "gui_flat.png", "Button",
                             button_text(INK, AMBER, AMBER, grey, AMBER), align="Left VCenter", offset_text="14 0 4 32"))
    # A flat button holding one large glyph (a scroll arrow): the text takes the whole button,
    # centred; the list rows' left inset would leave a narrow button no room for it.
    skins.append(button_skin("FlatArrowButton", "gui_flat.png", "Title",
                             button_text(INK, AMBER, AMBER, grey, AMBER), offset_text="0 0 32 32"))
    skins.append(button_skin("TabButton", "gui_flat.png", "Heading",
                             button_text((170, 178, 190), INK, AMBER, grey, AMBER)))
    skins.append(button_skin("ListItem", "gui_flat.png", "Default",
                             button_text(INK, (255, 255, 255), AMBER, grey, INK), align="Left VCenter",
                             offset_text="12 0 8 32"))
    # Edit fields: the text lives in the child named "Client".
    field_tiles = {"normal": (0, 0), "highlighted": (0, 0), "pushed": (TILE, 0), "disabled": (0, 0)}
    skins.append(skin("Field", "32 32", "gui_field.png",
                      nine("gui_field.png", field_tiles, border=9) +
                      '\n        <Child type="Widget" skin="FieldClient" offset="12 4 8 24" align="Stretch" name="Client"/>',
                      {"FontName": "Default", "TextAlign": "Left VCenter", "TextColour": mygui_colour(INK)}))
    skins.append(skin("FieldClient", "16 16", None,
                      '        <BasisSkin type="EditText" offset="0 0 16 16" align="Stretch">\n'
                      '            <State name="normal"/>\n        </BasisSkin>'))
    skins.append(skin("MessageText", "16 16", None,
                      '        <Child type="Widget" skin="FieldClient" offset="0 0 16 16" align="Stretch" name="Client"/>',
                      {"FontName": "Default", "TextAlign": "Center", "TextColour": mygui_colour((210, 216, 226))}))
    # Read-only text without a frame (labels over the world): the text lives in "Client".
    skins.append(skin("EditBoxEmpty", "16 16", None,
                      '        <Child type="Widget" skin="FieldClient" offset="0 0 16 16" align="Stretch" name="Client"/>',
                      {"FontName": "Default", "TextAlign": "Center", "TextColour": mygui_colour((255, 255, 255))}))
    # Scroll bars: a rail, the thumb ("Track") and the two parts beside it.
    thumb = {"normal": (0, 0), "highlighted": (TILE, 0), "pushed": (TILE * 2, 0), "disabled": (0, 0)}
    skins.append(skin("ScrollThumb", "32 32", "gui_thumb.png", nine("gui_thumb.png", thumb, border=8)))
    skins.append(skin("ScrollPart", "16 16", None, ""))
    skins.append(skin("ScrollV", "16 64", "gui_rail.png",
                      '        <BasisSkin type="SubSkin" offset="4 0 8 64" align="HCenter VStretch">\n'
                      '            <State name="normal" offset="0 0 8 32"/>\n        </BasisSkin>\n'
                      '        <Child type="Button" skin="ScrollPart" offset="0 0 16 16" align="HStretch Top" name="FirstPart"/>\n'
                      '        <Child type="Button" skin="ScrollPart" offset="0 48 16 16" align="HStretch Bottom" name="SecondPart"/>\n'
                      '        <Child type="Button" skin="ScrollThumb" offset="0 16 16 32" align="HStretch Top" name="Track"/>',
                      {"VerticalAlignment": "true", "MinTrackSize": "24", "MoveToClick": "true"}))
    skins.append(skin("RailFilled", "8 32", "gui_rail_filled.png",
                      '        <BasisSkin type="SubSkin" offset="0 10 8 12" align="Stretch">\n'
                      '            <State name="normal" offset="0 8 8 16"/>\n        </BasisSkin>'))
    skins.append(skin("RailEmpty", "8 32", "gui_rail.png",
                      '        <BasisSkin type="SubSkin" offset="0 10 8 12" align="Stretch">\n'
                      '            <State name="normal" offset="0 8 8 16"/>\n        </BasisSkin>'))
    knob = {"normal": (0, 0), "highlighted": (TILE, 0), "pushed": (TILE * 2, 0), "disabled": (0, 0)}
    knob_body = "\n".join(
        ['        <BasisSkin type="SubSkin" offset="0 0 32 32" align="Stretch">'] +
        [f'            <State name="{s}" offset="{x} {y} 32 32"/>' for s, (x, y) in knob.items()] +
        ["        </BasisSkin>"])
    skins.append(skin("SliderKnob", "32 32", "gui_knob.png", knob_body))
    skins.append(skin("OptionSlider", "64 32", None,
                      '        <Child type="Button" skin="RailFilled" offset="0 0 16 32" align="Left VStretch" name="FirstPart"/>\n'
                      '        <Child type="Button" skin="RailEmpty" offset="48 0 16 32" align="Right VStretch" name="SecondPart"/>\n'
                      '        <Child type="Button" skin="SliderKnob" offset="16 0 32 32" align="Left VStretch" name="Track"/>',
                      {"VerticalAlignment": "false", "MinTrackSize": "32", "MoveToClick": "true"}))
    # A list of text rows: the rows ("ListItem" buttons) in "Client", the scroll bar on the right.
    skins.append(skin("ListBox", "32 32", "gui_panel.png",
                      nine("gui_panel.png", {"normal": (TILE, 0)}) +
                      '\n        <Child type="ScrollBar" skin="ScrollV" offset="14 4 16 24" align="Right VStretch" name="VScroll"/>'
                      '\n        <Child type="Widget" skin="PanelEmpty" offset="4 4 10 24" align="Stretch" name="Client"/>',
                      {"SkinLine": "ListItem", "HeightLine": "30"}))
    skins.append(skin("ItemBox", "16 16", None,
                      '        <Child type="Widget" skin="PanelEmpty" offset="0 0 16 16" align="Stretch" name="Client"/>'))
    skins.append(skin("ProgressTrack", "16 16", "white.png",
                      '        <BasisSkin type="MainSkin" offset="0 0 16 16" align="Stretch">\n'
                      '            <State name="normal" offset="0 0 1 1"/>\n        </BasisSkin>'))
    skins.append(skin("LoadingBar", "32 32", "gui_round.png",
                      nine("gui_round.png", {"normal": (0, 0)}, border=8) +
                      '\n        <Child type="Widget" skin="PanelEmpty" offset="3 3 26 26" align="Stretch" name="Client"/>',
                      {"TrackSkin": "AmberTrack", "TrackWidth": "1", "TrackFill": "true"}))
    skins.append(skin("AmberTrack", "32 32", "gui_button.png", nine("gui_button.png", {"normal": (TILE * 2, 0)}, border=6)))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<MyGUI type="Resource" version="1.1">\n' + "\n".join(skins) +
            "\n</MyGUI>\n")


# Script windows (HUD pieces and pop-ups) each have a shared and an overlapped layer.
LAYERS = [("Wallpaper", False), ("Back", True), ("LuaHudShared", True, "SharedLayer"), ("LuaHudOverlapped", True),
          ("Main", True), ("MainMenu", True), ("Overlapped", True), ("Middle", True),
          ("LuaPopupShared", True, "SharedLayer"), ("LuaPopupOverlapped", True), ("FadeMiddle", True), ("BlackFade", False), ("Popup", True), ("DragAndDrop", False), ("Info", True), ("ToolTip", False),
          ("Pointer", False)]


def make_layers():
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<!-- The toolkit reads a layer\'s properties by the file\'s version: without one it looks for the',
             '     old "peek" attribute and every layer ignores the mouse. Bottom to top. -->',
             '<MyGUI type="Layer" version="1.2">']
    for name, pick, *kind in LAYERS:
        lines.append(f'    <Layer name="{name}" type="{kind[0] if kind else "OverlappedLayer"}">')
        lines.append(f'        <Property key="Pick" value="{"true" if pick else "false"}"/>')
        lines.append("    </Layer>")
    lines.append("</MyGUI>")
    return "\n".join(lines) + "\n"


FONTS = [("Default", "DejaVuSans.ttf", 12, 0), ("Small", "DejaVuSans.ttf", 10, 0),
         ("Button", "DejaVuSans-Bold.ttf", 14, 0), ("Heading", "DejaVuSans-Bold.ttf", 15, 0),
         ("Title", "DejaVuSans-Bold.ttf", 24, 0), ("Logo", "DejaVuSans-Bold.ttf", 46, 2),
         ("BV_Text", "DejaVuSans-Bold.ttf", 30, 0), ("X_Hud_PlayerName", "DejaVuSans-Bold.ttf", 18, 0),
         # The quantity over an item stack lying in the world.
         ("X_Hud_ItemStack", "DejaVuSans-Bold.ttf", 16, 0),
         # Editor labels, buttons and menus.
         ("BV_LabelTiny", "DejaVuSans.ttf", 11, 0)]


def make_fonts():
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             "<!-- Sizes for a GUI 720 lines high; the font cache scales them to the other heights. DejaVu",
             "     (fonts-dejavu-core, free licence). -->",
             '<MyGUI type="Resource" version="1.1">']
    for name, source, size, spacing in FONTS:
        lines.append(f'    <Resource type="ResourceTrueTypeFont" name="{name}">')
        lines.append(f'        <Property key="Source" value="{source}"/>')
        lines.append(f'        <Property key="Size" value="{size}"/>')
        lines.append(f'        <Property key="LetterSpacing" value="{spacing}"/>')
        lines.append("    </Resource>")
    lines.append("</MyGUI>")
    return "\n".join(lines) + "\n"


# Fonts that draw what players type (chat, player and world names, sign texts, script texts) keep
# every glyph; the others are also asked to draw texts made in code (numbers, names of things,
# tag texts set at run time), so they carry the Latin letters on top of what their layouts show.
ALLOW_ALL_FONTS = ("Default", "X_Hud_PlayerName")
CODE_TEXT = "".join(chr(c) for c in list(range(32, 127)) + list(range(160, 384)))


def make_manual_font_data():
    from xml.sax.saxutils import quoteattr
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             "<!-- Characters the fonts draw beside their layouts' captions. -->"]
    for name, _source, _size, _spacing in FONTS:
        lines.append(f'<Font name="{name}">')
        if name in ALLOW_ALL_FONTS:
            lines.append('    <Data type="Override" value="Allow all"/>')
        else:
            lines.append(f'    <Data type="Text" value={quoteattr(CODE_TEXT)}/>')
        lines.append("</Font>")
    return "\n".join(lines) + "\n"
