"""The sensor's settings window in the 1920 x 1080 design space: the part's head, the range slider,
the mode, sound and colour-mode button pairs, the colour swatch and, beside them, the palette that
the swatch opens; and the colour cell the swatch and the palette share."""
from layout import W
from layouts import AMBER, AREA, GREY, button, empty, image, item_box, panel, text
from interactable_layouts import window_head

TAGS = {
    "CONTROLLER_SENSOR_TITLE": "Sensor",
    "CONTROLLER_SENSOR_RANGE": "Range",
    "CONTROLLER_SENSOR_MODE": "Output",
    "CONTROLLER_SENSOR_SWITCH": "Switch",
    "CONTROLLER_SENSOR_BUTTON": "Button",
    "CONTROLLER_SENSOR_SOUND": "Sound",
    "CONTROLLER_SENSOR_ON": "On",
    "CONTROLLER_SENSOR_OFF": "Off",
    "CONTROLLER_SENSOR_COLOR_MODE": "Colour",
    "CONTROLLER_SENSOR_INSTRUCTION": "Left and right change the range",
}


def color_item():
    return ([W("Button", "TabButton", 0, 0, 50, 50, name="Background", align="Stretch"),
             panel(8, 8, 34, 34, "Color", skin="WhiteSkin", align="Stretch", props={"NeedMouse": "false"})], (50, 50))


def row(y, label_tag, first, second):
    (name_a, tag_a), (name_b, tag_b) = first, second
    return [
        text(40, y, 180, 56, f"#{{{label_tag}}}", colour=GREY),
        button(230, y, 170, 56, f"#{{{tag_a}}}", name_a, skin="TabButton"),
        button(410, y, 170, 56, f"#{{{tag_b}}}", name_b, skin="TabButton"),
    ]


def sensor_window():
    w, h = 700, 640
    content = window_head(w, "#{CONTROLLER_SENSOR_TITLE}") + [
        text(40, 140, 300, 40, "#{CONTROLLER_SENSOR_RANGE}", colour=GREY),
        empty(40, 180, 620, 90, "RangeSlider"),
        *row(290, "CONTROLLER_SENSOR_MODE", ("ModeSwitch", "CONTROLLER_SENSOR_SWITCH"),
             ("ModeButton", "CONTROLLER_SENSOR_BUTTON")),
        *row(360, "CONTROLLER_SENSOR_SOUND", ("SoundOff", "CONTROLLER_SENSOR_OFF"), ("SoundOn", "CONTROLLER_SENSOR_ON")),
        text(40, 430, 180, 56, "#{CONTROLLER_SENSOR_COLOR_MODE}", name="ColorModeText", colour=GREY),
        button(230, 430, 170, 56, "#{CONTROLLER_SENSOR_OFF}", "ColorOff", skin="TabButton"),
        button(410, 430, 170, 56, "#{CONTROLLER_SENSOR_ON}", "ColorOn", skin="TabButton"),
        W("Widget", "PanelEmpty", 600, 430, 56, 56, name="ColorHolder"),
        text(40, 500, 620, 40, "#{CONTROLLER_SENSOR_INSTRUCTION}", colour=GREY, font="Small"),
        panel(20, 540, w - 40, 90, "UpgradeBackground", skin="WhiteSkin",
              props={"Colour": "0.1 0.11 0.13", "NeedMouse": "false", "Visible": "false"}),
        empty(20, 540, w - 40, 90, "UpgradeContainer", [
            button(10, 15, 220, 60, "#{CONTROLLER_UPGRADE}", "Upgrade", skin="MenuButton"),
            text(240, 15, 160, 60, "", name="UpgradeCost", colour=AMBER),
            W("EditBox", "MessageText", 400, 5, w - 460, 80, name="UpgradeInfo",
              props={"MultiLine": "true", "ReadOnly": "true", "Static": "true", "NeedKey": "false", "FontName": "Small"}),
        ], props={"Visible": "false"}),
        panel(20, 540, w - 40, 90, "NoUpgradeBackground", skin="WhiteSkin",
              props={"Colour": "0.1 0.11 0.13", "NeedMouse": "false"}),
    ]
    # The palette: eight columns, five rows of 50-pixel cells.
    picker = panel(w + 20, 300, 8 * 50 + 40, 5 * 50 + 40, "ColorSelectPanel", children=[
        item_box(20, 20, 8 * 50, 5 * 50, "ColorList")])
    root = empty(0, 0, w + 20 + 8 * 50 + 40, h, "MainPanel", [
        panel(0, 0, w, h, "ContentPanel", children=content), picker])
    return {"Interactable/Interactable_Sensor.layout": ([root], AREA)}


def all_layouts():
    out = {"Common/ColorItem.layout": color_item()}
    out.update(sensor_window())
    return out
