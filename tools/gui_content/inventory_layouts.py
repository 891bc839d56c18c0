"""The inventory window and the item cells every item grid shares (1920 x 1080 design space for the
window, the cells in their own 74 x 74): the catalogue or inventory grid with its kind tabs, search
box and bar, the window's hotbar strip with its row buttons, and the tooltip panel of a hovered item
(its name over a line in its kind's colour, its turning model, description, ratings and whether it
burns)."""
from crafting_layouts import RATINGS, rating_row
from layout import W
from layouts import AREA, GREY, INK, button, empty, heading, item_box, panel, text, vscroll

TAGS = {
    "INVENTORY_TITLE": "Inventory",
    "INVENTORY_TAB_ALL": "All",
    "INVENTORY_TAB_TOOL": "Tools",
    "INVENTORY_TAB_BLOCK": "Blocks",
    "INVENTORY_TAB_INTERACTIVE": "Interactive",
    "INVENTORY_TAB_PART": "Parts",
    "INVENTORY_TAB_CONSUMABLE": "Consumables",
    "INVENTORY_TAB_MOD": "Mods",
    "INVENTORY_SEARCH": "Search",
    "INVENTORY_HOTBAR": "Hotbar",
}

CELL = (74, 74)
# A cell of the window's grids is 74 pixels at 720 lines: 111 at 1080.
CELL_1080 = 111
COLUMNS = 10
ROWS = 4
TABS = [("All", "INVENTORY_TAB_ALL"), ("tool", "INVENTORY_TAB_TOOL"), ("block", "INVENTORY_TAB_BLOCK"),
        ("interactive", "INVENTORY_TAB_INTERACTIVE"), ("part", "INVENTORY_TAB_PART"),
        ("consumable", "INVENTORY_TAB_CONSUMABLE"), ("Mod", "INVENTORY_TAB_MOD")]


def cell(binding=False):
    """One item cell: its panel, the icon (or the item's name while it has none) and the count."""
    children = [
        W("ImageBox", "ImageBox", 5, 5, 64, 64, name="ItemIcon", props={"NeedMouse": "false", "Visible": "false"}),
        text(3, 3, 68, 68, "", name="ItemName", font="Small", colour=INK, align="Center"),
        text(30, 52, 40, 20, "", name="ItemCount", font="Small", colour=INK, align="Right VCenter"),
    ]
    if binding:
        children.append(text(4, 2, 24, 18, "", name="Binding", font="Small", colour=GREY))
    return ([W("Widget", "WhiteSkin", 2, 2, 70, 70, name="MainPanel", align="Stretch",
               props={"Colour": "0.09 0.1 0.14", "Alpha": "0.85", "NeedMouse": "false"}, children=children)],
            CELL)


# The kinds of item a part's container holds, each with the tint of its cells' frame.
CONTAINER_KINDS = [("Ammunition", "0.72 0.52 0.2"), ("Battery", "0.3 0.62 0.86"), ("Chemical", "0.62 0.32 0.78"),
                   ("Fertilizer", "0.52 0.4 0.24"), ("Gas", "0.86 0.3 0.24"), ("Seed", "0.36 0.68 0.3"),
                   ("Water", "0.2 0.5 0.9")]


def kind_cell(tint):
    """A cell of a kind's container: the plain cell inside a frame of the kind's tint."""
    (children, size) = cell()
    return ([W("Widget", "WhiteSkin", 0, 0, 74, 74, name="KindFrame", align="Stretch",
               props={"Colour": tint, "NeedMouse": "false"}, children=children)], size)


TOOLTIP_W = 560
PREVIEW_H = 300


def tooltip_panel():
    """The hovered item's panel; it never takes the pointer, so the cell under it keeps the hover."""
    inner = TOOLTIP_W - 40
    children = [
        # An opaque ground: the grids under the panel do not show through.
        W("Widget", "WhiteSkin", 3, 3, TOOLTIP_W - 6, 0, name="Ground",
          props={"Colour": "0.067 0.094 0.137", "NeedMouse": "false"}),
        text(20, 12, inner, 56, "", name="ItemName", font="Title", colour=INK),
        W("Widget", "ItemColorLine", 20, 70, inner, 6, name="ItemColorLine", props={"NeedMouse": "false"}),
        W("Canvas", "Canvas", 20, 90, inner, PREVIEW_H, name="Preview", props={"NeedMouse": "false"}),
        W("EditBox", "EditBoxEmpty", 20, 100 + PREVIEW_H, inner, 110, name="ItemDescription",
          props={"FontName": "Small", "TextColour": INK, "MultiLine": "true", "WordWrap": "true",
                 "TextAlign": "Left Top", "ReadOnly": "true", "NeedMouse": "false"}),
        W("Widget", "WhiteSkin", 20, 216 + PREVIEW_H, inner, 2, name="Line",
          props={"Colour": GREY, "Alpha": "0.5", "NeedMouse": "false"}),
    ]
    y = 226 + PREVIEW_H
    for i, (name, tag) in enumerate(zip(RATINGS, ["CRAFTING_WEIGHT", "CRAFTING_DURABILITY", "CRAFTING_FRICTION",
                                                  "CRAFTING_BUOYANCY"])):
        children += rating_row(0, y + i * 36, name, tag)
    children += [
        text(0, y + 144, 200, 34, "#{CRAFTING_FLAMMABLE}", colour=GREY, font="Small"),
        text(210, y + 144, 200, 34, "", name="FlammableText", font="Small", colour=INK),
    ]
    # The rating rows and the flammable line sit inside the panel's margin.
    for w in children[6:]:
        w.x += 20
    children[0].h = y + 190 - 6
    return panel(0, 0, TOOLTIP_W, y + 190, "ToolTipMainPanel", children=children,
                 props={"NeedMouse": "false", "Visible": "false"})


def inventory_window():
    grid_w = COLUMNS * CELL_1080
    grid_h = ROWS * CELL_1080
    width = grid_w + 120
    step = (width - 48) // len(TABS)
    tabs = [button(24 + i * step, 76, step - 7, 54, f"#{{{tag}}}", name, skin="TabButton", FontName="Default")
            for i, (name, tag) in enumerate(TABS)]
    hotbar_y = 218 + grid_h + 30
    children = [
        heading(30, 14, 600, 56, "#{INVENTORY_TITLE}"),
        *tabs,
        text(30, 146, 120, 54, "#{INVENTORY_SEARCH}", colour=GREY),
        W("EditBox", "Field", 150, 146, 520, 54, name="SearchBox", props={"FontName": "Default", "TextColour": INK}),
        item_box(30, 218, grid_w, grid_h, "MainItemGrid"),
        item_box(30, 218, grid_w, grid_h, "SearchResultGrid"),
        # The "Mod" page: the installed packages' sections, in a column the slider scrolls.
        empty(30, 218, grid_w, grid_h, "ModPanel", props={"Visible": "false"}),
        vscroll(grid_w + 50, 218, 36, grid_h, "Slider"),
        text(30, hotbar_y, 300, 40, "#{INVENTORY_HOTBAR}", colour=GREY),
        button(6, hotbar_y + 44, 50, CELL_1080, "<", "PrevHotbar", skin="PlainButton"),
        item_box(60, hotbar_y + 44, grid_w, CELL_1080, "HotbarGrid"),
        button(grid_w + 64, hotbar_y + 44, 50, CELL_1080, ">", "NextHotbar", skin="PlainButton"),
        empty(grid_w - 300, hotbar_y, 360, 40, "IndicatorPanel", [
            button(i * 120, 0, 110, 40, str(i + 1), f"Hotbar_{i + 1}", skin="TabButton") for i in range(3)]),
    ]
    height = hotbar_y + 44 + CELL_1080 + 24
    # Left of the quest tracker (Hud/Hud_QuestHud.layout: 460 wide, 30 from the right edge), which
    # stays on the screen beside the window in a survival game.
    left = max(30, 1920 - 30 - 460 - 40 - width)
    return {"Inventory/Inventory.layout": ([
        panel(left, 40, width, height, "InventoryPanel", children=children),
        tooltip_panel(),
    ], AREA)}


# A section of the "Mod" page at 720 lines: its header (the package's name, its creator and the
# fold button) over one row of its items' cells.
SECTION = (740, 114)


def mod_section():
    w, h = SECTION
    label_h = 40
    return ([
        W("Widget", "WhiteSkin", 0, 0, w, h, name="Background",
          props={"Colour": "0.255 0.255 0.255", "Alpha": "0.35"}),
        empty(0, 0, w, label_h, "LabelPanel", [
            text(10, 4, 420, 32, "", name="ModName", font="Default", colour=INK),
            text(440, 8, 250, 28, "", name="CreatorName", font="Small", colour=GREY, align="Right VCenter"),
        ]),
        button(w - 44, 4, 36, 32, "-", "Expand", skin="TabButton", StateSelected="true"),
        empty(0, label_h, w, h - label_h, "ItemPanel", [
            item_box(0, 0, w, h - label_h, "ItemGrid"),
        ]),
    ], SECTION)


def all_layouts():
    out = {"Interactable/ItemSlot.layout": cell(), "Inventory/Hotbar_ItemSlot.layout": cell(binding=True)}
    out["Inventory/Inventory_ModBox.layout"] = mod_section()
    for kind, tint in CONTAINER_KINDS:
        out[f"Interactable/ItemSlot_{kind}.layout"] = kind_cell(tint)
    out.update(inventory_window())
    return out
