"""The layouts of the part settings windows (engine, light, logic gate, timer, piston, sequence) and
their slider parts, in a 1920 x 1080 design space (the slider parts in their hosts' sizes)."""
from layout import W
from layouts import AMBER, DIM, GREY, INK, button, empty, image, panel, text

AREA = (1920, 1080)
FOLDER = "Interactable/"


def vertical_slider_parts(w, h):
    """What a vertical slider finds inside its host: the track, the fill, the handle, the marks."""
    rail = 12
    x = (w - rail) // 2
    return [
        panel(x, 0, rail, h, "Background", skin="WhiteSkin", props={"Colour": "0.16 0.17 0.19", "NeedMouse": "true"}),
        panel(x, h, rail, 0, "Progress", skin="WhiteSkin", props={"Colour": AMBER, "NeedMouse": "false"}),
        empty(0, 0, w // 2 - 10, h, "LineContainer", props={"NeedMouse": "false"}),
        empty(w // 2 + 12, 0, w // 2 - 12, h, "IndexContainer", props={"NeedMouse": "false"}),
        panel(w // 2 - 26, 0, 52, 26, "Handle", skin="PlainButton", props={"NeedMouse": "true"}),
    ]


def horizontal_slider_parts(w, h):
    rail = 12
    y = (h - rail) // 2
    return [
        panel(0, y, w, rail, "Background", skin="WhiteSkin", props={"Colour": "0.16 0.17 0.19", "NeedMouse": "true"}),
        panel(0, y, 0, rail, "Progress", skin="WhiteSkin", props={"Colour": AMBER, "NeedMouse": "false"}),
        empty(0, 0, w, y, "LineContainer", props={"NeedMouse": "false"}),
        empty(0, y + rail + 4, w, h - y - rail - 4, "IndexContainer", props={"NeedMouse": "false"}),
        panel(0, h // 2 - 22, 30, 44, "Handle", skin="PlainButton", props={"NeedMouse": "true"}),
    ]


def window_head(w, title_tag, name_widget="Name"):
    return [
        image(24, 20, 96, 96, "", name="Icon"),
        text(140, 20, w - 160, 56, title_tag, name=name_widget, font="Title", colour=AMBER),
        text(140, 76, w - 160, 40, "", name="SubTitle", colour=GREY),
    ]


def engine():
    w, h = 560, 640

    def engine_panel(name, upgrade, fuel):
        children = window_head(w, "#{CONTROLLER_ENGINE_TITLE}") + [
            empty(40, 150, 180, 400, "Setting"),
            # An edit box, as a text box does not break its lines.
            W("EditBox", "MessageText", 240, 150, w - 270, 200, name="Interaction",
              props={"Caption": "#{CONTROLLER_ENGINE_INSTRUCTION}", "MultiLine": "true", "WordWrap": "true",
                     "ReadOnly": "true", "Static": "true", "TextAlign": "Left Top", "NeedMouse": "false",
                     "NeedKey": "false"}),
        ]
        if upgrade:
            children += [
                button(240, 440, 280, 60, "#{CONTROLLER_UPGRADE}", "Upgrade", skin="MenuButton"),
                text(240, 504, 280, 40, "", name="UpgradeCost", colour=GREY),
                W("EditBox", "MessageText", 240, 360, 280, 76, name="UpgradeInfo",
                  props={"MultiLine": "true", "ReadOnly": "true", "Static": "true", "NeedKey": "false"}),
            ]
        if fuel:
            children += [
                W("ItemBox", "ItemBox", 240, 560, 64, 64, name="FuelGrid"),
                image(320, 560, 64, 64, "", name="FuelContainer"),
            ]
        return panel(0, 0, w, h, name, children=children)

    root = empty(0, 0, w, h, "MainPanel", [
        engine_panel("MainPanelNoUpgrade", False, False),
        engine_panel("MainPanelUpgrade", True, False),
        engine_panel("MainPanelFuelNoUpgrade", False, True),
        engine_panel("MainPanelFuelUpgrade", True, True),
    ])
    return {
        FOLDER + "Interactable_Engine.layout": ([root], AREA),
        FOLDER + "Interactable_Engine_VerticalSlider.layout": (vertical_slider_parts(180, 400), (180, 400)),
    }


def light():
    w, h = 640, 300
    root = panel(0, 0, w, h, "MainPanel", children=window_head(w, "#{CONTROLLER_LIGHT_TITLE}") + [
        empty(40, 150, 500, 90, "Slider"),
        image(560, 160, 50, 50, "", name="Value"),
        text(40, 246, 560, 40, "#{CONTROLLER_LIGHT_INSTRUCTION}", colour=DIM),
    ])
    return {
        FOLDER + "Interactable_Light.layout": ([root], AREA),
        FOLDER + "Interactable_Piston_HorizontalSlider_Indexed.layout": (horizontal_slider_parts(500, 90), (500, 90)),
        FOLDER + "Interactable_Piston_HorizontalSlider_Speed.layout": (horizontal_slider_parts(500, 90), (500, 90)),
    }


def logic_gate():
    w, h = 700, 460
    modes = ["And", "Or", "Xor", "Nand", "Nor", "Xnor"]
    buttons = []
    for i, mode in enumerate(modes):
        x, y = 40 + (i % 3) * 210, 140 + (i // 3) * 90
        buttons.append(W("Button", "TabButton", x, y, 200, 80, name=mode, props={"Caption": f"#{{CONTROLLER_LOGIC_{mode.upper()}}}"},
                         children=[image(8, 20, 40, 40, "", name="LogicIcon")]))
    lamps = []
    for i, (name, caption) in enumerate([("Lamp00", "0 0"), ("Lamp01", "0 1"), ("Lamp11", "1 1")]):
        x = 60 + i * 200
        lamps += [text(x, 390, 80, 40, caption, colour=GREY, align="Center"),
                  # A plain widget: an image box without a picture draws nothing, the colour shows the lamp.
                  panel(x + 90, 395, 30, 30, name, skin="WhiteSkin", props={"NeedMouse": "false"})]
    root = panel(0, 0, w, h, "MainPanel", children=window_head(w, "#{CONTROLLER_LOGIC_TITLE}") + buttons + [
        text(40, 330, w - 80, 50, "", name="DescriptionText", colour=INK),
    ] + lamps)
    return {FOLDER + "Interactable_LogicGate.layout": ([root], AREA)}


def timer():
    # Tall sliders: sixty steps need room between their marks.
    w, h = 690, 780
    root = panel(0, 0, w, h, "MainPanel", children=window_head(w, "#{CONTROLLER_TIMER_TITLE}") + [
        text(40, 130, 200, 40, "#{CONTROLLER_TIMER_SECONDS}", colour=GREY, align="Center"),
        text(260, 130, 200, 40, "#{CONTROLLER_TIMER_TICKS_TITLE}", colour=GREY, align="Center"),
        empty(40, 170, 200, 540, "Seconds"),
        empty(260, 170, 200, 540, "Ticks"),
        # Seconds and milliseconds read as one time: 02.250.
        text(470, 300, 80, 50, "00", name="SecondsText", font="Title", colour=INK, align="Right VCenter"),
        text(550, 300, 20, 50, ".", font="Title", colour=INK, align="Center"),
        text(570, 300, 110, 50, "000", name="MillisecondsText", font="Title", colour=INK),
        text(40, 720, 560, 40, "", name="TicksText", colour=INK),
    ])
    return {FOLDER + "Interactable_Timer.layout": ([root], AREA)}


def piston():
    w, h = 640, 480

    def piston_panel(name, upgrade):
        children = window_head(w, "#{CONTROLLER_PISTON_TITLE}") + [
            text(40, 130, 500, 36, "#{CONTROLLER_PISTON_LENGTH}", colour=GREY),
            empty(40, 166, 500, 90, "RangeSlider"),
            text(40, 266, 500, 36, "#{CONTROLLER_PISTON_SPEED}", colour=GREY),
            empty(40, 302, 500, 90, "SpeedSlider"),
        ]
        if upgrade:
            children += [button(40, 400, 240, 60, "#{CONTROLLER_UPGRADE}", "Upgrade"),
                         text(300, 400, 300, 30, "", name="UpgradeCost", colour=GREY),
                         W("EditBox", "MessageText", 300, 430, 300, 40, name="UpgradeInfo",
                           props={"ReadOnly": "true", "Static": "true", "NeedKey": "false"})]
        return panel(0, 0, w, h, name, children=children)

    root = empty(0, 0, w, h, "MainPanel", [piston_panel("MainPanelUpgrade", True),
                                           piston_panel("MainPanelNoUpgrade", False)])
    return {FOLDER + "Interactable_Piston.layout": ([root], AREA)}


def all_layouts():
    out = {}
    for part in (engine, light, logic_gate, timer, piston):
        out.update(part())
    return out
