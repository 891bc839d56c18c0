"""The container window (a chest beside the player's own items) in the 1920 x 1080 design space: the
container's grid, the player's grid, the hotbar strip with its row buttons and the take-all button.
Its cells are the shared item cells of inventory_layouts."""
from layouts import AREA, GREY, button, empty, heading, item_box, panel, text, vscroll

TAGS = {
    "CHEST_TITLE": "Chest",
    "CONTAINER_INVENTORY": "Your items",
    "CONTAINER_TAKE_ALL": "Take all",
    "CONTAINER_AMOUNT": "How many?",
    "CONTAINER_AMMUNITION_TITLE": "Ammunition",
    "CONTAINER_BATTERY_TITLE": "Batteries",
    "CONTAINER_CHEMICAL_TITLE": "Chemicals",
    "CONTAINER_FERTILIZER_TITLE": "Fertilizer",
    "CONTAINER_GAS_TITLE": "Gas canisters",
    "CONTAINER_SEED_TITLE": "Seeds",
    "CONTAINER_WATER_TITLE": "Water",
}

CELL_1080 = 111
COLUMNS = 10


def chest_window(title="#{CHEST_TITLE}", path="Interactable/Interactable_Chest.layout"):
    grid_w = COLUMNS * CELL_1080
    rows_h = 2 * CELL_1080
    width = grid_w + 120
    lower_y = 84 + rows_h + 60
    hotbar_y = lower_y + rows_h + 16
    children = [
        heading(30, 14, 600, 56, title, name="Title"),
        button(width - 290, 16, 260, 54, "#{CONTAINER_TAKE_ALL}", "TakeAll", skin="PlainButton"),
        item_box(30, 84, grid_w, rows_h, "UpperGrid"),
        vscroll(grid_w + 50, 84, 36, rows_h, "UpperScroll"),
        text(30, lower_y - 50, 600, 44, "#{CONTAINER_INVENTORY}", colour=GREY),
        item_box(30, lower_y, grid_w, rows_h, "LowerGrid"),
        vscroll(grid_w + 50, lower_y, 36, rows_h, "LowerScroll"),
        text(30, hotbar_y, 300, 40, "#{INVENTORY_HOTBAR}", colour=GREY),
        item_box(30, hotbar_y + 44, grid_w, CELL_1080, "HotbarGrid"),
        empty(grid_w - 330, hotbar_y, 360, 40, "IndicatorPanel", [
            button(i * 120, 0, 110, 40, str(i + 1), f"Hotbar_{i + 1}", skin="TabButton") for i in range(3)]),
    ]
    height = hotbar_y + 44 + CELL_1080 + 24
    return {path: ([
        panel((1920 - width) // 2, 40, width, height, "BackPanel", children=children),
    ], AREA)}


def kind_windows():
    """The container windows of a part's kind of item: the chest window under the kind's title (its
    upper grid drawn with the kind's cells by the program)."""
    from inventory_layouts import CONTAINER_KINDS
    out = {}
    for kind, _ in CONTAINER_KINDS:
        out.update(chest_window(f"#{{CONTAINER_{kind.upper()}_TITLE}}", f"Interactable/Interactable_Container{kind}.layout"))
    return out


def all_layouts():
    out = chest_window()
    out.update(kind_windows())
    return out
