"""The handbook: the book window with its twelve chapter tabs and close button, one layout per page
(a heading, the page's text and the page toggle with Prev, Next and the page tracker) and
Handbook.json, which names each chapter's pages and the tooltip of its tab. The tab images are
plain coloured plates (normal and hovered); the tab's short name is a text over its plate."""
import json
import os
import textwrap

from layout import W
from layouts import AMBER, AREA, GREY, INK, button, empty, image, panel, text
from pngwriter import canvas, fill_rounded, write_png

BOOK = (1400, 860)
PAGE = (1320, 700)

# Chapter key, short tab name, tooltip, pages (heading, text).
CHAPTERS = [
    ("HowToPlay", "Play", "How to play", [
        ("Welcome to Boltvale",
         "Boltvale is a sandbox of blocks and parts. Walk with W, A, S and D, jump with Space and look "
         "around with the mouse.\n\nThe hotbar at the bottom of the screen holds what you can build: pick a "
         "slot with the number keys or the mouse wheel."),
        ("Building",
         "Aim at the ground or at a block and click the left mouse button to place the selected block "
         "where the ghost shows it. Q turns a part before you place it.\n\nThe right mouse button takes a "
         "block away again."),
        ("Your inventory",
         "Press I (or B) to open the inventory. Drag an item into the hotbar to keep it at hand. The "
         "search field finds an item by its name."),
    ]),
    ("Tutorial", "Machine", "Your first machine", [
        ("A cart in six steps",
         "1. Place the lift with the lift tool and put a block on it: hold the left button and drag to "
         "stretch the block into a floor four blocks wide like the lift, so that the wheels hang clear of "
         "it.\n2. Put a driver seat and an engine on the floor.\n3. "
         "Place bearings on its sides and put wheels on the bearings.\n4. With the connect tool, connect the "
         "seat to the engine and the engine to the bearings.\n5. The two sides turn opposite ways: right "
         "click each bearing of one side with the connect tool to reverse it.\n6. Place the lift somewhere "
         "else and the cart comes down onto its wheels."),
        ("Driving",
         "Sit down in the seat with E. W and S drive the bearings that the engine drives; A and D steer the "
         "bearings connected to the seat. Press E again to get up."),
    ]),
    ("Bearing", "Bearings", "Bearings", [
        ("Bearings",
         "A bearing joins two bodies so that they turn freely around it. Put it on a block and build on its "
         "other side: wheels, doors and arms all start with a bearing.\n\nA bearing connected to an engine "
         "turns when you drive; one connected to a seat steers."),
    ]),
    ("Lift", "Lift", "The lift", [
        ("The lift",
         "The lift holds a creation in the air while you build on it. Place it with the lift tool, then "
         "raise or lower it with the arrow keys.\n\nPut one block on the lift and build on from that block. "
         "Hold the left button and drag to stretch a block into a row or a floor.\n\nHolding the right "
         "button on the lift takes the lift away: what stood on it comes down.\n\nUse the lift to save a creation as a blueprint or to "
         "build one you saved before."),
    ]),
    ("ConnectTool", "Connect", "The connect tool", [
        ("Connecting parts",
         "Select the connect tool and click a part that gives orders, such as a seat, a button or a "
         "switch. Then click each part it should drive.\n\nA line shows every connection; click a "
         "connected part again to cut the line."),
    ]),
    ("Seat", "Seats", "Seats", [
        ("Seats",
         "A seat lets you sit in a creation and drive what is connected to it. The driver seat steers the "
         "bearings connected to it and drives its engines; a plain seat is only for the ride."),
    ]),
    ("Engine", "Engines", "Engines", [
        ("Engines",
         "An engine connected to a driver seat turns the bearings connected to it while W or S is held. "
         "Open it with E to choose its gear."),
    ]),
    ("Thruster", "Thrusters", "Thrusters", [
        ("Thrusters",
         "A thruster pushes its body in the direction it points while it is on. Connect it to a button, a "
         "switch or a seat to turn it on."),
    ]),
    ("Triggers", "Switches", "Buttons and switches", [
        ("Buttons and switches",
         "A button is on while you hold it; a switch stays on or off until you use it again. Connect them to "
         "lights, thrusters, pistons and logic gates."),
    ]),
    ("Controller", "Controller", "The controller", [
        ("The controller",
         "A controller turns bearings to set angles one after the other. Open it with E and set the "
         "angles and the time of each step."),
    ]),
    ("LogicGate", "Logic", "Logic gates", [
        ("Logic gates",
         "A logic gate is on or off by what is connected to it: AND when every input is on, OR when any is, "
         "and their opposites. Open it with E to choose its kind."),
        ("Timers",
         "A timer passes its input on after a delay of its own. Chain gates and timers to build machines "
         "that work by themselves."),
    ]),
    ("FAQ", "FAQ", "Frequently asked questions", [
        ("Questions and answers",
         "My creation falls over: widen its base or place the heavy parts low.\n\nI cannot place a block: "
         "the ghost shows red where a block does not fit. A wheel is red where it would sink into the lift "
         "or, on a creation resting on the ground, into the ground: build it on the lift, clear of the "
         "platform.\n\nWhere is my game saved? Each world is kept in "
         "one save, written when you leave."),
    ]),
]

TAB_COLOURS = [(74, 144, 217), (82, 190, 128), (230, 160, 60), (170, 120, 220), (230, 90, 90), (70, 190, 200),
               (220, 200, 70), (240, 120, 40), (120, 200, 90), (90, 120, 230), (200, 90, 160), (150, 150, 160)]


def page_name(key, index):
    return f"Handbook/Pages/{key}_{index + 1}.layout"


def book():
    tabs = []
    # Wide enough for the longest tab name ("Controller") in the small font.
    tab_w, step = 100, 104
    for i, (key, short, _, _) in enumerate(CHAPTERS):
        tabs.append(W("ImageBox", "ImageBox", 40 + i * step, 24, tab_w, 64, name=key,
                      props={"ImageTexture": f"{key}.png", "NeedToolTip": "true"},
                      children=[text(0, 0, tab_w, 64, short, font="Small", colour=INK, align="Center")]))
    close = W("ImageBox", "ImageBox", BOOK[0] - 70, 24, 48, 48, name="Close", props={"ImageTexture": "Close.png"},
              children=[text(0, 0, 48, 48, "X", font="Heading", colour=INK, align="Center")])
    main = panel((AREA[0] - BOOK[0]) // 2, (AREA[1] - BOOK[1]) // 2, BOOK[0], BOOK[1], "MainPanel",
                 children=tabs + [close, empty(40, 120, PAGE[0], PAGE[1], "Page")])
    tooltip = panel(0, 0, 300, 44, "ToolTipPanel", skin="PanelLight",
                    children=[text(0, 0, 300, 44, "", name="Text", font="Small", colour=INK, align="Center")])
    return {"Handbook/Handbook.layout": ([main, tooltip], AREA)}


def paragraphs(body):
    """The page's text as one text box per line, wrapped here (a text box does not wrap), a blank
    line between paragraphs. The layout reader takes no line breaks (character references) nor
    apostrophes inside a caption."""
    out, y = [], 100
    for paragraph in body.split("\n"):
        if not paragraph:
            y += 20
            continue
        for line in textwrap.wrap(paragraph, 84):
            out.append(text(20, y, PAGE[0] - 40, 40, line, colour=INK))
            y += 42
    return out


def page(heading, body, index, count):
    assert "'" not in heading + body, heading
    return ([empty(0, 0, PAGE[0], PAGE[1], "MainPanel", [
        text(20, 10, PAGE[0] - 40, 70, heading, name="Heading", font="Title", colour=AMBER),
    ] + paragraphs(body) + [
        empty(PAGE[0] // 2 - 220, PAGE[1] - 90, 440, 70, "PageToggle", [
            button(0, 0, 130, 64, "<", "Prev", skin="PlainButton"),
            text(140, 0, 160, 64, f"{index + 1}/{count}", name="Tracker", colour=GREY, align="Center"),
            button(310, 0, 130, 64, ">", "Next", skin="PlainButton"),
        ]),
    ])], PAGE)


def all_layouts():
    out = book()
    for key, _, _, pages in CHAPTERS:
        for i, (heading, body) in enumerate(pages):
            out[page_name(key, i)] = page(heading, body, i, len(pages))
    return out


def document():
    doc = {}
    for key, _, tooltip, pages in CHAPTERS:
        doc[key] = [{"layout": "$GAME_DATA/Gui/Layouts/" + page_name(key, i)} for i in range(len(pages))]
        doc[key][0]["tooltip"] = tooltip
    return json.dumps(doc, indent="\t") + "\n"


def make_textures(folder):
    os.makedirs(folder, exist_ok=True)
    plates = [(key, colour) for (key, _, _, _), colour in zip(CHAPTERS, TAB_COLOURS)] + [("Close", (200, 70, 60))]
    for key, (r, g, b) in plates:
        for suffix, lift in (("", 0), (" on", 50)):
            pixels = canvas(64, 48)
            fill_rounded(pixels, 0, 0, 64, 48, 10, (min(255, r + lift), min(255, g + lift), min(255, b + lift), 255))
            write_png(os.path.join(folder, f"{key}{suffix}.png"), 64, 48, pixels)
