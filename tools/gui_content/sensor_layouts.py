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


TONE_TAGS = {
    "CONTROLLER_TONE_TITLE": "Tone",
    "CONTROLLER_TONE_VOLUME": "Volume",
    "CONTROLLER_TONE_SOUND": "Sound",
    "CONTROLLER_TONE_RETRO": "Retro",
    "CONTROLLER_TONE_DANCE": "Dance",
    "CONTROLLER_TONE_NOTE": "Note",
    "CONTROLLER_TONE_DRUM": "Drum",
}
TAGS.update(TONE_TAGS)


def tone_window():
    w, h = 700, 470
    backgrounds = [panel(0, 0, w, 8, name, skin="WhiteSkin", props={"Colour": colour, "NeedMouse": "false",
                                                                    "Visible": "false"})
                   for name, colour in (("RedBackground", "0.85 0.2 0.2"), ("BlueBackground", "0.2 0.4 0.9"),
                                        ("GreenBackground", "0.25 0.8 0.3"), ("YellowBackground", "0.95 0.8 0.2"))]
    children = backgrounds + [
        text(40, 24, w - 80, 56, "#{CONTROLLER_TONE_TITLE}", font="Title", colour=AMBER),
        text(40, 100, 180, 50, "#{CONTROLLER_TONE_VOLUME}", colour=GREY),
        W("ScrollBar", "OptionSlider", 230, 110, 430, 32, name="Volume"),
        text(40, 170, 180, 56, "#{CONTROLLER_TONE_SOUND}", colour=GREY),
        button(230, 170, 200, 56, "#{CONTROLLER_TONE_RETRO}", "Retro", skin="TabButton"),
        button(440, 170, 200, 56, "#{CONTROLLER_TONE_DANCE}", "Dance", skin="TabButton"),
        text(40, 250, 300, 40, "#{CONTROLLER_TONE_NOTE}", colour=GREY),
        empty(40, 300, 620, 110, "ToneSlider"),
        empty(40, 250, 620, 160, "DrumContainer", [
            text(0, 0, 300, 40, "#{CONTROLLER_TONE_DRUM}", colour=GREY),
            empty(0, 50, 620, 110, "DrumSlider"),
        ], props={"Visible": "false"}),
    ]
    return {"Interactable/Interactable_ToneBot.layout": ([panel(0, 0, w, h, "MainPanel", children=children)], AREA)}


_sensor_layouts = all_layouts


def all_layouts():  # noqa: F811
    out = _sensor_layouts()
    out.update(tone_window())
    return out


def paint_tool_window():
    # The paint tool's picker: ten columns and four rows of 50-pixel swatches.
    grid = item_box(20, 20, 10 * 50, 4 * 50, "ColorGrid")
    root = panel(0, 0, 10 * 50 + 40, 4 * 50 + 40, "MainPanel", children=[grid])
    return {"Tool/Tool_PaintTool.layout": ([root], AREA)}


_tone_layouts = all_layouts


def all_layouts():  # noqa: F811
    out = _tone_layouts()
    out.update(paint_tool_window())
    return out
