"""The crafting station windows in the 1920 x 1080 design space: the workbench (its recipe grid, the
selected recipe's details with the materials and the Craft button, the crafting slot) and the cells
the stations share (a recipe, a material with its have/need count, a crafting slot), each in its own
size at a 1080-line view."""
from layout import W
from layouts import AMBER, AREA, DIM, GREY, INK, button, empty, heading, item_box, panel, text, vscroll

TAGS = {
    "WORKBENCH_TITLE": "Workbench",
    "CRAFTING_CRAFT": "Craft",
    "CRAFTING_COLLECT": "Collect",
    "CRAFTING_MATERIALS": "Materials",
    "CRAFTING_TIME": "Time",
    "CRAFTING_FLAMMABLE": "Flammable",
    "CRAFTING_WEIGHT": "Weight",
    "CRAFTING_DURABILITY": "Durability",
    "CRAFTING_FRICTION": "Friction",
    "CRAFTING_BUOYANCY": "Buoyancy",
    "MENU_YN_YES": "Yes",
    "MENU_YN_NO": "No",
}

RECIPE_CELL = 111
RATINGS = ["Weight", "Durability", "Friction", "Buoyancy"]


def recipe_cell():
    """A recipe: its item's icon (its name while it has none) and the lock mark."""
    return ([W("Button", "TabButton", 2, 2, 107, 107, name="MainPanel", align="Stretch", children=[
        W("ImageBox", "ImageBox", 8, 8, 91, 91, name="ItemIcon", props={"NeedMouse": "false", "Visible": "false"}),
        text(4, 4, 99, 99, "", name="ItemName", font="Small", colour=INK, align="Center"),
        panel(70, 6, 30, 30, "Lock", skin="WhiteSkin", props={"Colour": "0.5 0.5 0.55", "NeedMouse": "false",
                                                              "Visible": "false"}),
    ])], (RECIPE_CELL, RECIPE_CELL))


def material_cell():
    """A material of the selected recipe: icon (or name) and the have/need count below."""
    return ([panel(2, 2, 62, 86, "MainPanel", skin="WhiteSkin", props={"Colour": "0.09 0.1 0.14", "NeedMouse": "false"},
                   children=[
        W("ImageBox", "ImageBox", 5, 4, 52, 52, name="Icon", props={"NeedMouse": "false", "Visible": "false"}),
        text(2, 2, 58, 56, "", name="IconName", font="Small", colour=INK, align="Center"),
        text(0, 58, 62, 26, "", name="Quantity", font="Small", colour=INK, align="Center"),
    ])], (66, 90))


def process_cell():
    """A crafting slot: the item, its time left and progress, Collect when done, the lock marks."""
    # The panel takes the mouse (a panel that does not hides its Collect button from the pointer).
    return ([panel(2, 2, 143, 170, "MainPanel", skin="WhiteSkin", props={"Colour": "0.09 0.1 0.14"},
                   children=[
        W("ImageBox", "ImageBox", 32, 8, 80, 80, name="Icon", props={"NeedMouse": "false", "Visible": "false"}),
        empty(6, 94, 131, 70, "ProcessPanel", [
            text(0, 0, 131, 30, "", name="Time", font="Small", colour=INK, align="Center"),
            W("ProgressBar", "LoadingBar", 6, 36, 119, 18, name="Progress", props={"NeedMouse": "false"}),
        ]),
        button(10, 110, 123, 50, "#{CRAFTING_COLLECT}", "Collect", skin="PlainButton"),
        button(100, 6, 38, 38, "R", "Repeat", skin="PlainButton"),
        panel(0, 0, 143, 170, "UnlockPanel", skin="WhiteSkin", props={"Colour": "0.04 0.04 0.05", "Alpha": "0.7",
                                                                   "NeedMouse": "false"}),
        panel(52, 66, 40, 40, "Lock", skin="WhiteSkin", props={"Colour": "0.5 0.5 0.55", "NeedMouse": "false"}),
    ])], (147, 174))


def rating_row(x, y, name, tag):
    return [text(x, y, 200, 34, f"#{{{tag}}}", colour=GREY, font="Small")] + [
        W("Button", "TabButton", x + 210 + i * 30, y + 6, 24, 24, name=f"{name}_{i + 1}", props={"NeedMouse": "false"})
        for i in range(10)]


def workbench_window():
    cols, rows = 6, 5
    grid_w, grid_h = cols * RECIPE_CELL, rows * RECIPE_CELL
    side_x = 30 + grid_w + 60
    side_w = 620
    width = side_x + side_w + 30
    height = 84 + grid_h + 30
    side = [
        text(0, 0, side_w, 56, "", name="ItemName", font="Title", colour=INK),
        W("EditBox", "Field", 0, 64, side_w - 40, 120, name="ItemDescription",
          props={"FontName": "Small", "TextColour": INK, "MultiLine": "true", "WordWrap": "true", "TextAlign": "Left Top",
                 "ReadOnly": "true"}),
        vscroll(side_w - 34, 64, 30, 120, "DescriptionSlider"),
    ]
    for i, (name, tag) in enumerate(zip(RATINGS, ["CRAFTING_WEIGHT", "CRAFTING_DURABILITY", "CRAFTING_FRICTION",
                                                  "CRAFTING_BUOYANCY"])):
        side += rating_row(0, 196 + i * 36, name, tag)
    side += [
        text(0, 344, 200, 34, "#{CRAFTING_FLAMMABLE}", colour=GREY, font="Small"),
        text(210, 344, 200, 34, "", name="FlammableText", font="Small", colour=INK),
        text(0, 384, 300, 34, "#{CRAFTING_MATERIALS}", colour=GREY, font="Small"),
        item_box(0, 420, side_w, 90, "MaterialGrid"),
        text(0, 530, 120, 40, "#{CRAFTING_TIME}", colour=GREY, font="Small"),
        text(120, 530, 200, 40, "", name="Time", colour=AMBER),
        button(side_w - 260, 520, 260, 60, "#{CRAFTING_CRAFT}", "Craft", skin="MenuButton"),
        W("Widget", "PanelEmpty", 0, 0, 1, 1, name="Preview", props={"Visible": "false"}),
    ]
    children = [
        heading(30, 14, 600, 56, "#{WORKBENCH_TITLE}", name="Title"),
        item_box(30, 84, grid_w, grid_h, "RecipeGrid"),
        empty(side_x, 84, side_w, 590, "SideMainPanel", side),
        W("Button", "TabButton", side_x - 4, 84 + 590 + 6, 155, 182, name="ProcessBackground",
          props={"NeedMouse": "false"}),
        item_box(side_x, 84 + 590 + 10, 147, 174, "ProcessGrid"),
    ]
    height = max(height, 84 + 590 + 10 + 174 + 30)
    return {"Interactable/Interactable_Workbench.layout": ([
        panel((1920 - width) // 2, (1080 - height) // 2, width, height, "BackPanel", children=children),
    ], AREA)}


def all_layouts():
    out = {
        "Interactable/Interactable_Workbench_GridItem.layout": recipe_cell(),
        "Interactable/Interactable_CraftBot_IngredientItem.layout": material_cell(),
        "Interactable/Interactable_CraftBot_ProcessItem.layout": process_cell(),
    }
    out.update(workbench_window())
    return out


def seat_hud():
    """The seat's HUD: one grid over the hotbar's place (its slots are the hotbar's cells)."""
    return {"Interactable/Interactable_SeatHud.layout": ([
        W("ItemBox", "ItemBox", 0, 0, 1110, 111, name="ButtonGrid", align="Stretch")], (1110, 111))}


_crafting_layouts = all_layouts


def all_layouts():  # noqa: F811
    out = _crafting_layouts()
    out.update(seat_hud())
    return out
