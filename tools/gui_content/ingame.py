"""The in-game windows' layouts, textures and English texts: the main HUD with its crosshair, the
hotbar panel of the inventory window and the pause menu (1920 x 1080 design space, the crosshair in
its own)."""
import math
import os

from layout import W
from layouts import AREA, GREY, INK, button, empty, image, panel, text
from pngwriter import canvas, fill_rounded, write_png

TAGS = {
    "MENU_RESUME": "Resume",
    "MENU_INVITE_FRIEND": "Invite a friend",
    "MENU_INGAME_PAUSED": "Paused",
    "MENU_INGAME_RESET": "Reset",
    "MENU_INGAME_RESTART": "Restart",
    "MENU_INGAME_SAVE": "Save",
    "MENU_INGAME_SAVE_AND_TEST": "Save and test",
    "MENU_INGAME_STOP_TEST": "Stop test",
    "INTERACTION_USE": "Use",
    "INTERACTION_TINKER": "Tinker",
    "INTERACTION_PUT_DOWN": "Put down",
    "INTERACTION_PICK_UP": "Pick up",
    "INTERACTION_REFINE": "Refine",
    "INTERACTION_UP": "Up",
    "INTERACTION_DOWN": "Down",
    "INTERACTION_CHANGE_ROTATIONAL_DIRECTION": "Change direction",
    "HUD_TOOL_SLEDGEHAMMER": "Hammer",
    "HUD_TOOL_PAINT": "Paint",
    "HUD_TOOL_CONNECT": "Connect",
    # The rich key glyphs' texts: an unbound action and a mouse button without an image.
    "MENU_OPTIONS_CONTROLS_BINDING_NOT_SET": "Not set",
    "MENU_OPTOINS_CONTROLS_BINDING_MOUSE_BUTTON": "Mouse",
}

# The crosshair's own design space: the arms spread up to its edges.
CROSSHAIR = (64, 64)
SLOT = 100
SLOTS = 10


def hud():
    out = {}
    out["Hud/Hud_MainHud.layout"] = ([
        empty(928, 508, 64, 64, "CrossHair"),
        W("ImageBox", "ImageBox", 900, 480, 120, 120, name="Progress",
          props={"ImageResource": "HudProgressRing", "ImageGroup": "HudProgressRing", "ImageName": "1",
                 "NeedMouse": "false", "Visible": "false"}),
        empty(360, 250, 1200, 90, "AlertPanel", [
            text(0, 0, 1200, 90, "", name="Alert", font="Heading", align="Center",
                 props={"TextShadow": "true", "TextShadowColour": "0 0 0 0.6"})]),
    ], AREA)
    arm = {"NeedMouse": "false", "Colour": "1 1 1"}
    out["Hud/Hud_CrossHair.layout"] = ([
        W("Widget", "WhiteSkin", 12, 30, 18, 4, name="Left", props=dict(arm)),
        W("Widget", "WhiteSkin", 34, 30, 18, 4, name="Right", props=dict(arm)),
        W("Widget", "WhiteSkin", 30, 12, 4, 18, name="Top", props=dict(arm)),
        W("Widget", "WhiteSkin", 30, 34, 4, 18, name="Bottom", props=dict(arm)),
    ], CROSSHAIR)
    return out


def inventory():
    """The HUD hotbar: the panel at the bottom of the screen, ten slots with their key number and the
    item's icon (its name while it has none); the selected one is tinted by the program."""
    width = SLOTS * SLOT + 16
    slots = []
    for i in range(SLOTS):
        slots.append(W("Widget", "WhiteSkin", 8 + i * SLOT, 8, SLOT - 6, SLOT - 6, name=f"Slot{i}",
                       props={"Colour": "0.05 0.06 0.1", "Alpha": "0.7", "NeedMouse": "false"}, children=[
            text(6, 2, 30, 24, str((i + 1) % 10), name=f"SlotNumber{i}", font="Small", colour=GREY),
            text(2, 24, SLOT - 10, SLOT - 30, "", name=f"SlotName{i}", font="Small", colour=INK, align="Center"),
            W("ImageBox", "ImageBox", 14, 12, SLOT - 34, SLOT - 34, name=f"SlotIcon{i}",
              props={"NeedMouse": "false", "Visible": "false"}),
        ]))
    # The item grid of the windows that draw their own copy of the hotbar over the HUD's (the
    # engine's fuel section); the HUD hides it.
    slots.append(W("ItemBox", "ItemBox", 8, 5, SLOTS * SLOT, SLOT, name="HotbarGrid",
                   props={"VerticalAlignment": "true", "Visible": "false"}))
    out = {}
    out["Inventory/Hotbar.layout"] = ([
        panel((1920 - width) // 2, 1080 - SLOT - 30, width, SLOT + 10, "HotbarPanel", skin="PanelEmpty",
              children=slots),
    ], AREA)
    return out


def pause_menu():
    # "Save and test" and "Stop test" are never shown together (the builder shows one or the other by
    # whether a test runs), so they share one row and the panel shows no gap for the hidden one.
    shared_row = {"StopTest": "SaveAndTest"}

    def menu(name, buttons):
        step, bw, bh = 84, 360, 68
        rows = {}
        for widget, _ in buttons:
            rows[widget] = rows[shared_row[widget]] if widget in shared_row else len(set(rows.values()))
        height = 130 + step * len(set(rows.values())) + 20
        children = [text(0, 30, 440, 70, "#{MENU_INGAME_PAUSED}", font="Title", colour=INK, align="Center")]
        for widget, tag in buttons:
            children.append(button(40, 130 + rows[widget] * step, bw, bh, f"#{{{tag}}}", widget,
                                   skin="MenuButton" if widget == "Resume" else "PlainButton"))
        return panel(740, (1080 - height) // 2, 440, height, name, children=children)

    normal = [("Resume", "MENU_RESUME"), ("Options", "MENU_OPTIONS"), ("InviteFriend", "MENU_INVITE_FRIEND"),
              ("Exit", "MENU_EXIT")]
    challenge = normal[:1] + [("Reset", "MENU_INGAME_RESET"), ("Restart", "MENU_INGAME_RESTART")] + normal[1:]
    builder = challenge[:3] + [("Save", "MENU_INGAME_SAVE"), ("SaveAndTest", "MENU_INGAME_SAVE_AND_TEST"),
                               ("StopTest", "MENU_INGAME_STOP_TEST")] + normal[1:]
    return {"InGameMenu/InGameMenu.layout": ([
        menu("NormalPanel", normal), menu("ChallengePanel", challenge), menu("ChallengeBuilderPanel", builder),
    ], AREA)}


PICKUP_WIDTH, PICKUP_ROW, PICKUP_ROWS = 460, 48, 7


def survival_hud():
    """The survival status HUD: the health, food and water bars at the bottom left (each a loss bar
    behind its bar and an icon before it), the breath bar at the top centre and the inventory,
    logbook and handbook key icons at the bottom right; the program places the three panels."""
    def bar(y, key, colour, loss_text=False):
        widgets = [
            image(20, y, 44, 44, f"gui_hud_status_{key.lower()}.png", name=f"{key}Icon"),
            W("ProgressBar", "LoadingBar", 80, y + 6, 360, 32, name=f"{key}Loss",
              props={"Colour": "0.95 0.35 0.3", "NeedMouse": "false"}),
            W("ProgressBar", "LoadingBar", 80, y + 6, 360, 32, name=key,
              props={"Colour": colour, "NeedMouse": "false"}),
        ]
        if loss_text:
            widgets.append(text(450, y, 90, 44, "", name="HealthLossText", font="Heading", colour="0.95 0.35 0.3"))
        return widgets
    status = bar(20, "Health", "0.55 0.9 0.45", True) + bar(80, "Food", "0.95 0.7 0.3") + bar(140, "Water", "0.4 0.7 1")
    keys = []
    for i, key in enumerate(("Inventory", "Logbook", "Handbook")):
        keys.append(button(20 + i * 110, 10, 90, 90, "", f"{key}IconBackground", skin="PlainButton"))
        keys.append(text(20 + i * 110, 104, 90, 30, "", name=f"{key}Binding", font="Small", colour=GREY,
                         align="Center"))
    keys.append(image(222, 14, 18, 18, "white.png", name="LogbookNotification", colour="1 0.75 0.2"))
    return {"Hud/Hud_SurvivalHud.layout": ([
        empty(0, 860, 560, 210, "StatusPanel", status),
        empty(730, 0, 460, 70, "BreathPanel", [
            image(10, 13, 44, 44, "gui_hud_status_breath.png", name="BreathIcon"),
            W("ProgressBar", "LoadingBar", 70, 19, 370, 32, name="Breath",
              props={"Colour": "0.6 0.85 1", "NeedMouse": "false"}),
        ]),
        empty(1570, 930, 350, 150, "BindingPanel", keys),
        # The pickup rows stack up from its bottom; the program puts it over the key icons.
        empty(1440, 594, PICKUP_WIDTH, PICKUP_ROW * PICKUP_ROWS, "PickupPanel"),
    ], AREA),
        # One row of the pickup display: the item's name, "+n" and its icon on a background of
        # its kind, right-aligned (the program sizes the background to what it holds).
        "Hud/Hud_ItemPickup.layout": ([
            empty(0, 0, PICKUP_WIDTH, PICKUP_ROW, "PickupPanel", [
                W("ImageBox", "PickupBgParts", 0, 3, PICKUP_WIDTH, PICKUP_ROW - 6, name="Background",
                  props={"NeedMouse": "false"}),
                text(10, 4, 300, PICKUP_ROW - 8, "", name="Text", font="Default", colour=INK, align="Right VCenter",
                     props={"TextShadow": "true", "NeedMouse": "false"}),
                text(310, 4, 40, PICKUP_ROW - 8, "", name="Number", font="Default", colour="1 0.84 0.4",
                     align="Left VCenter", props={"TextShadow": "true", "NeedMouse": "false"}),
                image(PICKUP_WIDTH - 46, 5, 38, 38, "white.png", name="Icon"),
            ])], (PICKUP_WIDTH, PICKUP_ROW * PICKUP_ROWS)),  # loaded into "PickupPanel"
    }


def quest_tracker():
    """The quest tracker: two quest slots at the right of the screen (the program stacks them) and
    the panel of one tracked quest, its icon and title over up to four task rows (a check mark and
    the task's text)."""
    width = 460
    rows = []
    for i in range(1, 5):
        y = (i - 1) * 56
        rows.append(image(0, y + 6, 30, 30, "icon_checkmark_default.png", name=f"TaskCheckbox{i}"))
        rows.append(W("EditBox", "EditBoxEmpty", 40, y, width - 60, 44, name=f"TaskText{i}",
                      props={"ReadOnly": "true", "MultiLine": "true", "WordWrap": "true", "TextAlign": "Left Top",
                             "TextShadow": "true", "NeedMouse": "false", "NeedKey": "false"}))
    task = {"Hud/Hud_QuestTask.layout": ([
        panel(0, 0, width, 300, "QuestTask", skin="WhiteSkin", props={"Colour": "0.05 0.06 0.1", "Alpha": "0.55",
                                                                      "NeedMouse": "false"}),
        image(10, 10, 40, 40, "icon_mainquest_medium.png", name="QuestIcon"),
        text(60, 6, width - 70, 48, "", name="Title", font="Heading", colour=INK),
        image(10, 56, width - 20, 2, "white.png", name="TitleLine", colour="1 0.76 0.2"),
        empty(10, 66, width - 20, 230, "Tasks", rows),
    ], (width, 300))}
    hud_layout = {"Hud/Hud_QuestHud.layout": ([
        empty(1920 - width - 30, 150, width, 700, "QuestPanel", [
            empty(0, 0, width, 300, "SubPanel1"), empty(0, 320, width, 300, "SubPanel2")]),
    ], AREA)}
    task.update(hud_layout)
    return task


def script_sliders():
    """The sliders a script window puts on a host widget of its own (the track, handle and marks
    the slider class fills and moves); the inverted one counts from the right."""
    from interactable_layouts import horizontal_slider_parts
    return {"Common/HorizontalSlider.layout": (horizontal_slider_parts(500, 90), (500, 90)),
            "Common/HorizontalSlider_Inverted.layout": (horizontal_slider_parts(500, 90), (500, 90))}


def quest_pins():
    """The builder guide's pins, each in its own design space (the program sizes the pin): an amber
    pin whose head holds the "Icon" widget: a part's or the tool's icon, the number of a connection
    end, or nothing over a bearing turned the wrong way."""
    def pin(w, h, icon):
        head = w  # the round head is as high as the pin is wide; the point takes the rest
        return [image(0, 0, w, h, "gui_quest_pin.png", name="PinBackground"), icon(w * 0.16, head * 0.16, w * 0.68, head * 0.68)]

    def icon_image(x, y, w, h):
        return W("ImageBox", "ImageBox", x, y, w, h, name="Icon", props={"NeedMouse": "false"})

    def icon_text(x, y, w, h):
        return text(x, y, w, h, "", name="Icon", font="Heading", colour="1 1 1", align="Center")

    def bearing(x, y, w, h):
        return image(x, y, w, h, "gui_quest_pin_turn.png", name="Icon")

    return {"Quest/Quest_Partpin.layout": (pin(50, 68, icon_image), (50, 68)),
            "Quest/Quest_Connectionorderpin.layout": (pin(30, 44, icon_text), (30, 44)),
            "Quest/Quest_Rotbearingpin.layout": (pin(60, 88, bearing), (60, 88)),
            "Quest/Quest_Toolpin.layout": (pin(68, 98, icon_image), (68, 98))}


def pin_textures(folder):
    """The pin: a round amber head with a dark middle over a point; the bearing pin's turning arrow."""
    w, h = 64, 88
    pixels = canvas(w, h)
    c, r = 32.0, 31.0
    for y in range(h):
        for x in range(w):
            px, py = x + 0.5, y + 0.5
            d = math.hypot(px - c, py - c)
            # The point: a triangle from the head's sides down to the tip.
            half = (h - py) * 0.42 if py > c else -1.0
            if d <= r or abs(px - c) <= half:
                inner = d <= r * 0.78
                pixels[y][x] = (28, 30, 38, 255) if inner else (255, 194, 51, 255)
    write_png(os.path.join(folder, "gui_quest_pin.png"), w, h, pixels)
    size = 64
    turn = canvas(size, size)
    for y in range(size):
        for x in range(size):
            dx, dy = x + 0.5 - 32, y + 0.5 - 32
            d, a = math.hypot(dx, dy), math.atan2(dy, dx)
            if 18 <= d <= 27 and a > -2.4:
                turn[y][x] = (255, 255, 255, 255)
    for t in range(12):
        for x in range(44 - t, 45 + t):
            turn[12 + t][min(size - 1, x + 6)] = (255, 255, 255, 255)
    write_png(os.path.join(folder, "gui_quest_pin_turn.png"), size, size, turn)


def world_icons():
    """The world icons scripts hang over points in the world: a dark round-cornered plate with an
    "Icon" picture (a bag, a waypoint), and the beacon's amber-framed plate; the program sizes them."""
    def plate(w, h, frame):
        inner = [W("ImageBox", "ImageBox", w * 0.12, h * 0.12, w * 0.76, h * 0.76, name="Icon",
                   props={"NeedMouse": "false"})]
        return [W("Widget", "WhiteSkin", 0, 0, w, h, name="IconFrame", align="Stretch",
                  props={"Colour": frame, "NeedMouse": "false"},
                  children=[W("Widget", "WhiteSkin", w * 0.06, h * 0.06, w * 0.88, h * 0.88, name="IconPlate",
                              align="Stretch", props={"Colour": "0.09 0.1 0.14", "Alpha": "0.85",
                                                      "NeedMouse": "false"}, children=inner)])]
    return {"Hud/Hud_WorldIcon.layout": (plate(64, 64, "0.94 0.95 0.96"), (64, 64)),
            "Hud/Hud_BeaconIcon.layout": (plate(88, 88, "1 0.76 0.2"), (88, 88))}


def all_layouts():
    out = {}
    for part in (hud, survival_hud, inventory, pause_menu, quest_tracker, script_sliders, quest_pins, world_icons):
        out.update(part())
    return out


def quest_textures(folder):
    """The quest icons (an amber disc for the main quest, a blue one for a side quest) and the
    check marks (an empty box, a ticked one)."""
    os.makedirs(folder, exist_ok=True)
    size = 64
    for name, colour in (("icon_mainquest_medium.png", (255, 194, 51)), ("icon_sidequest_medium.png", (110, 170, 255))):
        pixels = canvas(size, size)
        fill_rounded(pixels, 4, 4, size - 4, size - 4, (size - 8) // 2, colour + (255,))
        fill_rounded(pixels, 28, 14, 36, 40, 3, (20, 22, 28, 255))
        fill_rounded(pixels, 28, 44, 36, 52, 3, (20, 22, 28, 255))
        write_png(os.path.join(folder, name), size, size, pixels)
    for name, ticked in (("icon_checkmark_default.png", False), ("icon_checkmark_active.png", True)):
        pixels = canvas(size, size)
        fill_rounded(pixels, 4, 4, size - 4, size - 4, 10, (235, 238, 242, 255))
        fill_rounded(pixels, 10, 10, size - 10, size - 10, 6, (30, 34, 42, 255))
        if ticked:
            for t in range(40):
                x0, y0 = (16 + t // 2, 32 + t // 2) if t < 20 else (26 + (t - 20), 42 - (t - 20))
                fill_rounded(pixels, x0 - 3, y0 - 3, x0 + 3, y0 + 3, 3, (90, 210, 110, 255))
        write_png(os.path.join(folder, name), size, size, pixels)


def status_textures(folder):
    """The survival status icons, drawn in their own colours (the HUD tints them only to blink):
    a red cross for health, an orange disc for food, a blue drop for water, a pale ring for breath."""
    os.makedirs(folder, exist_ok=True)
    size = 64
    health = canvas(size, size)
    fill_rounded(health, 22, 6, 42, 58, 6, (230, 70, 70, 255))
    fill_rounded(health, 6, 22, 58, 42, 6, (230, 70, 70, 255))
    food = canvas(size, size)
    fill_rounded(food, 6, 10, 58, 58, 24, (240, 160, 60, 255))
    fill_rounded(food, 28, 2, 36, 16, 3, (120, 80, 40, 255))
    water = canvas(size, size)
    fill_rounded(water, 10, 22, 54, 62, 20, (80, 160, 255, 255))
    for y in range(4, 30):
        half = (y - 4) * 20 // 26
        for x in range(32 - half, 32 + half + 1):
            water[y][x] = (80, 160, 255, 255)
    breath = canvas(size, size)
    for y in range(size):
        for x in range(size):
            r = math.hypot(x + 0.5 - 32, y + 0.5 - 32)
            if 16 <= r <= 26:
                breath[y][x] = (170, 220, 255, int(255 * min(1.0, min(r - 16, 26 - r) + 0.5)))
    for name, pixels in (("health", health), ("food", food), ("water", water), ("breath", breath)):
        write_png(os.path.join(folder, f"gui_hud_status_{name}.png"), size, size, pixels)


PROGRESS_FRAME = 64
PROGRESS_COLUMNS = 20


def progress_resource_lines():
    """The progress ring's image set: frame "k" (1 to 360) lights the ring clockwise from the top
    over k degrees."""
    f = PROGRESS_FRAME
    lines = ['    <Resource type="ResourceImageSet" name="HudProgressRing">',
             f'        <Group name="HudProgressRing" texture="gui_hud_progress_frames.png" size="{f} {f}">']
    for k in range(1, 361):
        i = k - 1
        lines.append(f'            <Index name="{k}"><Frame point="{(i % PROGRESS_COLUMNS) * f} {(i // PROGRESS_COLUMNS) * f}"/></Index>')
    lines += ['        </Group>', '    </Resource>']
    return lines


def progress_frames(folder):
    f, columns = PROGRESS_FRAME, PROGRESS_COLUMNS
    rows = (360 + columns - 1) // columns
    c = f / 2.0
    # Per pixel of a frame: how much of it the ring covers and its angle clockwise from the top.
    cover, angle = [], []
    for y in range(f):
        for x in range(f):
            dx, dy = x + 0.5 - c, y + 0.5 - c
            r = math.hypot(dx, dy)
            cover.append(max(0.0, min(1.0, min(r - 21.0, 29.0 - r) + 0.5)))
            angle.append(math.degrees(math.atan2(dx, -dy)) % 360.0)
    pixels = canvas(columns * f, rows * f)
    for i in range(360):
        ox, oy = (i % columns) * f, (i // columns) * f
        lit = i + 1
        for y in range(f):
            row = pixels[oy + y]
            for x in range(f):
                a = cover[y * f + x]
                if a <= 0.0:
                    continue
                if angle[y * f + x] < lit:
                    row[ox + x] = (255, 194, 51, int(255 * a))
                else:
                    row[ox + x] = (30, 32, 40, int(140 * a))
    write_png(os.path.join(folder, "gui_hud_progress_frames.png"), columns * f, rows * f, pixels)


def make_textures(folder):
    """The progress ring's frames (an amber arc over a dark track); the quest tracker's, the quest
    pins' and the survival status HUD's icons."""
    os.makedirs(folder, exist_ok=True)
    quest_textures(os.path.join(folder, "Quest"))
    pin_textures(os.path.join(folder, "Quest"))
    progress_frames(folder)
    status_textures(os.path.join(folder, "Status"))
