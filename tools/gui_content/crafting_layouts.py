"""The crafting station windows in the 1920 x 1080 design space: the workbench (its recipe grid, the
selected recipe's details with the materials and the Craft button, the crafting slot), the craft bot
(kind tabs over its recipes, the same details, eight crafting slots, their badges and the upgrade),
the recipe board (a script's window of a list, a preview and a material grid) and the cells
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
    "CRAFTBOT_TITLE": "Craftbot",
    "CRAFTBOT_UPGRADE": "Upgrade",
    "WRENCHER_STATION_TITLE": "Station hub",
    "WRENCHER_CRAFTBOT": "Craftbot",
    "WRENCHER_COOKBOT": "Cookbot",
    "WRENCHER_REFINERYBOT": "Refinerybot",
    "WRENCHER_DRESSBOT": "Dressbot",
    "WRENCHER_RESOURCEBOT": "Resourcebot",
    "DRESSBOT_TITLE": "Dressbot",
    "DRESSBOT_MAKE": "Drop a garment box here",
    "DRESSBOT_INSTRUCTION": "Drag a box from your boxes into the slot, then craft it",
    "DRESSBOT_UNBOX": "Unbox",
    "DRESSBOT_REWARD": "You got",
    "DRESSBOT_BOXES_BEFORE": "You have",
    "DRESSBOT_BOXES_AFTER": "boxes",
    "TIME": "Time",
    "HIDEOUT_TITLE": "Trader",
    "INVENTORY_NO_DESCRIPTION": "No description.",
    "HIDEOUT_RECEIVE": "You get",
    "HIDEOUT_PRICE": "Price",
    "HIDEOUT_TRADE": "Trade",
    "HIDEOUT_BANANA": "Banana",
    "HIDEOUT_BERRY": "Berry",
    "HIDEOUT_BROCCOLI": "Broccoli",
    "HIDEOUT_ORANGE": "Orange",
    "HIDEOUT_PINEAPPLE": "Pineapple",
    "HIDEOUT_BEET": "Beet",
    "HIDEOUT_TOMATO": "Tomato",
    "HIDEOUT_CARROT": "Carrot",
    "HIDEOUT_FARMER": "Farmer",
    "RECIPEBOARD_TITLE": "Recipe board",
    "RECIPEBOARD_MAKES": "Makes",
    "RECIPEBOARD_READY": "You have all it takes",
    "RECIPEBOARD_CLOSE": "Close",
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
                                                                   "NeedMouse": "false"}, children=[
            text(0, 116, 143, 40, "", name="UnlockLevel", font="Small", colour=GREY, align="Center")]),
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
        # The selected item turning, beside its ratings.
        W("Canvas", "Canvas", 520, 196, side_w - 520, 180, name="Preview", props={"NeedMouse": "false"}),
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


def badge(x, y, name, colour):
    """A round count of slots: the number in its text over the disc."""
    return W("ImageBox", "ImageBox", x, y, 44, 44, name=name, props={"NeedMouse": "false", "Visible": "false"},
             children=[panel(0, 0, 44, 44, skin="WhiteSkin", props={"Colour": colour, "NeedMouse": "false"}),
                       text(0, 0, 44, 44, "0", name="Count", font="Small", colour="0.05 0.05 0.06", align="Center")])


def craftbot_window():
    cols, rows = 6, 4
    grid_w, grid_h = cols * RECIPE_CELL, rows * RECIPE_CELL
    side_x = 30 + grid_w + 40 + 30
    side_w = 620
    width = side_x + side_w + 30
    # Two rows of three, so that every kind's name fits its tab.
    tabs = [button(30 + (i % 3) * 232, 84 + (i // 3) * 58, 226, 52, f"#{{{tag}}}", name, skin="TabButton",
                   FontName="Small")
            for i, (name, tag) in enumerate([
                ("All", "INVENTORY_TAB_ALL"), ("tool", "INVENTORY_TAB_TOOL"), ("block", "INVENTORY_TAB_BLOCK"),
                ("interactive", "INVENTORY_TAB_INTERACTIVE"), ("part", "INVENTORY_TAB_PART"),
                ("consumable", "INVENTORY_TAB_CONSUMABLE")])]
    side = [
        text(0, 0, side_w, 56, "", name="ItemName", font="Title", colour=INK),
        W("EditBox", "Field", 0, 60, side_w - 40, 100, name="ItemDescription",
          props={"FontName": "Small", "TextColour": INK, "MultiLine": "true", "WordWrap": "true", "TextAlign": "Left Top",
                 "ReadOnly": "true"}),
        vscroll(side_w - 34, 60, 30, 100, "DescriptionSlider"),
    ]
    for i, (name, tag) in enumerate(zip(RATINGS, ["CRAFTING_WEIGHT", "CRAFTING_DURABILITY", "CRAFTING_FRICTION",
                                                  "CRAFTING_BUOYANCY"])):
        side += rating_row(0, 168 + i * 32, name, tag)
    side += [
        text(0, 300, 200, 34, "#{CRAFTING_FLAMMABLE}", colour=GREY, font="Small"),
        text(210, 300, 200, 34, "", name="FlammableText", font="Small", colour=INK),
        text(0, 334, 300, 34, "#{CRAFTING_MATERIALS}", colour=GREY, font="Small"),
        item_box(0, 368, side_w, 90, "MaterialGrid"),
        text(0, 470, 120, 40, "#{CRAFTING_TIME}", colour=GREY, font="Small"),
        text(120, 470, 200, 40, "", name="Time", colour=AMBER),
        button(side_w - 260, 464, 260, 56, "#{CRAFTING_CRAFT}", "Craft", skin="MenuButton"),
        # The selected item turning, beside its ratings.
        W("Canvas", "Canvas", 520, 168, side_w - 520, 160, name="Preview", props={"NeedMouse": "false"}),
    ]
    grid_y = 84 + 2 * 58 + 6
    process_y = grid_y + grid_h + 20
    # The slots' grid has room to spare, so that its eight cells always stay on one row.
    process_w = 8 * 147 + 24
    children = [
        heading(30, 14, 600, 56, "#{CRAFTBOT_TITLE}", name="Title"),
        *tabs,
        item_box(30, grid_y, grid_w, grid_h, "RecipeGrid"),
        W("ItemBox", "ItemBox", 30, grid_y, grid_w, grid_h, name="SearchResultGrid",
          props={"VerticalAlignment": "true", "Visible": "false"}),
        vscroll(30 + grid_w + 6, grid_y, 30, grid_h, "Slider"),
        empty(side_x, 84, side_w, 530, "SideMainPanel", side),
        badge(30, process_y + 20, "UnlockedSlots", "0.55 0.8 0.95"),
        badge(30, process_y + 80, "CompletedSlots", "0.81 0.96 0.17"),
        W("Widget", "PanelEmpty", 30, process_y + 140, 20, 20, name="PipeConnection", props={"Visible": "false"}),
        item_box(90, process_y, process_w, 174, "ProcessGrid"),
        W("Button", "MenuButton", width - 330, 14, 300, 60, name="Upgrade", props={"Caption": ""}, children=[
            text(16, 0, 150, 60, "#{CRAFTBOT_UPGRADE}", font="Small", colour=INK),
            text(160, 0, 124, 60, "", name="UpgradeCost", font="Small", colour=INK, align="Right VCenter")]),
    ]
    width = max(width, 90 + process_w + 30)
    height = process_y + 174 + 30
    return {"Interactable/Interactable_CraftBot.layout": ([
        panel((1920 - width) // 2, (1080 - height) // 2, width, height, "BackPanel", children=children),
    ], AREA)}


def wrencher_station_window():
    """The station hub: a column of the five bot tabs beside the chosen bot's entry."""
    bots = [("CraftBot", "WRENCHER_CRAFTBOT"), ("CookBot", "WRENCHER_COOKBOT"),
            ("RefineryBot", "WRENCHER_REFINERYBOT"), ("DressBot", "WRENCHER_DRESSBOT"),
            ("ResourceBot", "WRENCHER_RESOURCEBOT")]
    side_x, side_w = 30 + 320 + 40, 620
    width, height = side_x + side_w + 30, 84 + 5 * 84 + 30
    side = [
        text(0, 0, side_w, 56, "", name="ItemName", font="Title", colour=INK),
        W("EditBox", "Field", 0, 64, side_w - 210, 150, name="ItemDescription",
          props={"FontName": "Small", "TextColour": INK, "MultiLine": "true", "WordWrap": "true", "TextAlign": "Left Top",
                 "ReadOnly": "true"}),
        text(0, 230, 300, 34, "#{CRAFTING_MATERIALS}", colour=GREY, font="Small"),
        item_box(0, 266, side_w, 90, "MaterialGrid"),
        button(side_w - 260, 376, 260, 60, "#{CRAFTING_CRAFT}", "Craft", skin="MenuButton"),
        # The entry's item turning, beside its description.
        W("Canvas", "Canvas", side_w - 190, 64, 190, 150, name="Preview", props={"NeedMouse": "false"}),
    ]
    children = [heading(30, 14, 600, 56, "#{WRENCHER_STATION_TITLE}", name="Title")]
    children += [button(30, 84 + i * 84, 320, 72, f"#{{{tag}}}", name, skin="TabButton", FontName="Default")
                 for i, (name, tag) in enumerate(bots)]
    children.append(empty(side_x, 84, side_w, 440, "SideMainPanel", side))
    return {"Interactable/Interactable_WrencherStation.layout": ([
        panel((1920 - width) // 2, (1080 - height) // 2, width, height, "BackPanel", children=children),
    ], AREA)}


def hideout_window():
    """The hideout trader: the trades, the stock of the nine goods and the selected trade."""
    cols, rows = 6, 5
    grid_w, grid_h = cols * RECIPE_CELL, rows * RECIPE_CELL
    side_x, side_w = 30 + grid_w + 40 + 30, 560
    width = side_x + side_w + 30
    goods = [("BananaCount", "HIDEOUT_BANANA"), ("BerryCount", "HIDEOUT_BERRY"), ("BroccoliCount", "HIDEOUT_BROCCOLI"),
             ("OrangeCount", "HIDEOUT_ORANGE"), ("PineappleCount", "HIDEOUT_PINEAPPLE"), ("BeetCount", "HIDEOUT_BEET"),
             ("TomatoCount", "HIDEOUT_TOMATO"), ("CarrotCount", "HIDEOUT_CARROT"), ("FarmerCount", "HIDEOUT_FARMER")]
    stock = []
    for i, (name, tag) in enumerate(goods):
        x, y = 30 + (i % 5) * 150, 84 + (i // 5) * 40
        stock += [text(x, y, 96, 36, f"#{{{tag}}}", colour=GREY, font="Small"),
                  text(x + 96, y, 50, 36, "0", name=name, font="Small", colour=AMBER)]
    grid_y = 84 + 2 * 40 + 16
    side = [
        W("EditBox", "Field", 0, 0, side_w, 56, name="Title",
          props={"FontName": "Title", "TextColour": INK, "ReadOnly": "true"}),
        W("EditBox", "Field", 0, 64, side_w, 130, name="Description",
          props={"FontName": "Small", "TextColour": INK, "MultiLine": "true", "WordWrap": "true", "TextAlign": "Left Top",
                 "ReadOnly": "true"}),
        text(0, 206, 200, 34, "#{HIDEOUT_RECEIVE}", colour=GREY, font="Small"),
        W("ImageBox", "ImageBox", 0, 244, 74, 74, name="ReceiveIcon", props={"NeedMouse": "false", "Visible": "false"}),
        text(90, 244, 200, 74, "", name="ReceiveQuantity", font="Default", colour=INK),
        text(0, 330, 200, 34, "#{HIDEOUT_PRICE}", colour=GREY, font="Small"),
        item_box(0, 366, side_w, 70, "MaterialGrid"),
        # The traded item turning, beside what the player receives.
        W("Canvas", "Canvas", side_w - 240, 206, 240, 150, name="Preview", props={"NeedMouse": "false"}),
        button(side_w - 260, grid_h - 60, 260, 60, "#{HIDEOUT_TRADE}", "Trade", skin="MenuButton"),
    ]
    children = [heading(30, 14, 600, 56, "#{HIDEOUT_TITLE}", name="Title"), *stock,
                item_box(30, grid_y, grid_w, grid_h, "TradeGrid"),
                vscroll(30 + grid_w + 6, grid_y, 30, grid_h, "Slider"),
                empty(side_x, grid_y, side_w, grid_h, "SideMainPanel", side)]
    height = grid_y + grid_h + 30
    return {"Interactable/Interactable_Hideout.layout": ([
        panel((1920 - width) // 2, (1080 - height) // 2, width, height, "BackPanel", children=children),
    ], AREA)}


def dressbot_window():
    """The dress bot: the row of the player's garment boxes with its arrows, the one process slot with
    what it asks for (material, time, Craft), the craft's progress, Unbox, and the unboxed garment."""
    width, height = 1000, 860
    slot = 260
    slot_x, slot_y = (width - slot) // 2, 100
    row_y = 620
    children = [
        heading(30, 14, 600, 56, "#{DRESSBOT_TITLE}", name="Title"),
        panel(slot_x - 20, slot_y - 20, slot + 40, slot + 40, "EffectBackground", skin="TabButton",
              props={"NeedMouse": "false"}),
        panel(slot_x, slot_y, slot, slot, "SlotBackground", skin="WhiteSkin",
              props={"Colour": "0.16 0.17 0.22", "NeedMouse": "false"}),
        text(slot_x, slot_y, slot, slot, "#{DRESSBOT_MAKE}", name="MakeButton", font="Small", colour=DIM,
             align="Center", props={"WordWrap": "true"}),
        W("ItemBox", "ItemBox", slot_x, slot_y, slot, slot, name="ProcessGrid"),
        W("EffectWidget", "DressbotNewItem", slot_x + 30, slot_y + 30, slot - 60, slot - 60, name="NewItem",
          props={"NeedMouse": "false", "Visible": "false"}),
        text(30, slot_y + slot + 30, width - 60, 40, "", name="MaterialCost", font="Default", colour=INK,
             align="Center"),
        text(30, slot_y + slot + 70, width - 60, 36, "", name="TimePreview", font="Small", colour=GREY,
             align="Center", props={"Visible": "false"}),
        text(30, slot_y + slot + 70, width - 60, 36, "", name="ItemName", font="Default", colour=AMBER,
             align="Center"),
        text(30, 70, width - 60, 30, "#{DRESSBOT_REWARD}", name="RewardText", font="Small", colour=GREY,
             align="Center", props={"Visible": "false"}),
        empty(slot_x - 60, slot_y + slot + 30, slot + 120, 70, "Progress", [
            W("ProgressBar", "LoadingBar", 0, 0, slot + 120, 22, name="ProgressBar", props={"NeedMouse": "false"}),
            text(0, 28, slot + 120, 36, "", name="ProgressTime", font="Small", colour=INK, align="Center"),
        ], props={"Visible": "false"}),
        button((width - 260) // 2, slot_y + slot + 116, 260, 60, "#{CRAFTING_CRAFT}", "CraftButton",
               Visible="false"),
        button((width - 260) // 2, slot_y + slot + 116, 260, 60, "#{DRESSBOT_UNBOX}", "UnboxButton",
               Visible="false"),
        button((width - 260) // 2, slot_y + slot + 116, 260, 60, "#{CRAFTING_COLLECT}", "CollectButton",
               Visible="false"),
        text(30, row_y - 44, width - 60, 36, "#{DRESSBOT_INSTRUCTION}", name="InstructionText", font="Small",
             colour=DIM, align="Center"),
        # No-break spaces around the count: each part of the line is as wide as its text.
        empty(0, row_y + 170, 400, 36, "BoxCountPanel", [
            text(0, 0, 150, 36, "#{DRESSBOT_BOXES_BEFORE}\u00a0", name="PartOne", font="Small", colour=GREY),
            text(150, 0, 40, 36, "0", name="BoxCount", font="Small", colour=AMBER),
            text(190, 0, 150, 36, "\u00a0#{DRESSBOT_BOXES_AFTER}", name="PartTwo", font="Small", colour=GREY),
        ]),
        button(20, row_y + 40, 70, 80, "<", "Left", skin="FlatArrowButton"),
        W("ItemBox", "ItemBox", 100, row_y, width - 200, 160, name="BoxGrid", props={"VerticalAlignment": "false"}),
        button(width - 90, row_y + 40, 70, 80, ">", "Right", skin="FlatArrowButton"),
    ]
    return {"Interactable/Interactable_DressBot.layout": ([
        panel((1920 - width) // 2, (1080 - height) // 2, width, height, "BackPanel", children=children),
    ], AREA)}


def dressbot_box_cell():
    """A garment box of the row: its background and the box drawn in place or under the pointer."""
    return ([W("Button", "TabButton", 4, 4, 132, 152, name="Background", align="Stretch",
               props={"NeedMouse": "false"}),
             W("EffectWidget", "DressbotBoxItem", 14, 14, 112, 132, name="Effect", align="Stretch",
               props={"NeedMouse": "false"}),
             W("EffectWidget", "DressbotBoxItem", 14, 14, 112, 132, name="DragEffect", align="Stretch",
               props={"NeedMouse": "false", "Visible": "false"})], (140, 160))


def hideout_ingredient_cell():
    """A price entry: the item's icon (or name) and the have/need count below."""
    return ([panel(1, 1, 43, 64, "MainPanel", skin="WhiteSkin", props={"Colour": "0.09 0.1 0.14", "NeedMouse": "false"},
                   children=[
        W("ImageBox", "ImageBox", 4, 2, 36, 36, name="ItemIcon", props={"NeedMouse": "false", "Visible": "false"}),
        text(1, 1, 41, 38, "", name="ItemName", font="Small", colour=INK, align="Center"),
        text(0, 40, 43, 22, "", name="Quantity", font="Small", colour=INK, align="Center"),
    ])], (45, 66))


def recipe_board_window():
    """The recipe board: the craftbot's recipes in a grid of rows, the chosen one's item turning,
    its materials with what the player holds of each, and the note that shows when all are held."""
    width, height = 1120, 700
    children = [
        heading(30, 14, 600, 56, "#{RECIPEBOARD_TITLE}", name="Title"),
        item_box(30, 84, 420, 586, "RecipeGrid"),
        W("Canvas", "Canvas", 480, 84, 300, 300, name="Preview", props={"NeedMouse": "false"}),
        text(800, 84, 290, 56, "", name="ItemName", font="Heading", colour=INK),
        text(800, 150, 120, 40, "#{RECIPEBOARD_MAKES}", colour=GREY, font="Small"),
        text(920, 150, 170, 40, "", name="Makes", colour=AMBER),
        text(480, 400, 300, 34, "#{CRAFTING_MATERIALS}", colour=GREY, font="Small"),
        item_box(480, 436, 610, 90, "MaterialGrid"),
        text(480, 560, 610, 40, "#{RECIPEBOARD_READY}", name="Ready", colour=AMBER,
             props={"Visible": "false"}),
        button(830, 610, 260, 60, "#{RECIPEBOARD_CLOSE}", "Close", skin="MenuButton"),
    ]
    return {"Interactable/Interactable_RecipeBoard.layout": ([
        panel((1920 - width) // 2, (1080 - height) // 2, width, height, "BackPanel", children=children),
    ], AREA)}


def recipe_board_recipe_cell():
    """A recipe row on the board: a button over the whole row (selected while it is the player's
    choice) with the item's icon, its name and the mark of the recipe the board shows."""
    return ([W("Button", "TabButton", 2, 2, 416, 80, name="Choose", align="Stretch", children=[
        W("ImageBox", "ImageBox", 8, 6, 68, 68, name="Icon", props={"NeedMouse": "false"}),
        text(88, 6, 280, 68, "", name="RecipeName", colour=INK),
        text(372, 6, 36, 68, "", name="Chosen", colour=AMBER, align="Center"),
    ])], (420, 84))


def recipe_board_material_cell():
    """A material on the recipe board: its icon and the have/need count below."""
    return ([panel(2, 2, 62, 86, "MainPanel", skin="WhiteSkin", props={"Colour": "0.09 0.1 0.14", "NeedMouse": "false"},
                   children=[
        W("ImageBox", "ImageBox", 5, 4, 52, 52, name="Icon", props={"NeedMouse": "false"}),
        text(0, 58, 62, 26, "", name="Quantity", font="Small", colour=INK, align="Center"),
    ])], (66, 90))


def all_layouts():
    out = {
        "Interactable/Interactable_Workbench_GridItem.layout": recipe_cell(),
        "Interactable/Interactable_CraftBot_GridItem.layout": recipe_cell(),
        "Interactable/Interactable_CraftBot_IngredientItem.layout": material_cell(),
        "Interactable/Interactable_CraftBot_ProcessItem.layout": process_cell(),
    }
    out.update(workbench_window())
    out.update(craftbot_window())
    out.update(wrencher_station_window())
    out.update(hideout_window())
    out["Interactable/Interactable_Hideout_IngredientItem.layout"] = hideout_ingredient_cell()
    out.update(dressbot_window())
    out["Interactable/Interactable_DressBot_GridItem.layout"] = dressbot_box_cell()
    out.update(recipe_board_window())
    out["Interactable/Interactable_RecipeBoard_RecipeItem.layout"] = recipe_board_recipe_cell()
    out["Interactable/Interactable_RecipeBoard_MaterialItem.layout"] = recipe_board_material_cell()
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
