"""The lift's windows: the blueprint export window (a creation on the lift), the blueprint import
window (the blueprints to put on an empty lift), their cells and texts, in a 1920 x 1080 design
space (the cells in their own sizes)."""
from layout import W
from layouts import AMBER, DIM, GREY, INK, button, empty, panel, text

AREA = (1920, 1080)
FOLDER = "Lift/"

TAGS = {
    "STEAM_WORKSHOP_EXPORT_UNNAMED": "Unnamed creation",
    "STEAM_WORKSHOP_NO_DESCRIPTION": "No description",
    "STEAM_WORKSHOP_IMPORT": "Import",
    "STEAM_WORKSHOP_SAVE": "Save",
    "STEAM_WORKSHOP_DELETE": "Delete",
    "STEAM_WORKSHOP_PARTS": "Parts",
    "STEAM_WORKSHOP_DESCRIPTION": "Description",
    "STEAM_WORKSHOP_SEARCH": "Search",
    "STEAM_WORKSHOP_EXPORT_TITLE": "Save creation",
    "STEAM_WORKSHOP_IMPORT_TITLE": "Blueprints",
    "STEAM_WORKSHOP_IMPORT_MODS_MISSING": "A part of this blueprint is not installed",
    "STEAM_WORKSHOP_IMPORT_PARTS_MISSING": "You do not carry every part of this blueprint",
    "MENU_YN_MESSAGE_OVERWRITE_BLUEPRINT": "A blueprint of that name exists. Overwrite it?",
    "MENU_YN_MESSAGE_DELETE_BLUEPRINT": "Delete this blueprint for good?",
    "MENU_YN_MESSAGE_DELETE_FROM_LIFT": "Remove the creation from the lift?",
    "ALERT_NOT_THE_CREATOR_OF_BLUEPRINT": "Only its creator can overwrite this blueprint",
    "ALERT_INVALID_JSON": "The blueprint is not a valid blueprint",
    "ALERT_FAILED_TO_PARSE_JSON": "The blueprint could not be read",
    "ALERT_NON_EXISTING_SHAPE": "The blueprint uses a part that is not installed",
    "ALERT_FAILED_TO_BUILD_SHAPE": "A part of the blueprint could not be built",
    "ALERT_EMPTY_RIGID_BODY": "The blueprint holds an empty body",
    "ALERT_INVALID_JOINT_POSITIONS": "A joint of the blueprint is out of place",
    "ALERT_JOINT_CONNECTION_ERROR": "A joint of the blueprint connects nothing",
    "ALERT_CONTROLLER_CONNECTION_ERROR": "A connection of the blueprint is broken",
}


def edit(x, y, w, h, name, multiline=False, **extra):
    props = {"FontName": "Default", "TextColour": INK}
    if multiline:
        props.update({"MultiLine": "true", "WordWrap": "true", "TextAlign": "Left Top"})
    props.update(extra)
    return W("EditBox", "Field", x, y, w, h, name=name, props=props)


def details(x, w, h):
    """The right-hand panel both windows share: name, description or part counts under two tabs."""
    return [
        edit(x, 100, w, 64, "Name"),
        W("Button", "TabButton", x, 180, 200, 56, name="PartsTab", props={"Caption": "#{STEAM_WORKSHOP_PARTS}"}),
        W("Button", "TabButton", x + 210, 180, 240, 56, name="DescriptionTab",
          props={"Caption": "#{STEAM_WORKSHOP_DESCRIPTION}"}),
        panel(x, 246, w, h - 246 - 110, "DescriptionBackground", skin="WhiteSkin",
              props={"Colour": "0.10 0.11 0.12", "NeedMouse": "false"}),
        W("ItemBox", "ItemBox", x + 10, 256, w - 60, h - 266 - 120, name="PartGrid"),
        edit(x + 10, 256, w - 60, h - 266 - 120, "Description", multiline=True, Visible="false"),
        W("ScrollBar", "ScrollV", x + w - 40, 256, 30, h - 266 - 120, name="Scroll"),
    ]


def export_window():
    # The creation on the lift in a preview beside its details, which the player turns by dragging.
    details_w, preview_w = 1020, 380
    w, h = 40 + details_w + 20 + preview_w + 40, 760
    preview_x = 40 + details_w + 20
    root = panel(0, 0, w, h, "BackPanel", children=[
        text(40, 24, w - 80, 60, "#{STEAM_WORKSHOP_EXPORT_TITLE}", font="Title", colour=AMBER),
        panel(preview_x, 100, preview_w, preview_w, "PreviewBackground", skin="WhiteSkin",
              props={"Colour": "0.10 0.11 0.12", "NeedMouse": "false"}),
        W("Canvas", "Canvas", preview_x, 100, preview_w, preview_w, name="Preview"),
    ] + details(40, details_w, h) + [
        button(40, h - 90, 300, 64, "#{STEAM_WORKSHOP_SAVE}", "Save"),
        button(w - 340, h - 90, 300, 64, "#{STEAM_WORKSHOP_DELETE}", "Delete"),
    ])
    return {FOLDER + "Lift_Export.layout": ([root], AREA)}


def import_window():
    w, h = 1640, 820
    left_w = 560
    left = panel(30, 100, left_w, h - 130, "LeftPanel", skin="WhiteSkin",
                 props={"Colour": "0.10 0.11 0.12"}, children=[
                     W("ItemBox", "ItemBox", 10, 10, left_w - 60, h - 150, name="BlueprintGrid"),
                     W("ScrollBar", "ScrollV", left_w - 40, 10, 30, h - 150, name="BlueprintScroll"),
                 ])
    x = 30 + left_w + 30
    # The selected blueprint turning in a preview beside its details.
    preview_w = 380
    details_w = w - x - 30 - preview_w - 20
    preview_x = x + details_w + 20
    root = panel(0, 0, w, h, "BackPanel", children=[
        text(40, 24, 600, 60, "#{STEAM_WORKSHOP_IMPORT_TITLE}", font="Title", colour=AMBER),
        edit(w - 30 - 500, 30, 500, 56, "Search"),
        left,
        panel(preview_x, 100, preview_w, preview_w, "PreviewBackground", skin="WhiteSkin",
              props={"Colour": "0.10 0.11 0.12", "NeedMouse": "false"}),
        W("Canvas", "Canvas", preview_x, 100, preview_w, preview_w, name="Preview"),
    ] + details(x, details_w, h) + [
        text(x, 164, w - x - 30, 16, "", name="ByUser", colour=GREY, props={"Visible": "false"}),
        # Why the selected blueprint cannot be imported, in the part grid's place.
        text(x + 10, 256, details_w - 60, 160, "", name="ImportMessage", colour=AMBER, align="Center",
             props={"Visible": "false", "WordWrap": "true"}),
        button(x, h - 90, 300, 64, "#{STEAM_WORKSHOP_IMPORT}", "Import"),
        button(x + 320, h - 90, 260, 64, "#{STEAM_WORKSHOP_DELETE}", "Delete"),
        button(w - 300, h - 90, 270, 64, "#{SHARE}", "Upload"),
        button(w - 390, 100, 64, 64, "", "CameraIcon", Visible="false"),
        button(w - 390, 100, 64, 64, "", "SteamPageIcon", Visible="false"),
        button(w - 300 - 520, 30, 240, 56, "#{STEAM_WORKSHOP_BLUEPRINTS}", "Steam"),
    ])
    cell = 114
    item = [W("Button", "TabButton", 3, 3, cell - 6, cell - 6, name="MainPanel", children=[
        W("ImageBox", "ImageBox", 8, 8, cell - 22, cell - 22, name="Icon", props={"NeedMouse": "false"}),
        text(4, cell - 40, cell - 14, 30, "", name="Title", colour=INK, align="Center"),
        W("ImageBox", "ImageBox", cell - 40, 4, 30, 30, name="SteamIcon", props={"Visible": "false", "NeedMouse": "false"}),
        empty(cell - 40, 4, 30, 30, "Workshop", props={"Visible": "false"}),
    ])]
    slot = 111
    part = [panel(3, 3, slot - 6, slot - 6, "Back", skin="WhiteSkin", props={"Colour": "0.16 0.17 0.19", "NeedMouse": "false"}, children=[
        W("ImageBox", "ImageBox", 10, 6, slot - 26, slot - 40, name="Icon", props={"NeedMouse": "false"}),
        # The item's name, for an item without a picture.
        text(4, 6, slot - 14, slot - 44, "", name="ItemName", colour=GREY, align="Center",
             props={"WordWrap": "true"}),
        text(4, slot - 40, slot - 14, 30, "", name="ItemCount", colour=INK, align="Right VCenter",
             props={"Visible": "false"}),
    ])]
    return {
        FOLDER + "Lift_Import.layout": ([root], AREA),
        FOLDER + "Lift_Import_BlueprintItem.layout": (item, (cell, cell)),
        FOLDER + "Lift_PartItem.layout": (part, (slot, slot)),
    }


def all_layouts():
    out = {}
    out.update(export_window())
    out.update(import_window())
    return out
