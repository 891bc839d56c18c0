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
    w, h = 560, 720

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
            # The fuel slot over its gas or battery background, the kind's picture beside it.
            children += [
                text(40, 570, 180, 40, "#{CONTROLLER_ENGINE_FUEL}", colour=GREY),
                button(240, 580, 111, 111, "", "BackgroundGas", skin="PlainButton", NeedMouse="false"),
                button(240, 580, 111, 111, "", "BackgroundBattery", skin="PlainButton", NeedMouse="false",
                       Visible="false"),
                W("ItemBox", "ItemBox", 240, 580, 111, 111, name="FuelGrid"),
                image(370, 600, 72, 72, "gui_icon_refill_gas.png", name="FuelContainer"),
            ]
        return panel(0, 0, w, h, name, children=children)

    root = empty(0, 0, w, h, "MainPanel", [
        engine_panel("MainPanelNoUpgrade", False, False),
        engine_panel("MainPanelUpgrade", True, False),
        engine_panel("MainPanelFuelNoUpgrade", False, True),
        engine_panel("MainPanelFuelUpgrade", True, True),
    ])
    # The fuel slot's cell: the item (its icon, or its name while it has none) and its count, and
    # the picture that follows the pointer while it is dragged.
    cell = 111
    slot = [
        empty(0, 0, cell, cell, "IconPanel", [
            image(10, 10, cell - 20, cell - 20, "", name="ItemIcon"),
            text(4, 4, cell - 8, cell - 8, "", name="ItemName", font="Small", align="Center"),
            text(cell - 64, cell - 34, 58, 30, "", name="ItemCount", font="Small", align="Right VCenter"),
        ]),
        W("ImageBox", "ImageBox", 10, 10, cell - 20, cell - 20, name="DragIcon",
          props={"NeedMouse": "false", "Visible": "false"}),
    ]
    return {
        FOLDER + "Interactable_Engine.layout": ([root], AREA),
        FOLDER + "Interactable_Engine_VerticalSlider.layout": (vertical_slider_parts(180, 400), (180, 400)),
        FOLDER + "Interactable_Engine_FuelItemSlot.layout": (slot, (cell, cell)),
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
                           props={"MultiLine": "true", "ReadOnly": "true", "Static": "true",
                                  "NeedKey": "false"})]
        return panel(0, 0, w, h, name, children=children)

    root = empty(0, 0, w, h, "MainPanel", [piston_panel("MainPanelUpgrade", True),
                                           piston_panel("MainPanelNoUpgrade", False)])
    return {FOLDER + "Interactable_Piston.layout": ([root], AREA)}


def sequence():
    """The sequence controller's window: one row per channel, each row a strip of step cells."""
    w, h = 1780, 860
    hidden = {"Visible": "false"}
    upgrade = panel(1060, 706, 690, 140, "UpgradePanel", props=hidden, children=[
        button(20, 20, 220, 60, "#{CONTROLLER_UPGRADE}", "Upgrade"),
        text(20, 86, 220, 40, "", name="UpgradeCost", colour=GREY),
        W("EditBox", "MessageText", 260, 10, 300, 120, name="UpgradeInfo",
          props={"MultiLine": "true", "ReadOnly": "true", "Static": "true", "NeedKey": "false"}),
        image(580, 20, 100, 100, "", name="UpgradeIcon"),
    ])
    root = panel(0, 0, w, h, "MainPanel", children=window_head(w, "#{CONTROLLER_SEQUENCE_TITLE}") + [
        W("ItemBox", "ItemBox", 40, 140, 1660, 560, name="SequenceGrid"),
        W("ScrollBar", "ScrollV", 1715, 140, 30, 560, name="SequenceScroll"),
        text(40, 712, 500, 36, "#{CONTROLLER_SEQUENCE_SPEED}", colour=GREY),
        empty(40, 748, 700, 90, "SpeedSlider"),
        W("Button", "TabButton", 790, 760, 220, 64, name="Loop", props={"Caption": "#{CONTROLLER_SEQUENCE_LOOP}"}),
        upgrade,
    ])
    row_w, row_h = 1645, 110
    row = [
        text(0, 0, 70, row_h, "", name="Index", colour=GREY, align="Center"),
        panel(10, 30, 50, 50, "LockIcon", skin="WhiteSkin", props={"Visible": "false", "Colour": "0.6 0.6 0.6"}),
        empty(70, 0, row_w - 70, row_h, "SequencePanel", [
            empty(0, 0, row_w - 70, row_h, "Used", [W("ItemBox", "ItemBox", 0, 5, row_w - 70, 100, name="SequenceGrid")]),
            text(0, 0, row_w - 70, row_h, "#{CONTROLLER_SEQUENCE_UNUSED}", name="Unused", colour=DIM, align="Center"),
        ]),
        empty(70, 0, row_w - 70, row_h, "LockedSequencePanel", [
            text(0, 0, row_w - 70, row_h, "", name="UnlockText", colour=DIM, align="Center"),
        ], props=hidden),
    ]
    cw, ch = 135, 92
    cell = [panel(4, 4, cw, ch, "MainPanel", props={"NeedMouse": "true"}, children=[
        empty(0, 0, cw, ch, "bearing", [
            panel(40, 6, 56, 56, "CircleBackground", skin="WhiteSkin", props={"Colour": "0.16 0.17 0.19", "NeedMouse": "false"}),
            W("ImageBox", "ImageBox", 40, 6, 56, 56, name="Rotation", props={"NeedMouse": "false"}),
            panel(63, 29, 10, 10, "Zero", skin="WhiteSkin", props={"Colour": "0.6 0.6 0.6", "NeedMouse": "false"}),
            panel(64, 0, 8, 8, "Handle", skin="WhiteSkin", props={"Colour": AMBER, "NeedMouse": "false"}),
            text(0, 60, cw, 32, "", name="Value", colour=INK, align="Center"),
        ], props={"NeedMouse": "false"}),
        empty(0, 0, cw, ch, "piston", [
            text(0, 52, cw, 36, "", name="Value", colour=INK, align="Center"),
        ], props={"NeedMouse": "false"}),
    ])]
    return {
        FOLDER + "Interactable_Controller.layout": ([root], AREA),
        FOLDER + "Interactable_Controller_ListItem.layout": (row, (row_w, row_h)),
        FOLDER + "Interactable_Controller_StepItem.layout": (cell, (143, 100)),
        # The step slider of a piston cell: a rail and its marks, no room for labels.
        FOLDER + "Interactable_Controller_HorizontalSlider.layout": (step_slider_parts(cw, ch), (cw, ch)),
    }


def step_slider_parts(w, h):
    rail = 8
    return [
        panel(6, 24, w - 12, rail, "Background", skin="WhiteSkin", props={"Colour": "0.16 0.17 0.19", "NeedMouse": "false"}),
        panel(6, 24, 0, rail, "Progress", skin="WhiteSkin", props={"Colour": AMBER, "NeedMouse": "false"}),
        empty(6, 8, w - 12, 14, "LineContainer", props={"NeedMouse": "false"}),
        empty(6, 34, w - 12, 1, "IndexContainer", props={"NeedMouse": "false"}),
        panel(0, 18, 12, 20, "Handle", skin="PlainButton", props={"NeedMouse": "false"}),
    ]


def steering_bearing():
    """The steering bearing's window: per side its angle (picture and degrees) and speed sliders, On/Off."""
    w, h = 960, 600

    def side(x, label, name):
        return [
            text(x, 130, 400, 36, label, colour=GREY),
            W("ImageBox", "ImageBox", x, 170, 96, 96, name=name + "Rotation", props={"NeedMouse": "false"}),
            text(x + 110, 170, 280, 96, "", name=name + "AngleText", font="Title", colour=INK),
            text(x, 276, 400, 36, "#{CONTROLLER_STEERING_ANGLE}", colour=GREY),
            empty(x, 312, 400, 90, name + "Angle"),
            text(x, 412, 400, 36, "#{CONTROLLER_PISTON_SPEED}", colour=GREY),
            empty(x, 448, 400, 90, name + "Speed"),
        ]

    children = window_head(w, "#{CONTROLLER_STEERING_TITLE}") + side(40, "#{CONTROLLER_STEERING_LEFT}", "Left") + \
        side(520, "#{CONTROLLER_STEERING_RIGHT}", "Right") + [
            button(w - 300, 30, 130, 56, "#{CONTROLLER_SENSOR_ON}", "On", skin="TabButton"),
            button(w - 160, 30, 130, 56, "#{CONTROLLER_SENSOR_OFF}", "Off", skin="TabButton"),
        ]
    return {FOLDER + "Interactable_SteeringBearing.layout": ([panel(0, 0, w, h, "MainPanel", children=children)], AREA)}


def seat_upgrade():
    """The seat upgrade window: the upgrade view (level picture and pips, the gains, the Upgrade
    button and its cost) and, lower and centred in its height, the view of a seat at its last level."""
    w, h = 620, 600

    def level_parts(y):
        parts = [W("ImageBox", "ImageBox", 40, y, 120, 120, name="Level", props={"NeedMouse": "false"})]
        for i in range(5):
            # A pip is a plain square: its colour says whether the level is reached.
            parts.append(W("TextBox", "WhiteSkin", 190 + i * 64, y + 44, 52, 32, name=f"Lvl{i + 1}",
                           props={"NeedMouse": "false", "Colour": "0.62 0.62 0.62"}))
        return parts

    upgrade = panel(0, 0, w, h, "MainPanelUpgrade", props={"Visible": "false"}, children=window_head(
        w, "#{CONTROLLER_SEAT_UPGRADE_TITLE}") + level_parts(140) + [
        text(40, 280, w - 80, 40, "#{CONTROLLER_SEAT_STEERING_SETTINGS}", name="SettingsText", colour=GREY),
        W("EditBox", "MessageText", 40, 330, w - 80, 120, name="UpgradeInfo",
          props={"MultiLine": "true", "ReadOnly": "true", "Static": "true", "NeedKey": "false",
                 "NeedMouse": "false"}),
        button(40, 470, 300, 70, "#{CONTROLLER_UPGRADE}", "Upgrade", skin="MenuButton"),
        text(360, 480, 220, 50, "", name="UpgradeCost", colour=GREY),
    ])
    plain = panel(0, 0, w, 400, "MainPanelNoUpgrade", props={"Visible": "false"}, children=window_head(
        w, "#{CONTROLLER_SEAT_UPGRADE_TITLE}") + level_parts(140) + [
        text(40, 280, w - 80, 40, "#{CONTROLLER_SEAT_STEERING_SETTINGS}", name="SettingsText", colour=GREY),
        text(40, 330, w - 80, 40, "#{CONTROLLER_SEAT_MAX_LEVEL}", colour=AMBER),
    ])
    return {FOLDER + "Interactable_SeatUpgrade.layout": ([plain, upgrade], AREA)}


def all_layouts():
    out = {}
    for part in (engine, light, logic_gate, timer, piston, sequence, steering_bearing, seat_upgrade):
        out.update(part())
    return out


# ---- picture sets of the part windows ----

FRAME = 48


def _arc_sheet(frames, columns, degrees_of, clockwise):
    """Frames of an arc from twelve o'clock, each frame's sweep given in degrees, white on clear."""
    import math
    rows = (frames + columns - 1) // columns
    w, h = columns * FRAME, rows * FRAME
    pixels = [[(0, 0, 0, 0)] * w for _ in range(h)]
    c = FRAME / 2.0
    for k in range(frames):
        sweep = min(degrees_of(k), 360.0)
        ox, oy = (k % columns) * FRAME, (k // columns) * FRAME
        for y in range(FRAME):
            row = pixels[oy + y]
            for x in range(FRAME):
                dx, dy = x + 0.5 - c, y + 0.5 - c
                r = math.hypot(dx, dy)
                if not 15 <= r <= 21:
                    continue
                # The angle from twelve o'clock, clockwise on the screen.
                a = math.degrees(math.atan2(dx, -dy)) % 360.0
                if not clockwise:
                    a = (360.0 - a) % 360.0
                inside = a <= sweep and sweep > 0
                alpha = 255 if inside else 40
                row[ox + x] = (255, 255, 255, alpha)
    return w, h, pixels


def _image_set(name, groups, frames, columns, first):
    out = [f'    <Resource type="ResourceImageSet" name="{name}">']
    for group, texture in groups:
        out.append(f'        <Group name="{group}" texture="{texture}" size="{FRAME} {FRAME}">')
        for k in range(frames):
            out.append(f'            <Index name="{k + first}"><Frame point="{(k % columns) * FRAME} {(k // columns) * FRAME}"/></Index>')
        out.append("        </Group>")
    out.append("    </Resource>")
    return out


def resources_xml():
    """The picture sets: the sequence step's rotation (frames 0 to 101 in steps of 3.6 degrees, "+"
    clockwise and "-" the other way) and the steering angle (frames 1 to 60 in steps of 3 degrees)."""
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<MyGUI type="Resource" version="1.1">']
    lines += _image_set("SequenceRotation", [("+", "gui_sequence_rotation_cw.png"), ("-", "gui_sequence_rotation_ccw.png")],
                        102, 12, 0)
    lines += _image_set("SteerAngles", [("Right", "gui_steer_angles_right.png"), ("Left", "gui_steer_angles_left.png")],
                        60, 10, 1)
    # The seat levels 1 to 5, steering and plain seats.
    lines += _image_set("Upgrade", [("SteeringLevels", "gui_upgrade_steering_levels.png"),
                                    ("SeatLevels", "gui_upgrade_seat_levels.png")], 5, 5, 1)
    lines.append("</MyGUI>")
    return "\n".join(lines) + "\n"


def make_textures(folder):
    import os
    from pngwriter import write_png
    os.makedirs(folder, exist_ok=True)
    for name, clockwise in (("gui_sequence_rotation_cw.png", True), ("gui_sequence_rotation_ccw.png", False)):
        write_png(os.path.join(folder, name), *_arc_sheet(102, 12, lambda k: k * 3.6, clockwise))
    for name, clockwise in (("gui_steer_angles_right.png", True), ("gui_steer_angles_left.png", False)):
        write_png(os.path.join(folder, name), *_arc_sheet(60, 10, lambda k: (k + 1) * 3.0, clockwise))
    write_png(os.path.join(folder, "gui_upgrade_steering_levels.png"), *_level_sheet((255, 194, 51)))
    write_png(os.path.join(folder, "gui_upgrade_seat_levels.png"), *_level_sheet((110, 170, 255)))
    write_png(os.path.join(folder, "gui_icon_refill_gas.png"), *_refill_picture(True))
    write_png(os.path.join(folder, "gui_icon_refill_battery.png"), *_refill_picture(False))


def _level_sheet(colour):
    """Five frames, level 1 to 5: as many filled bars rising from the left, the others faint."""
    w, h = 5 * FRAME, FRAME
    pixels = [[(0, 0, 0, 0)] * w for _ in range(h)]
    for k in range(5):
        for bar in range(5):
            shade = colour + (255,) if bar <= k else (255, 255, 255, 50)
            x0 = k * FRAME + 4 + bar * 8
            top = FRAME - 8 - (bar + 1) * 7
            for y in range(top, FRAME - 6):
                for x in range(x0, x0 + 6):
                    pixels[y][x] = shade
    return w, h, pixels


def _refill_picture(gas, size=64):
    """The engine window's fuel kind: a red canister with its spout, or a green battery with its pole."""
    pixels = [[(0, 0, 0, 0)] * size for _ in range(size)]

    def fill(x0, y0, x1, y1, colour):
        for y in range(y0, y1):
            for x in range(x0, x1):
                pixels[y][x] = colour

    if gas:
        fill(14, 16, 50, 58, (214, 52, 40, 255))
        fill(20, 8, 32, 16, (214, 52, 40, 255))
        fill(36, 10, 46, 14, (60, 60, 64, 255))
        fill(22, 26, 42, 30, (255, 220, 200, 255))
    else:
        fill(16, 14, 48, 58, (70, 190, 80, 255))
        fill(26, 6, 38, 14, (60, 60, 64, 255))
        fill(22, 30, 42, 34, (230, 255, 230, 255))
        fill(30, 22, 34, 42, (230, 255, 230, 255))
    return size, size, pixels
