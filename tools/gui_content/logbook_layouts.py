"""The survival logbook: its window (the log list at the left, the photo view and the beacon view
at the right, the day and the clock at the top), the two row layouts, the picture sets of the row
icons and the beacon markers, the photographs of our own log entries, the entry list and its
English descriptions."""
import json
import math
import os

from layout import W
from layouts import AMBER, AREA, GREY, INK, button, empty, image, panel, text
from pngwriter import canvas, fill_rounded, write_png

# The window's panel; every layout is laid out on the screen's design space with the panel at the
# top left corner, so the program centres the root (sized to the panel) and the views come along.
BACK = (1280, 760)
TAGS = {
    "LOGBOOK_TITLE": "Logbook",
    "LOGBOOK_DAY": "Day",
    "LOGBOOK_BEACONS": "Beacons",
    "LOGBOOK_WAYPOINT": "Set waypoint",
    "UNIT_METER_SHORT": "m",
    "ON_CAPS": "ON",
    "OFF_CAPS": "OFF",
}

# Our own entries: uuid, kind ("photo" or "note"), photo file, title, description, a place or None.
ENTRIES = [
    ("6c0f1d52-3b7e-4a61-9a0c-1f3e5d7b9a01", "photo", "gui_logbook_photo_crashsite.png", "The crash site",
     "Where my ship came down. The hull is split in two, but the cargo bay held. Whatever I need first "
     "should still be in there.", {"x": 12, "y": -40, "z": 2}),
    ("6c0f1d52-3b7e-4a61-9a0c-1f3e5d7b9a02", "note", "gui_logbook_photo_supplynote.png", "A supply note",
     "A note pinned to a crate: 'Drops every third day at the old field. Bring your own wrench.'", None),
    ("6c0f1d52-3b7e-4a61-9a0c-1f3e5d7b9a03", "photo", "gui_logbook_photo_watertower.png", "The water tower",
     "A tower on the hill to the north. Its tank still holds water, and its ladder looks sound enough "
     "to climb.", {"x": -60, "y": 84, "z": 14}),
]

BEACON_COLOURS = 4


def window():
    w, h = BACK
    rows = W("ItemBox", "ItemBox", 30, 120, 330, 600, name="LogItemBox", props={"VerticalAlignment": "true"})
    # Solid: the quest tracker and the status HUD stay open beneath it and must not show through.
    main = panel(0, 0, w, h, "BackPanel", skin="MenuPanelSolid", children=[
        text(30, 20, 500, 60, "#{LOGBOOK_TITLE}", font="Title", colour=INK),
        text(800, 24, 120, 52, "#{LOGBOOK_DAY}", colour=GREY, align="Right VCenter"),
        text(930, 24, 90, 52, "0", name="DayTextBox", font="Heading", colour=INK),
        text(1040, 24, 200, 52, "00:00", name="TimeTextBox", font="Heading", colour=AMBER, align="Right VCenter"),
        rows,
        button(30, 90, 330, 26, "", "LogListHeader", skin="PanelEmpty"),
        empty(390, 100, 860, 630, "ViewArea"),
    ])
    # The beacon tab button below the log list shows how many beacons there are.
    main.add(button(390, 30, 220, 56, "#{LOGBOOK_BEACONS}", "BeaconButton", skin="TabButton"),
             text(620, 30, 80, 56, "0", name="BeaconCountTextBox", colour=AMBER))
    return {"Logbook/Logbook.layout": ([main], AREA)}


def beacon_view():
    return {"Logbook/Logbook_BeaconList.layout": ([
        panel(390, 100, 860, 630, "BeaconPanel", skin="PanelLight", children=[
            W("ItemBox", "ItemBox", 20, 20, 320, 590, name="BeaconItemBox", props={"VerticalAlignment": "true"}),
        ]),
    ], AREA)}


def photo_view():
    return {"Logbook/Logbook_Photo.layout": ([
        panel(390, 100, 860, 630, "PhotoPanel", skin="PanelLight", children=[
            image(20, 20, 512, 320, "gui_logbook_photoframe_wrencherstation.png", name="Photo"),
            text(20, 350, 820, 60, "", name="Title", font="Heading", colour=INK),
            W("EditBox", "EditBoxEmpty", 20, 410, 820, 200, name="Description",
              props={"ReadOnly": "true", "MultiLine": "true", "WordWrap": "true", "TextAlign": "Left Top",
                     "FontName": "Default", "TextColour": INK}),
            # Hidden: the button's click plays the waypoint flash in its place.
            W("ImageBox", "ImageBox", 550, 30, 46, 46, name="WaypointButtonIcon",
              props={"ImageTexture": "gui_logbook_waypoint.png", "NeedMouse": "false", "Visible": "false"}),
            button(604, 20, 236, 66, "#{LOGBOOK_WAYPOINT}", "WaypointButton", skin="MenuButton"),
        ]),
    ], AREA)}


def rows():
    size = 147
    log_row = [
        button(0, 0, size, size, "", "Button", skin="CardPanel"),
        W("ImageBox", "ImageBox", 36, 16, 75, 75, name="Icon",
          props={"ImageResource": "LogbookIconMap", "ImageGroup": "LogbookIconMap", "ImageName": "photo",
                 "NeedMouse": "false"}),
        text(6, 96, size - 12, 44, "", name="Name", font="Small", colour=INK, align="Center"),
        image(size - 30, 8, 22, 22, "gui_logbook_unread.png", name="Unread"),
    ]
    beacon_row = [
        panel(0, 0, 300, 51, "Background", skin="CardPanel"),
        W("ImageBox", "ImageBox", 8, 5, 41, 41, name="Icon",
          props={"ImageResource": "BeaconIconMap", "ImageGroup": "BeaconIconMap", "ImageName": "0",
                 "NeedMouse": "false"}),
        text(60, 0, 120, 51, "", name="Distance", colour=INK),
        button(190, 6, 100, 39, "#{OFF_CAPS}", "Active", skin="TabButton"),
    ]
    return {"Logbook/Logbook_LogList_Item.layout": (log_row, (size, size)),
            "Logbook/Logbook_BeaconList_Item.layout": (beacon_row, (300, 51))}


def all_layouts():
    out = {}
    for part in (window, beacon_view, photo_view, rows):
        out.update(part())
    return out


def resources_xml_lines():
    """The row icons (a camera for a photograph, a page for a note) and the beacon markers (one
    white shape per index, tinted by the beacon's colour)."""
    lines = ['    <Resource type="ResourceImageSet" name="LogbookIconMap">',
             '        <Group name="LogbookIconMap" texture="gui_logbook_icons.png" size="64 64">',
             '            <Index name="photo"><Frame point="0 0"/></Index>',
             '            <Index name="note"><Frame point="64 0"/></Index>',
             '        </Group>', '    </Resource>',
             '    <Resource type="ResourceImageSet" name="BeaconIconMap">',
             '        <Group name="BeaconIconMap" texture="gui_logbook_beacons.png" size="64 64">']
    for k in range(BEACON_COLOURS):
        lines.append(f'            <Index name="{k}"><Frame point="{k * 64} 0"/></Index>')
    lines += ['        </Group>', '    </Resource>']
    return lines


def _scene(width, height, sky, ground, shapes):
    """A small picture: a sky over a ground line and a few flat shapes."""
    pixels = canvas(width, height)
    horizon = height * 3 // 5
    for y in range(height):
        for x in range(width):
            pixels[y][x] = (sky if y < horizon else ground) + (255,)
    for (x0, y0, x1, y1, radius, colour) in shapes:
        fill_rounded(pixels, x0, y0, x1, y1, radius, colour + (255,))
    return pixels


def make_textures(folder):
    os.makedirs(folder, exist_ok=True)
    w, h = 512, 320
    frame = _scene(w, h, (70, 80, 96), (52, 58, 66), [(180, 110, 332, 250, 16, (96, 104, 118))])
    write_png(os.path.join(folder, "gui_logbook_photoframe_wrencherstation.png"), w, h, frame)
    write_png(os.path.join(folder, "gui_logbook_photo_crashsite.png"), w, h, _scene(
        w, h, (150, 190, 230), (90, 150, 70),
        [(90, 150, 250, 230, 30, (120, 120, 130)), (270, 170, 430, 240, 24, (105, 105, 115)),
         (240, 120, 280, 180, 8, (60, 60, 66))]))
    note = canvas(w, h)
    fill_rounded(note, 0, 0, w, h, 0, (150, 110, 70, 255))
    fill_rounded(note, 120, 30, 392, 290, 8, (238, 232, 210, 255))
    for k in range(8):
        fill_rounded(note, 150, 70 + k * 26, 362 - (k % 3) * 40, 78 + k * 26, 3, (70, 70, 80, 255))
    write_png(os.path.join(folder, "gui_logbook_photo_supplynote.png"), w, h, note)
    write_png(os.path.join(folder, "gui_logbook_photo_watertower.png"), w, h, _scene(
        w, h, (170, 200, 235), (110, 160, 80),
        [(230, 60, 330, 130, 20, (150, 110, 80)), (250, 130, 262, 230, 2, (90, 70, 60)),
         (298, 130, 310, 230, 2, (90, 70, 60))]))
    icons = canvas(128, 64)
    fill_rounded(icons, 6, 18, 58, 54, 8, (235, 238, 242, 255))
    fill_rounded(icons, 22, 26, 42, 46, 10, (40, 44, 52, 255))
    fill_rounded(icons, 20, 10, 36, 20, 3, (235, 238, 242, 255))
    fill_rounded(icons, 76, 6, 116, 58, 4, (235, 238, 242, 255))
    for k in range(4):
        fill_rounded(icons, 82, 16 + k * 10, 110, 20 + k * 10, 2, (40, 44, 52, 255))
    write_png(os.path.join(folder, "gui_logbook_icons.png"), 128, 64, icons)
    beacons = canvas(64 * BEACON_COLOURS, 64)
    for k in range(BEACON_COLOURS):
        x = k * 64
        if k == 0:
            fill_rounded(beacons, x + 8, x and 8 or 8, x + 56, 56, 24, (255, 255, 255, 255))
        elif k == 1:
            fill_rounded(beacons, x + 10, 10, x + 54, 54, 4, (255, 255, 255, 255))
        elif k == 2:
            for y in range(8, 56):
                half = (y - 8) * 24 // 48
                for xx in range(x + 32 - half, x + 32 + half + 1):
                    beacons[y][xx] = (255, 255, 255, 255)
        else:
            fill_rounded(beacons, x + 26, 6, x + 38, 58, 4, (255, 255, 255, 255))
            fill_rounded(beacons, x + 6, 26, x + 58, 38, 4, (255, 255, 255, 255))
    write_png(os.path.join(folder, "gui_logbook_beacons.png"), 64 * BEACON_COLOURS, 64, beacons)
    unread = canvas(32, 32)
    fill_rounded(unread, 2, 2, 30, 30, 14, (255, 194, 51, 255))
    write_png(os.path.join(folder, "gui_logbook_unread.png"), 32, 32, unread)
    waypoint = canvas(64, 64)
    for y in range(64):
        for x in range(64):
            r = math.hypot(x + 0.5 - 32, y + 0.5 - 28)
            if r <= 20 or (abs(x + 0.5 - 32) < (60 - y) * 0.5 and 28 <= y <= 60):
                waypoint[y][x] = (255, 194, 51, 255)
    fill_rounded(waypoint, 24, 20, 40, 36, 8, (40, 44, 52, 255))
    write_png(os.path.join(folder, "gui_logbook_waypoint.png"), 64, 64, waypoint)


def entry_list():
    """$SURVIVAL_DATA/Logs/log_entries.json: the entries without their texts."""
    out = []
    for uuid, kind, photo, _, _, place in ENTRIES:
        entry = {"uuid": uuid, "type": kind, "photo": photo}
        if place is not None:
            entry["location"] = place
        out.append(entry)
    return json.dumps({"logList": out}, indent="\t") + "\n"


def descriptions():
    """Gui/Language/English/LogEntryDescriptions.json: each entry's title and description."""
    return json.dumps({uuid: {"title": title, "description": text_}
                       for uuid, _, _, title, text_, _ in ENTRIES}, indent="\t") + "\n"
