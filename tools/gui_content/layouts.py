"""Every layout of the front end, the options and the pop-ups, in a 1920 x 1080 design space (rows
and list items in their own sizes)."""
from layout import W

AREA = (1920, 1080)
AMBER = "1 0.76 0.2"
INK = "0.94 0.95 0.96"
GREY = "0.62 0.65 0.7"
DIM = "0.45 0.48 0.53"


def text(x, y, w, h, caption, name=None, font="Default", colour=INK, align="Left VCenter", mouse=False, **kw):
    props = {"Caption": caption, "FontName": font, "TextColour": colour, "TextAlign": align}
    if not mouse:
        props["NeedMouse"] = "false"
    props.update(kw.pop("props", {}))
    return W("TextBox", "TextBox", x, y, w, h, name=name, props=props, **kw)


def button(x, y, w, h, caption, name, skin="MenuButton", align="Left Top", **props):
    p = {"Caption": caption}
    p.update(props)
    return W("Button", skin, x, y, w, h, name=name, align=align, props=p)


def panel(x, y, w, h, name=None, skin="MenuPanel", children=None, align="Left Top", props=None, user=None):
    return W("Widget", skin, x, y, w, h, name=name, align=align, children=children or [], props=props, user=user)


def empty(x, y, w, h, name=None, children=None, align="Left Top", props=None):
    return W("Widget", "PanelEmpty", x, y, w, h, name=name, align=align, children=children or [], props=props)


def image(x, y, w, h, texture, name=None, colour=None, mouse=False):
    props = {"ImageTexture": texture} if texture else {}
    if colour:
        props["Colour"] = colour
    if not mouse:
        props["NeedMouse"] = "false"
    return W("ImageBox", "ImageBox", x, y, w, h, name=name, props=props)


def fancy_edit(x, y, w, h, name, placeholder, multiline=False):
    edit_props = {"FontName": "Default", "TextColour": INK}
    if multiline:
        edit_props.update({"MultiLine": "true", "WordWrap": "true", "TextAlign": "Left Top"})
    return empty(x, y, w, h, name, [
        W("EditBox", "Field", 0, 0, w, h, name="EditText", align="Stretch", props=edit_props),
        text(16, 0, w - 32, h if not multiline else 44, placeholder, name="DefaultText", colour=DIM,
             align="Left VCenter" if not multiline else "Left Top", props={"NeedKey": "false"}),
    ])


def item_box(x, y, w, h, name):
    return W("ItemBox", "ItemBox", x, y, w, h, name=name, props={"VerticalAlignment": "true"})


def vscroll(x, y, w, h, name):
    return W("ScrollBar", "ScrollV", x, y, w, h, name=name)


def heading(x, y, w, h, caption, name=None):
    return text(x, y, w, h, caption, name=name, font="Title", colour=INK)


# ---- common ---------------------------------------------------------------------------------------

def common():
    out = {}
    out["Common/MenuBackButton.layout"] = ([button(60, 976, 260, 66, "#{MENU_BACK}", "Back", skin="FlatButton")], AREA)
    out["Common/MenuCustomGameButton.layout"] = ([button(760, 904, 400, 66, "#{MENU_CUSTOM_GAMES}", "CustomGameButton")], AREA)
    out["Common/ToolTip.layout"] = ([panel(0, 0, 40, 44, "Background", children=[
        text(20, 0, 0, 44, "", name="Text", font="Small")])], (40, 44))
    out["Common/RoundedToolTip.layout"] = ([panel(0, 0, 40, 44, "Background", skin="PanelEmpty", children=[
        panel(0, 0, 20, 44, "Left", skin="PanelLight"), panel(20, 0, 20, 44, "Right", skin="PanelLight"),
        text(20, 0, 0, 44, "", name="Text", font="Small")])], (40, 44))
    return out


# ---- main menu --------------------------------------------------------------------------------------

def main_menu():
    out = {}
    buttons = []
    for i, (name, tag) in enumerate([("Play", "MENU_PLAY"), ("Character", "MENU_CHARACTER"), ("Options", "MENU_OPTIONS"),
                                     ("Exit", "MENU_EXIT")]):
        buttons.append(button(120, i * 100, 500, 80, f"#{{{tag}}}", name))
    out["MainMenu/MainMenu.layout"] = ([empty(0, 420, 700, 400, "ButtonPanel", buttons)], AREA)
    out["MainMenu/MainMenu_Bottom.layout"] = ([empty(0, 1020, 1920, 60, "BottomPanel", [
        text(60, 0, 1800, 50, "", name="Version", font="Small", colour=GREY)])], AREA)
    out["MainMenu/MainMenu_Logo.layout"] = ([empty(0, 0, 1920, 400, "LogoPanel", [
        text(114, 130, 1200, 130, "#{MENU_TITLE}", name="LogoTitle", font="Logo", colour=AMBER),
        text(120, 262, 1200, 50, "#{MENU_TAGLINE}", name="LogoTagline", font="Heading", colour=INK),
        panel(120, 330, 140, 6, "LogoRule", skin="WhiteSkin", props={"Colour": AMBER})])], AREA)
    return out


def card(name, x, title_tag, text_tag, picture):
    w, h = 470, 560
    return empty(x, 250, w, h, name, [
        panel(0, 0, w, h, "ButtonBackground", skin="CardPanel", props={"NeedMouse": "false"}),
        panel(0, 0, w, h, "ButtonBackgroundHover", skin="CardPanelHover", props={"NeedMouse": "false", "Visible": "false"}),
        image(24, 24, w - 48, 250, picture),
        text(30, 300, w - 60, 70, f"#{{{title_tag}}}", font="Title", colour=AMBER),
        W("EditBox", "MessageText", 30, 380, w - 60, 150, props={
            "Caption": f"#{{{text_tag}}}", "MultiLine": "true", "WordWrap": "true", "ReadOnly": "true",
            "Static": "true", "TextAlign": "Left Top", "NeedMouse": "false", "NeedKey": "false"}),
        empty(0, 0, w, h, "ClickArea", props={"NeedMouse": "true"}),
    ])


def game_mode_menus():
    out = {}
    out["GameModeMenu/ChooseGameMode.layout"] = ([
        heading(120, 110, 1200, 80, "#{GAME_MODE_MENU_TITLE}"),
        card("Challenge", 230, "GAME_MODE_MENU_CHALLENGE", "GAME_MODE_MENU_CHALLENGE_TEXT", "challenge_missing_icon_large.png"),
        card("Survival", 725, "GAME_MODE_MENU_SURVIVAL", "GAME_MODE_MENU_SURVIVAL_TEXT", "gui_loadingscreen_survival.png"),
        card("Creative", 1220, "GAME_MODE_MENU_CREATIVE", "GAME_MODE_MENU_CREATIVE_TEXT", "tumb_terrain.png"),
    ], AREA)

    def info_panel(extra):
        return panel(1000, 200, 560, 420, "GameInfoPanel", children=[
            text(36, 26, 488, 60, "", name="GameName", font="Title"),
            text(36, 96, 240, 40, "", name="GamePlayTime", colour=GREY),
            text(36, 140, 240, 40, "", name="GameTime", colour=GREY),
            text(290, 140, 240, 40, "", name="GameDate", colour=GREY),
        ] + extra)

    def save_list(list_name, scroll_name, width=700, height=560):
        return empty(0, 90, width + 30, height, "GameListContainer", [
            item_box(0, 0, width, height, list_name), vscroll(width + 8, 0, 16, height, scroll_name)])

    # Survival
    out["GameModeMenu/SurvivalModeMenu.layout"] = ([
        heading(120, 110, 1200, 80, "#{GAME_MODE_MENU_SURVIVAL}"),
        empty(120, 200, 740, 700, "LoadGamePanel", [
            text(0, 20, 700, 50, "#{MENU_SAVED_GAMES}", font="Heading", colour=GREY),
            save_list("GameList", "GameScroll"),
            empty(0, 90, 700, 200, "NoGameContainer", [text(0, 0, 700, 60, "#{MENU_NO_SAVES}", colour=GREY)]),
        ]),
        info_panel([button(36, 320, 230, 70, "#{MENU_DELETE}", "Delete", skin="PlainButton"),
                    button(294, 320, 230, 70, "#{MENU_PLAY_GAME}", "Play")]),
        fancy_edit(1000, 680, 560, 70, "NewGameName", "#{MENU_GAME_NAME_PLACEHOLDER}"),
        button(1000, 770, 560, 76, "#{MENU_NEW_GAME}", "NewGame"),
    ], AREA)

    # Creative
    world_list = empty(0, 90, 730, 600, "WorldListContainer", [
        item_box(0, 0, 704, 560, "WorldList"), vscroll(712, 0, 16, 560, "WorldScroll")])
    out["GameModeMenu/CreativeModeMenu.layout"] = ([
        heading(120, 110, 1200, 80, "#{GAME_MODE_MENU_CREATIVE}"),
        empty(120, 200, 760, 760, "LoadPanel", [
            empty(0, 20, 700, 50, "GameTitleContainer", [text(0, 0, 700, 50, "#{MENU_SAVED_GAMES}", font="Heading", colour=GREY)]),
            empty(0, 20, 700, 50, "WorldTitleContainer", [text(0, 0, 700, 50, "#{MENU_CHOOSE_WORLD}", font="Heading", colour=GREY)]),
            save_list("GameList", "GameScroll", height=500),
            world_list,
            empty(0, 90, 700, 200, "NoGameContainer", [text(0, 0, 700, 60, "#{MENU_NO_SAVES}", colour=GREY)]),
            empty(0, 600, 730, 84, "NewGameButtonContainer", [button(0, 0, 700, 80, "#{MENU_NEW_WORLD}", "GoToNewGame")]),
            empty(0, 460, 730, 220, "CreateNewGameContainer", [
                text(0, 0, 700, 40, "#{MENU_WORLD_NAME}", font="Heading", colour=GREY),
                fancy_edit(0, 50, 704, 70, "NewGameName", "#{MENU_GAME_NAME_PLACEHOLDER}"),
                button(0, 140, 704, 76, "#{MENU_CREATE_GAME}", "CreateNewGame")]),
        ]),
        info_panel([button(36, 230, 230, 66, "#{MODS}", "Mods", skin="PlainButton"),
                    button(36, 320, 230, 70, "#{MENU_DELETE}", "Delete", skin="PlainButton"),
                    button(294, 320, 230, 70, "#{MENU_PLAY_GAME}", "Play")]),
        panel(1000, 650, 270, 130, "PlotsmithPanel", skin="PanelLight", children=[
            button(20, 30, 230, 70, "#{MENU_PLOTSMITH}", "Plotsmith", skin="PlainButton")]),
        panel(1290, 650, 270, 130, "MapwrightPanel", skin="PanelLight", children=[
            button(20, 30, 230, 70, "#{MENU_MAPWRIGHT}", "Mapwright", skin="PlainButton")]),
        panel(1000, 800, 560, 110, "ModBrowserPanel", skin="PanelLight", children=[
            button(20, 22, 520, 66, "#{MENU_BROWSE_MODS}", "BrowseMods", skin="PlainButton")]),
        mod_panel("ModBoxPanel", 1000, 200, "ModItem"),
    ], AREA)
    out["GameModeMenu/GameItem.layout"] = ([list_row(680, 90)], (680, 90))
    out["GameModeMenu/CustomGameItem.layout"] = ([list_row(680, 90, picture=True)], (680, 90))
    out["GameModeMenu/NewWorldItem.layout"] = ([world_tile(175, 175)], (175, 175))
    out["GameModeMenu/ModItem.layout"] = ([mod_row(420, 90)], (420, 90))
    out["GameModeMenu/ModItemWide.layout"] = ([mod_row(680, 90)], (680, 90))

    # Custom games
    out["GameModeMenu/CustomGameModeMenu.layout"] = ([
        heading(120, 110, 1200, 80, "#{MENU_CUSTOM_GAMES}"),
        empty(120, 200, 760, 700, "LoadGamePanel", [
            text(0, 20, 700, 50, "#{MENU_SAVED_GAMES}", font="Heading", colour=GREY),
            save_list("GameList", "GameScroll"),
            empty(0, 90, 700, 200, "NoGameContainer", [text(0, 0, 700, 60, "#{MENU_NO_SAVES}", colour=GREY)]),
        ]),
        info_panel([button(36, 230, 230, 66, "#{MODS}", "Mods", skin="PlainButton"),
                    button(36, 320, 230, 70, "#{MENU_DELETE}", "Delete", skin="PlainButton"),
                    button(294, 320, 230, 70, "#{MENU_PLAY_GAME}", "Play")]),
        button(1000, 650, 560, 76, "#{MENU_NEW_GAME}", "NewGame"),
        button(1000, 740, 560, 66, "#{MENU_DOWNLOAD_GAMES}", "DownloadGames", skin="PlainButton"),
        panel(120, 200, 760, 760, "ModBoxPanel", children=[
            text(30, 20, 700, 50, "#{MENU_CHOOSE_CUSTOM_GAME}", font="Heading", colour=GREY),
            empty(30, 80, 710, 380, "ModBoxContainer", [item_box(0, 0, 680, 372, "ModList"),
                                                          vscroll(690, 0, 16, 372, "ModScroll")]),
            empty(30, 80, 700, 200, "NoModsContainer", [text(0, 0, 700, 60, "#{MENU_NO_CUSTOM_GAMES}", colour=GREY)]),
            button(30, 480, 320, 66, "#{MENU_DOWNLOAD_GAMES}", "DownloadGames", skin="PlainButton"),
            fancy_edit(30, 580, 700, 66, "NewGameName", "#{MENU_GAME_NAME_PLACEHOLDER}"),
            button(30, 664, 700, 76, "#{MENU_CREATE_GAME}", "NewGamePlay"),
        ]),
        mod_panel("BlocksAndPartsModBoxPanel", 1000, 200, "ModItem", allow_note=True),
    ], AREA)

    # Challenges
    out["GameModeMenu/ChallengeModeMenuPack.layout"] = ([
        heading(120, 110, 1200, 80, "#{GAME_MODE_MENU_CHALLENGE}"),
        panel(120, 200, 800, 760, "ChallengePackPanel", children=[
            text(30, 20, 740, 50, "#{CHALLENGE_PACKS}", font="Heading", colour=GREY),
            item_box(30, 80, 720, 540, "ChallengePackList"), vscroll(758, 80, 16, 540, "ChallengePackScroll"),
            button(30, 650, 230, 70, "#{MENU_DELETE}", "DeleteChallengePack", skin="PlainButton"),
            button(280, 650, 230, 70, "#{SHARE}", "ShareChallengePack", skin="PlainButton"),
            button(530, 650, 240, 70, "#{CHALLENGE_OPEN}", "SelectChallengePack"),
        ]),
        panel(1000, 200, 560, 130, "ChallengeBuilderPanel", skin="PanelLight", children=[
            button(20, 30, 520, 70, "#{CHALLENGE_BUILDER}", "ChallengeBuilder")]),
        panel(1000, 350, 560, 110, "ModBrowserPanel", skin="PanelLight", children=[
            button(20, 22, 520, 66, "#{MENU_BROWSE_CHALLENGES}", "BrowseMods", skin="PlainButton")]),
    ], AREA)
    out["GameModeMenu/ChallengeModeMenuPlay.layout"] = ([
        panel(120, 200, 800, 760, "ChallengePanel", children=[
            text(30, 20, 400, 50, "#{CHALLENGE_LEVELS}", font="Heading", colour=GREY),
            text(460, 20, 120, 50, "0", name="LeftValue", font="Heading", colour=AMBER, align="Right VCenter"),
            # The count of levels goes into "RightValue" as a bare number; the slash is the layout's.
            text(590, 20, 30, 50, "/", font="Heading", colour=GREY, align="Center"),
            text(620, 20, 130, 50, "0", name="RightValue", font="Heading", colour=GREY),
            item_box(30, 80, 720, 640, "ChallengesList"), vscroll(758, 80, 16, 640, "ChallengesScroll"),
        ]),
        panel(1000, 200, 560, 360, "ChallengeInfoPanel", children=[
            text(36, 26, 488, 60, "", name="ChallengeName", font="Title"),
            empty(36, 100, 488, 50, "RecordContainer", [
                text(0, 0, 200, 50, "#{CHALLENGE_RECORD}", colour=GREY),
                text(200, 0, 288, 50, "", name="RecordTime", font="Heading", colour=AMBER)]),
            button(36, 260, 230, 70, "#{CHALLENGE_REMOVE}", "Remove", skin="PlainButton"),
            button(294, 260, 230, 70, "#{MENU_PLAY_GAME}", "Play"),
        ]),
    ], AREA)
    out["GameModeMenu/NewChallengePackItem.layout"] = ([list_row(510, 90, picture=True, counter=True)], (510, 90))
    # A level row across the whole list, so that a level name of a few words is shown whole.
    out["GameModeMenu/NewChallengeItem.layout"] = ([list_row(720, 90, picture=True, lock=True)], (720, 90))
    out["GameModeMenu/ChallengeBuilder.layout"] = ([
        panel(120, 200, 800, 760, "ChallengeBuilderMainPanel", children=[
            text(30, 20, 740, 50, "#{CHALLENGE_BUILDER}", font="Heading", colour=GREY),
            item_box(30, 80, 720, 640, "ChallengeBuilderLevelList"),
            vscroll(758, 80, 16, 640, "ChallengeBuilderLevelScroll")]),
        panel(1000, 200, 560, 700, "ChallengeBuilderInfoPanel", children=[
            image(36, 30, 200, 200, "challenge_missing_icon_large.png", name="ChallengeIcon"),
            fancy_edit(36, 250, 488, 66, "ChallengeName", "#{CHALLENGE_NAME_PLACEHOLDER}"),
            fancy_edit(36, 330, 488, 130, "ChallengeDescription", "#{CHALLENGE_DESCRIPTION_PLACEHOLDER}", multiline=True),
            text(36, 470, 488, 36, "#{CHALLENGE_HAVE_TO_BEAT}", name="HaveToBeatText", colour=AMBER),
            text(36, 502, 488, 36, "#{CHALLENGE_HAVE_TO_BEAT_2}", name="HaveToBeatText2", colour=GREY),
            empty(260, 40, 264, 80, "RecordContainer", [text(0, 0, 264, 36, "#{CHALLENGE_RECORD}", colour=GREY),
                                                       text(0, 36, 264, 40, "", name="RecordTime", font="Heading", colour=AMBER)]),
            button(36, 550, 150, 60, "#{MENU_DELETE}", "Delete", skin="PlainButton"),
            button(206, 550, 150, 60, "#{MENU_PLAY_GAME}", "Play", skin="PlainButton"),
            button(374, 550, 150, 60, "#{CHALLENGE_BUILD}", "Build"),
            button(36, 620, 488, 60, "#{CHALLENGE_ADD_TO_PACK}", "AddToChallengePack", skin="PlainButton"),
        ]),
    ], AREA)
    out["GameModeMenu/ChallengeBuilderPopups.layout"] = ([
        panel(560, 200, 800, 680, "ChallengeBuilderPackPanel", children=[
            text(40, 24, 720, 60, "#{CHALLENGE_CHOOSE_PACK}", font="Title"),
            empty(40, 100, 720, 440, "ChallengeBuilderPackListContainer", [
                item_box(0, 0, 690, 440, "ChallengeBuilderPackList"),
                vscroll(700, 0, 16, 440, "ChallengeBuilderPackScroll")]),
            empty(40, 100, 720, 200, "ChallengeBuilderNoPackContainer", [text(0, 0, 720, 60, "#{CHALLENGE_NO_PACK}", colour=GREY)]),
            button(40, 580, 340, 70, "#{CHALLENGE_NEW_PACK}", "NewChallengePack"),
            button(420, 580, 340, 70, "#{MENU_CANCEL}", "Cancel", skin="PlainButton"),
        ]),
        panel(610, 360, 700, 320, "ChallengeBuilderPackNamePanel", children=[
            text(40, 24, 620, 60, "#{CHALLENGE_PACK_NAME}", font="Title"),
            fancy_edit(40, 110, 620, 66, "ChallengePackName", "#{CHALLENGE_PACK_NAME_PLACEHOLDER}"),
            button(40, 220, 290, 70, "#{MENU_OK}", "Ok"),
            button(370, 220, 290, 70, "#{MENU_CANCEL}", "Cancel", skin="PlainButton"),
        ]),
    ], AREA)
    out["GameModeMenu/ChallengeBuilderLevelItem.layout"] = ([world_tile(175, 108)], (175, 108))
    out["GameModeMenu/ChallengeBuilderPackItem.layout"] = ([list_row(490, 90, picture=True)], (490, 90))
    return out


def mod_panel(name, x, y, item, allow_note=False):
    # The note that a custom game allows no mods only has a place in the custom game menu.
    note = [empty(30, 80, 500, 200, "NoModsAllowedContainer", [text(0, 0, 500, 60, "#{MENU_NO_MODS_ALLOWED}", colour=GREY)])] \
        if allow_note else []
    return panel(x, y, 560, 760, name, children=[
        text(30, 20, 500, 50, "#{MENU_BLOCKS_AND_PARTS}", font="Heading", colour=GREY),
        empty(30, 80, 470, 470, "ModBoxContainer", [item_box(0, 0, 420, 460, "ModList"),
                                                      vscroll(430, 0, 16, 460, "ModScroll")]),
        empty(30, 80, 500, 200, "NoModsContainer", [text(0, 0, 500, 60, "#{MENU_NO_MODS}", colour=GREY)]),
    ] + note + [
        text(30, 560, 500, 44, "", name="SelectedModsText"),
        button(30, 610, 240, 60, "#{MENU_ENABLE_ALL}", "EnableAll", skin="PlainButton"),
        button(290, 610, 240, 60, "#{MENU_DISABLE_ALL}", "DisableAll", skin="PlainButton"),
        button(30, 680, 500, 60, "#{MENU_MODS_SELECT_MODS}", "SelectedModsButton"),
        button(30, 680, 500, 60, "#{MENU_BROWSE_MODS}", "BrowseMods", skin="PlainButton"),
    ])


def list_row(w, h, picture=False, counter=False, lock=False):
    left = 16
    children = [button(0, 0, w, h - 6, "", "Background", skin="ListItem")]
    if picture:
        children.append(image(10, 8, h - 22, h - 22, None, name="Image"))
        left = h
    children += [text(left, 8, w - left - 120, 40, "", name="Title", font="Heading"),
                 text(left, 44, w - left - 120, 34, "", name="Subtitle", font="Small", colour=GREY)]
    if counter:
        children.append(text(w - 130, 0, 110, h - 6, "", name="Counter", colour=AMBER, align="Right VCenter"))
    if lock:
        children.append(image(w - 56, (h - 6) // 2 - 16, 32, 32, "gui_icon_lock.png", name="Lock"))
        children.append(image(w - 56, (h - 6) // 2 - 16, 32, 32, "gui_icon_tick.png", name="CompletedIcon"))
    for child in children[1:]:
        child.props["NeedMouse"] = "false"
    return empty(0, 0, w, h, "Item", children, align="Stretch")


def world_tile(w, h):
    return empty(0, 0, w, h, "Item", [
        button(4, 4, w - 8, h - 8, "", "Background", skin="ListItem"),
        image(14, 14, w - 28, h - 62, None, name="Image"),
        text(14, h - 46, w - 28, 36, "", name="Title", font="Small", align="Center",
             props={"NeedMouse": "false"}),
    ], align="Stretch")


def mod_row(w, h):
    return empty(0, 0, w, h, "Item", [
        button(0, 0, w, h - 6, "", "Background", skin="ListItem"),
        image(10, 8, h - 22, h - 22, None, name="Preview"),
        panel(10, 8, h - 22, h - 22, "PreviewSelectBorder", skin="Outline", props={"NeedMouse": "false"}),
        text(h, 8, w - h - 60, 40, "", name="Name", font="Heading", props={"NeedMouse": "false"}),
        text(h, 46, w - h - 60, 32, "", name="ByLine", font="Small", colour=GREY, props={"NeedMouse": "false"}),
        image(w - 50, (h - 6) // 2 - 16, 32, 32, "gui_icon_tick.png", name="CheckedIcon"),
        image(w - 50, (h - 6) // 2 - 16, 32, 32, "gui_icon_empty.png", name="UncheckedIcon"),
        image(w - 86, (h - 6) // 2 - 12, 24, 24, "gui_icon_mod.png", name="ModIcon"),
        panel(0, 0, w, h - 6, "SelectBorder", skin="Outline", props={"NeedMouse": "false"}),
    ], align="Stretch")


# ---- loading ----------------------------------------------------------------------------------------

def loading():
    out = {}
    out["LoadingScreen/LoadingScreen.layout"] = ([
        image(0, 0, 1920, 1080, "gui_loadingscreen_survival.png", name="Background"),
        empty(0, 0, 1920, 1080, "LogoMainPanel", [
            text(114, 100, 1200, 130, "#{MENU_TITLE}", font="Logo", colour=AMBER),
            panel(120, 232, 140, 6, None, skin="WhiteSkin", props={"Colour": AMBER, "NeedMouse": "false"}),
            panel(0, 880, 1920, 200, None, skin="WhiteSkin", props={"Colour": "0 0 0", "Alpha": "0.55", "NeedMouse": "false"}),
            text(120, 910, 1680, 60, "", name="InfoText", font="Heading"),
            W("ProgressBar", "LoadingBar", 120, 990, 1680, 22, name="LoadingBar", props={"NeedMouse": "false"}),
        ]),
    ], AREA)
    out["LoadingScreen/StartScreen.layout"] = ([
        empty(0, 0, 1920, 1080, "LogoMainPanel", [
            text(0, 420, 1920, 140, "#{MENU_TITLE}", font="Logo", colour=AMBER, align="Center"),
            panel(890, 580, 140, 6, None, skin="WhiteSkin", props={"Colour": AMBER, "NeedMouse": "false"}),
            text(0, 610, 1920, 60, "#{MENU_TAGLINE}", font="Heading", colour=GREY, align="Center"),
        ]),
    ], AREA)
    return out


# ---- options ----------------------------------------------------------------------------------------

ROW = (456, 40)


def options():
    out = {}
    for variant, tabs in [("Options_MainMenu", ["Controls", "Audio", "Display", "Graphics"]),
                          ("Options_InGameMenu", ["Gameplay", "Controls", "Audio", "Display", "Graphics"])]:
        # The window widens each tab by its caption and moves the later ones along: the layout
        # gives the padding and the gaps.
        tab_buttons = [button(40 + i * 72, 26, 56, 64, f"#{{MENU_OPTIONS_{tab.upper()}}}", tab, skin="TabButton")
                       for i, tab in enumerate(tabs)]
        out[f"Options/{variant}.layout"] = ([panel(200, 90, 1520, 880, "OptionsWindow", children=[
            text(1100, 26, 380, 64, "#{MENU_OPTIONS}", font="Title", colour=GREY, align="Right VCenter"),
            panel(40, 92, 1440, 2, None, skin="WhiteSkin", props={"Colour": "0.2 0.25 0.32", "NeedMouse": "false"}),
            empty(40, 110, 1440, 640, "OptionsHostPanel", align="Stretch"),
            button(40, 780, 340, 70, "#{MENU_OPTIONS_DEFAULT}", "Default", skin="PlainButton"),
            button(1140, 780, 340, 70, "#{MENU_OPTIONS_APPLY}", "Apply"),
        ] + tab_buttons)], AREA)
    out["Options/Options_SubMenu.layout"] = ([empty(0, 0, 1440, 640, "OptionsPage", [
        empty(0, 0, 1410, 640, "ContainerHostPanel", [
            empty(0, 0, 1410, 640, "Container", [empty(0, 0, 684, 640, "LeftStack"), empty(720, 0, 684, 640, "RightStack")])]),
        vscroll(1420, 0, 16, 640, "Scroll"),
    ], align="Stretch")], (1440, 640))
    out["Options/OptionsItem_Label.layout"] = ([empty(0, 0, 456, 40, "Row", [
        text(8, 6, 440, 34, "", name="Name", font="Heading", colour=AMBER)], align="Stretch")], ROW)
    out["Options/OptionsItem_Slider.layout"] = ([empty(0, 0, 456, 40, "Row", [
        text(8, 0, 190, 40, "", name="Name"),
        # The value holds a number or a named step such as "Advanced".
        W("ScrollBar", "OptionSlider", 204, 8, 116, 24, name="Slider"),
        text(326, 0, 126, 40, "", name="Value", colour=AMBER, align="Right VCenter")], align="Stretch")], ROW)
    out["Options/OptionsItem_OnOff.layout"] = ([empty(0, 0, 456, 40, "Row", [
        text(8, 0, 236, 40, "", name="Name"),
        button(248, 6, 98, 28, "#{MENU_OFF}", "Off", skin="PlainButton"),
        button(352, 6, 98, 28, "#{MENU_ON}", "On", skin="PlainButton")], align="Stretch")], ROW)
    out["Options/OptionsItem_DropDown.layout"] = ([empty(0, 0, 456, 40, "Row", [
        text(8, 0, 150, 40, "", name="Name"),
        empty(162, 4, 288, 32, "DropDownHost")], align="Stretch")], ROW)
    # The two key slots wide enough for a modifier with a wheel turn ("Shift + Wheel Down").
    out["Options/OptionsItem_Binding.layout"] = ([empty(0, 0, 456, 40, "Row", [
        text(8, 0, 132, 40, "", name="Name"),
        button(142, 5, 155, 30, "", "Binding_1", skin="PlainButton", FontName="Small"),
        button(300, 5, 155, 30, "", "Binding_2", skin="PlainButton", FontName="Small")], align="Stretch")], ROW)
    out["Options/DropDown_Options_Collapsed.layout"] = ([
        button(0, 0, 288, 32, "", "SelectedValue", skin="PlainButton", align="Stretch", TextAlign="Left VCenter"),
        button(256, 0, 32, 32, "", "Expand", skin="FlatButton", align="Right Top"),
        image(262, 6, 20, 20, "gui_icon_arrow.png")], (288, 32))
    out["Options/DropDown_Options_Expanded.layout"] = ([panel(0, 0, 288, 66, "ExpandedPanel", skin="PanelLight", children=[
        button(0, 0, 288, 32, "", "SelectedValue", skin="PlainButton", align="HStretch Top", TextAlign="Left VCenter"),
        button(256, 0, 32, 32, "", "Expand", skin="FlatButton", align="Right Top"),
        empty(0, 34, 288, 30, "Items", align="HStretch Top")], align="Stretch")], (288, 66))
    out["Options/DropDown_Options_Item.layout"] = ([W("Button", "ListItem", 0, 0, 288, 26, name="Item", align="Stretch", children=[
        text(10, 0, 180, 26, "", name="Value", font="Small", props={"NeedMouse": "false"}),
        text(190, 0, 92, 26, "", name="Additional", font="Small", colour=GREY, align="Right VCenter",
             props={"NeedMouse": "false"})])], (288, 26))
    out["Options/PopUp_ControlOptionsSetBinding.layout"] = ([panel(660, 390, 600, 300, "MainPanel", children=[
        text(0, 30, 600, 50, "#{MENU_OPTIONS_CONTROLS_SET_BINDING}", font="Heading", colour=GREY, align="Center"),
        empty(0, 100, 600, 70, "NameContainer", [
            text(0, 0, 30, 70, "[", name="Left", font="Title", colour=AMBER, align="Center"),
            text(30, 0, 200, 70, "", name="ActionName", font="Title", align="Center"),
            text(230, 0, 30, 70, "]", name="Right", font="Title", colour=AMBER, align="Center")]),
        empty(0, 210, 600, 50, "EscContainer", [
            text(0, 0, 100, 50, "#{MENU_OPTIONS_CONTROLS_PRESS}", name="Press", colour=GREY),
            text(100, 0, 80, 50, "#{MENU_OPTIONS_CONTROLS_ESC}", name="Esc", font="Heading", colour=AMBER, align="Center"),
            text(180, 0, 200, 50, "#{MENU_OPTIONS_CONTROLS_TO_CANCEL}", name="Cancel", colour=GREY)]),
    ])], AREA)
    return out


# ---- pop-ups ----------------------------------------------------------------------------------------

def message_box(y, h, w=520):
    return W("EditBox", "MessageText", 40, y, w, h, name="Message", props={
        "MultiLine": "true", "WordWrap": "true", "ReadOnly": "true", "Static": "true", "TextAlign": "Center",
        "NeedKey": "false"})


# Pop-ups are wide enough for the longest title of the language table in the "Title" font at the
# smallest resolution (the font does not scale with the layout; "Something went wrong" clipped in 600).
POP_W = 760
POP_X = (1920 - POP_W) // 2


def popups():
    out = {}
    inner = POP_W - 80
    dx = (POP_W - 600) // 2

    def pop(buttons, titled=True, height=330, extra=None):
        children = []
        if titled:
            children.append(text(40, 26, inner, 56, "", name="Title", font="Title", align="Center"))
        children.append(message_box(96 if titled else 40, height - (96 if titled else 40) - 110, inner))
        children += buttons
        children += extra or []
        return ([panel(POP_X, 375, POP_W, height, "BackPanel", children=children)], AREA)

    ok = [button(190 + dx, 240, 220, 66, "#{MENU_OK}", "Button")]
    out["PopUp/PopUp.layout"] = pop(ok)
    out["PopUp/PopUp_NoTitle.layout"] = pop(ok, titled=False)
    out["PopUp/PopUp_Dynamic.layout"] = pop(ok)
    yn = [button(90 + dx, 240, 200, 66, "#{MENU_YES}", "Yes"),
          button(310 + dx, 240, 200, 66, "#{MENU_NO}", "No", skin="PlainButton")]
    out["PopUp/PopUp_YN.layout"] = pop(yn)
    out["PopUp/PopUp_YN_NoTitle.layout"] = pop(yn, titled=False)
    ync = [button(40 + dx, 240, 160, 66, "#{MENU_YES}", "Yes"),
           button(220 + dx, 240, 160, 66, "#{MENU_NO}", "No", skin="PlainButton"),
           button(400 + dx, 240, 160, 66, "#{MENU_CANCEL}", "Cancel", skin="PlainButton")]
    out["PopUp/PopUp_YNC.layout"] = pop(ync)
    out["PopUp/PopUp_YNC_NoTitle.layout"] = pop(ync, titled=False)
    out["PopUp/PopUp_LoadingBar.layout"] = pop([], extra=[
        W("ProgressBar", "LoadingBar", 40, 260, inner, 22, name="LoadingBar", props={"NeedMouse": "false"})])
    out["PopUp/PopUp_TextInput.layout"] = ([panel(POP_X, 375, POP_W, 330, "BackPanel", children=[
        text(40, 26, inner, 56, "", name="Title", font="Title", align="Center"),
        W("EditBox", "Field", 40, 110, inner, 66, name="Input", props={"FontName": "Default", "TextColour": INK}),
        button(90 + dx, 240, 200, 66, "#{MENU_OK}", "Ok"),
        button(310 + dx, 240, 200, 66, "#{MENU_CANCEL}", "Cancel", skin="PlainButton"),
    ])], AREA)
    return out


# ---- character ----------------------------------------------------------------------------------------

# The tabs in their column, top to bottom, with the separators above, between and below them.
CATEGORY_TABS = [("Face", "FACE"), ("Hair", "HAIR"), ("FacialHair", "HAIR_FACIAL"), ("Hats", "HATS"),
                 ("Torso", "TORSO"), ("Gloves", "GLOVES"), ("Legs", "LEGS"), ("Shoes", "SHOES"),
                 ("Backpack", "BACKPACK")]
TAB_W, TAB_H, TAB_STEP = 230, 62, 70
LINE = "0.35 0.38 0.43"


def customization():
    """The character window: gender buttons, the column of category tabs (the rule right of it is
    broken at the current tab, the separators next to it stretch across it), the category and
    garment title, the swatches and the garment grid; the window fills the grids and moves the
    garment grid down under the swatches. A garment cell is a button holding the garment's picture."""
    column = []
    for i, (name, tag) in enumerate(CATEGORY_TABS):
        column.append(button(0, 4 + i * TAB_STEP, TAB_W, TAB_H, f"#{{CHARACTER_CUSTOMIZATION_CATEGORY_{tag}}}",
                             name, skin="TabButton"))
    for k in range(len(CATEGORY_TABS) + 1):
        column.append(panel(20, k * TAB_STEP, TAB_W - 40, 2, f"Line{k + 1}", skin="WhiteSkin",
                            props={"Colour": LINE, "NeedMouse": "false"}))
    height = len(CATEGORY_TABS) * TAB_STEP
    for name in ("UpperLine", "LowerLine"):
        column.append(panel(TAB_W + 2, 0, 2, height, name, skin="WhiteSkin", props={"Colour": LINE, "NeedMouse": "false"}))
    window = panel(100, 90, 900, 860, "CustomizationPanel", children=[
        heading(36, 20, 440, 70, "#{MENU_CHARACTER}"),
        button(470, 28, 190, 56, "#{CUSTOMIZATION_BODY_A}", "Male", skin="TabButton"),
        button(670, 28, 190, 56, "#{CUSTOMIZATION_BODY_B}", "Female", skin="TabButton"),
        empty(36, 120, TAB_W + 4, height, "TabColumn", column),
        text(300, 124, 200, 50, "", name="FeatureType", colour=GREY),
        text(506, 124, 360, 50, "", name="FeatureName"),
        item_box(300, 184, 560, 110, "ColorGrid"),
        item_box(300, 184, 560, 550, "FeatureGrid"),
    ])
    feature = [button(0, 0, 110, 110, "", "MainPanel", skin="TabButton", align="Stretch"),
               W("ImageBox", "ImageBox", 7, 7, 96, 96, name="ItemIcon", align="Stretch",
                 props={"ImageResource": "CustomizationIconMap", "ImageGroup": "CustomizationIconMap",
                        "ImageName": "Empty", "NeedMouse": "false"})]
    return {"CharacterCustomization/CharacterCustomizationMenu.layout": ([window], AREA),
            "CharacterCustomization/CharacterFeatureItem.layout": (feature, (110, 110))}


def all_layouts():
    out = {}
    for part in (common, main_menu, game_mode_menus, loading, options, popups, customization):
        out.update(part())
    return out
