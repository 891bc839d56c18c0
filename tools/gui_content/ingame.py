"""The in-game windows' layouts, textures and English texts: the main HUD with its crosshair, the
hotbar panel of the inventory window and the pause menu (1920 x 1080 design space, the crosshair in
its own)."""
import math
import os

from layout import W
from layouts import AREA, GREY, INK, button, empty, image, panel, text
from pngwriter import canvas, write_png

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
    "INTERACTION_UP": "Up",
    "INTERACTION_DOWN": "Down",
    "HUD_TOOL_SLEDGEHAMMER": "Hammer",
    "HUD_TOOL_PAINT": "Paint",
    "HUD_TOOL_CONNECT": "Connect",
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
          props={"ImageTexture": "gui_hud_progress.png", "NeedMouse": "false", "Visible": "false"}),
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
    out = {}
    out["Inventory/Hotbar.layout"] = ([
        panel((1920 - width) // 2, 1080 - SLOT - 30, width, SLOT + 10, "HotbarPanel", skin="PanelEmpty",
              children=slots),
    ], AREA)
    return out


def pause_menu():
    def menu(name, buttons):
        step, bw, bh = 84, 360, 68
        height = 130 + step * len(buttons) + 20
        children = [text(0, 30, 440, 70, "#{MENU_INGAME_PAUSED}", font="Title", colour=INK, align="Center")]
        for i, (widget, tag) in enumerate(buttons):
            children.append(button(40, 130 + i * step, bw, bh, f"#{{{tag}}}", widget,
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


def survival_hud():
    """The survival status HUD: the health, food and water bars at the bottom left (each a loss bar
    behind its bar and an icon before it), the breath bar at the top centre and the inventory,
    logbook and handbook key icons at the bottom right; the program places the three panels."""
    def bar(y, key, colour, loss_text=False):
        widgets = [
            image(20, y, 44, 44, "white.png", name=f"{key}Icon", colour=colour),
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
            image(10, 13, 44, 44, "white.png", name="BreathIcon", colour="0.6 0.85 1"),
            W("ProgressBar", "LoadingBar", 70, 19, 370, 32, name="Breath",
              props={"Colour": "0.6 0.85 1", "NeedMouse": "false"}),
        ]),
        empty(1570, 930, 350, 150, "BindingPanel", keys),
    ], AREA)}


def all_layouts():
    out = {}
    for part in (hud, survival_hud, inventory, pause_menu):
        out.update(part())
    return out


def make_textures(folder):
    """The progress ring: an amber ring on a dark track."""
    os.makedirs(folder, exist_ok=True)
    size = 96
    pixels = canvas(size, size)
    c = size / 2.0
    for y in range(size):
        for x in range(size):
            r = math.hypot(x + 0.5 - c, y + 0.5 - c)
            if 34 <= r <= 44:
                edge = min(r - 34, 44 - r)
                a = int(255 * min(1.0, edge + 0.5))
                pixels[y][x] = (255, 194, 51, a)
    write_png(os.path.join(folder, "gui_hud_progress.png"), size, size, pixels)
