// The GUI key actions of the in-game GUI manager and its rules for its windows: HideGui hides and
// shows the interface, Cancel opens the pause menu and Chat the chat unless a window is open or
// the interface is hidden, a window that opens while hidden shows the interface again (not while a
// script hides it), only a window that may replaces the pause menu, overlapped windows open once
// and are told each frame whether the interface hides them; the first frame of an exclusive
// window lets go of what the local player held; the pause menu's panels and buttons.
#include "Boltvale/game/GameStartupParams.h"
#include "Boltvale/hud/InGameGuiManager.h"
#include "Boltvale/hud/NameTagGui.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/options/KeyBindings.h"
#include "Boltvale/options/OptionsMenu.h"
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/shell/PlayState.h"
#include "Boltvale/shell/Rigwork.h"
#include "core/FrameGlobals.h"
#include "core/GameMode.h"
#include "core/input/KeyCodes.h"
#include "core/net/SharedCore.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "gui/PopUpManager.h"
#include "network/NetObjManager.h"
#include "renderer/DynamicShapeRenderSystem.h"
#include "renderer/RenderStateManager.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace gui_actions_test {

namespace {

struct ProbeGui : GuiBase {
  bool opensWhileHidden() const override { return bWhileHidden; }
  bool open() override {
    ++iOpened;
    return bOpens && GuiBase::open();
  }
  bool bWhileHidden = false;
  bool bOpens = true;
  int iOpened = 0;
};

TEST(GuiActionsTest, TheActionsFollowTheHideFlagAndTheExclusiveWindow) {
  InGameGuiManager guis;
  ProbeGui hiddenOpener;
  hiddenOpener.bWhileHidden = true;
  ProbeGui refusing;
  refusing.bOpens = false;
  enum class Do { Action, Open, CloseExclusive };
  struct Row {
    const char* szName;
    Do eDo;
    int iAction;
    GuiBase* pGui;
    bool bTaken, bHidden;
    const GuiBase* pExclusive;
  };
  GuiBase* const pChat = &guis.getChatGui();
  const Row rows[] = {
      {"an action that is no GUI's", Do::Action, KeyBindings::kActionAttack, nullptr, false, false, nullptr},
      {"Cancel opens the pause menu", Do::Action, KeyBindings::kActionCancel, nullptr, true, false,
       &guis.getPauseMenu()},
      {"the pause menu closes", Do::CloseExclusive, 0, nullptr, false, false, nullptr},
      {"Handbook: none yet", Do::Action, KeyBindings::kActionHandbook, nullptr, false, false, nullptr},
      {"a window that does not open", Do::Open, 0, &refusing, false, false, nullptr},
      {"hide", Do::Action, KeyBindings::kActionHideGui, nullptr, true, true, nullptr},
      {"Chat while hidden", Do::Action, KeyBindings::kActionChat, nullptr, false, true, nullptr},
      {"show", Do::Action, KeyBindings::kActionHideGui, nullptr, true, false, nullptr},
      {"Chat", Do::Action, KeyBindings::kActionChat, nullptr, true, false, pChat},
      {"no second exclusive window", Do::Open, 0, &hiddenOpener, false, false, pChat},
      {"hide with the chat open", Do::Action, KeyBindings::kActionHideGui, nullptr, true, true, pChat},
      {"the chat closes", Do::CloseExclusive, 0, nullptr, false, true, nullptr},
      {"a window that opens while hidden shows the interface", Do::Open, 0, &hiddenOpener, true, false,
       &hiddenOpener},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    bool bTaken = false;
    switch (row.eDo) {
    case Do::Action:
      bTaken = guis.handleAction(row.iAction);
      break;
    case Do::Open:
      bTaken = guis.openGui(row.pGui);
      break;
    case Do::CloseExclusive:
      guis.getExclusiveGui()->close();
      guis.setExclusiveGui(nullptr);
      break;
    }
    EXPECT_EQ(bTaken, row.bTaken);
    EXPECT_EQ(guis.isHiddenByPlayer(), row.bHidden);
    EXPECT_EQ(guis.getExclusiveGui(), row.pExclusive);
  }
  EXPECT_TRUE(guis.getChatGui().isOpen() == false);
  EXPECT_EQ(hiddenOpener.iOpened, 1) << "never asked while the chat was open";
  EXPECT_EQ(refusing.iOpened, 1);
  // Nothing opens once the manager is shut down.
  guis.setExclusiveGui(nullptr);
  guis.shutdown();
  EXPECT_FALSE(guis.handleAction(KeyBindings::kActionChat));
  EXPECT_EQ(guis.getExclusiveGui(), nullptr);
}

// A window whose answers to the manager are set by the test, counting what it is told.
struct RuleGui : GuiBase {
  bool isOverlapped() const override { return bOverlapped; }
  bool canReplaceActiveGui() const override { return bOverPause; }
  bool opensWhileHidden() const override { return bWhileHidden; }
  bool hidesHudHotbar() const override { return bHidesHotbar; }
  bool hidesOverlappedGuis() const override { return bHidesOverlapped; }
  bool closesWhenDowned() const override { return bClosesWhenDowned; }
  bool onMouseMove(const InputEvent&) override { return bTakesMouse; }
  void setHidden(bool bHidden) override { vecHidden.push_back(bHidden); }
  void update(float) override {
    ++iUpdates;
    if (bCloseItself) GuiBase::close();
  }
  bool close() override {
    if (!bStays) GuiBase::close();
    return true;
  }
  bool bOverlapped = false, bOverPause = false, bWhileHidden = false, bHidesHotbar = false,
       bHidesOverlapped = false, bClosesWhenDowned = false, bTakesMouse = false, bCloseItself = false,
       bStays = false;
  int iUpdates = 0;
  std::vector<bool> vecHidden;
};

TEST(GuiActionsTest, ExclusiveAndOverlappedWindowsOpenAndCloseByTheirRules) {
  LogCapture log(LogCapture::Asserts::Apart);
  InGameGuiManager guis;
  RuleGui container;
  RuleGui overPause;
  overPause.bOverPause = true;
  RuleGui whileHidden;
  whileHidden.bWhileHidden = true;
  RuleGui icon;
  icon.bOverlapped = true;
  RuleGui stubborn;
  stubborn.bStays = true;
  GuiBase* const pPause = &guis.getPauseMenu();
  enum class Do { Action, Open, Close, CloseActive, ScriptHide };
  struct Row {
    const char* szName;
    Do eDo;
    int iAction;
    GuiBase* pGui;
    bool bResult;
    const GuiBase* pExclusive;
    bool bHiddenByPlayer, bHiddenByScript;
  };
  const int kCancel = KeyBindings::kActionCancel, kHide = KeyBindings::kActionHideGui;
  const Row rows[] = {
      {"Cancel opens the pause menu", Do::Action, kCancel, nullptr, true, pPause, false, false},
      {"a container over the pause menu is refused", Do::Open, 0, &container, false, pPause, false, false},
      {"a second Cancel does not open it twice", Do::Action, kCancel, nullptr, false, pPause, false, false},
      {"a window that may replaces the pause menu", Do::Open, 0, &overPause, true, &overPause, false, false},
      {"nothing replaces that window", Do::Open, 0, &whileHidden, false, &overPause, false, false},
      {"closing a window that is not open", Do::Close, 0, &container, false, &overPause, false, false},
      {"closing the open window", Do::Close, 0, &overPause, true, nullptr, false, false},
      {"closing with none open", Do::CloseActive, 0, nullptr, false, nullptr, false, false},
      {"an overlapped window opens", Do::Open, 0, &icon, true, nullptr, false, false},
      {"and not twice", Do::Open, 0, &icon, false, nullptr, false, false},
      {"the player hides the interface", Do::Action, kHide, nullptr, true, nullptr, true, false},
      {"Cancel does nothing while hidden", Do::Action, kCancel, nullptr, false, nullptr, true, false},
      {"Chat is refused while hidden", Do::Action, KeyBindings::kActionChat, nullptr, false, nullptr, true,
       false},
      {"a container is refused while hidden", Do::Open, 0, &container, false, nullptr, true, false},
      {"a window that opens while hidden shows the interface", Do::Open, 0, &whileHidden, true, &whileHidden,
       false, false},
      {"the exclusive window closes", Do::CloseActive, 0, nullptr, true, nullptr, false, false},
      {"the player hides it again", Do::Action, kHide, nullptr, true, nullptr, true, false},
      {"a script hides it too", Do::ScriptHide, 1, nullptr, false, nullptr, true, true},
      {"under a script's hide nothing exclusive opens, the player's hide ends", Do::Open, 0, &whileHidden,
       false, nullptr, false, true},
      {"Cancel does nothing under a script's hide", Do::Action, kCancel, nullptr, false, nullptr, false,
       true},
      {"the script shows it again", Do::ScriptHide, 0, nullptr, false, nullptr, false, false},
      {"a window that will not close", Do::Open, 0, &stubborn, true, &stubborn, false, false},
      {"stays open on closeGui", Do::Close, 0, &stubborn, false, &stubborn, false, false},
      {"closeActiveGui forgets it all the same", Do::CloseActive, 0, nullptr, true, nullptr, false, false},
      {"the overlapped window closes", Do::Close, 0, &icon, true, nullptr, false, false},
      {"and only once", Do::Close, 0, &icon, false, nullptr, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    bool bResult = false;
    switch (row.eDo) {
    case Do::Action:
      bResult = guis.handleAction(row.iAction);
      break;
    case Do::Open:
      bResult = guis.openGui(row.pGui);
      break;
    case Do::Close:
      bResult = guis.closeGui(row.pGui);
      break;
    case Do::CloseActive:
      bResult = guis.closeActiveGui();
      break;
    case Do::ScriptHide:
      // A script's request takes effect at the next tick.
      guis.setScriptHideRequest(row.iAction != 0);
      EXPECT_NE(guis.isHiddenByScript(), row.iAction != 0);
      guis.tick(0.0f);
      break;
    }
    EXPECT_EQ(bResult, row.bResult);
    EXPECT_EQ(guis.getExclusiveGui(), row.pExclusive);
    EXPECT_EQ(guis.isHiddenByPlayer(), row.bHiddenByPlayer);
    EXPECT_EQ(guis.isHiddenByScript(), row.bHiddenByScript);
  }
  EXPECT_FALSE(guis.getPauseMenu().isActive()) << "replaced, it was closed";
  EXPECT_TRUE(guis.getOverlappedGuis().empty());
  EXPECT_EQ(log.exactAssertCount("m_pActiveGuiObject->isActive() == false"), 1u);
}

TEST(GuiActionsTest, OnlyAWindowThatClosesWhenDownedClosesWhenThePlayerGoesDown) {
  InGameGuiManager guis;
  RuleGui timer, chest;
  chest.bClosesWhenDowned = true;
  ASSERT_TRUE(guis.openGui(&timer));
  EXPECT_FALSE(guis.closeActiveGuiWhenDowned());
  EXPECT_EQ(guis.getExclusiveGui(), &timer);
  ASSERT_TRUE(guis.closeActiveGui());
  ASSERT_TRUE(guis.openGui(&chest));
  EXPECT_TRUE(guis.closeActiveGuiWhenDowned());
  EXPECT_EQ(guis.getExclusiveGui(), nullptr);
  EXPECT_FALSE(chest.isActive());
  EXPECT_FALSE(guis.closeActiveGuiWhenDowned()) << "none open";
}

// The first frame of an exclusive window lets go of what the player held: building and removing
// stop (their releases no longer count), use and tinker are released; later frames leave new
// presses alone.
TEST(GuiActionsTest, TheFirstUpdateOfAnExclusiveWindowLetsGoOfThePlayersHeldActions) {
  KeyBindings bindings(std::string("/nonexistent/keybinds.json"));
  bindings.setDefaults();
  InGameGuiManager guis;
  PlayerManager players;
  players.addPlayer(1)->m_iScriptRef = 1; // a player whose script runs takes its keys
  MyPlayer player(1);
  InputEvent use;
  use.eKind = InputEventKind::Key;
  use.key = KeyEventData{0, 'E', 0x12, 'e', 0};
  InputEvent build;
  build.eKind = InputEventKind::MouseButton;
  build.button = MouseButtonEventData{0, 0, 0};
  InputEvent buildUp = build;
  buildUp.button.iReleased = 1;
  ASSERT_TRUE(player.onKeyPressed(use));
  player.endButtonFrame();
  ASSERT_EQ(player.getUseState(), MyPlayer::kButtonHeld);
  ASSERT_TRUE(player.onMousePressed(build));
  RuleGui window;
  ASSERT_TRUE(guis.openGui(&window));
  EXPECT_EQ(player.getUseState(), MyPlayer::kButtonHeld) << "nothing before the window's first update";
  guis.update(0.0f);
  EXPECT_EQ(player.getUseState(), MyPlayer::kButtonReleased);
  EXPECT_EQ(player.getTinkerState(), MyPlayer::kButtonIdle) << "an idle key stays idle";
  EXPECT_FALSE(player.onMouseReleased(buildUp)) << "the build was dropped, its release is no one's";
  player.endButtonFrame();
  EXPECT_EQ(player.getUseState(), MyPlayer::kButtonIdle);
  // A press while the window stays open is the player's.
  ASSERT_TRUE(player.onKeyPressed(use));
  guis.update(0.0f);
  EXPECT_EQ(player.getUseState(), MyPlayer::kButtonPressed);
}

// Each frame: overlapped windows are told whether the interface hides them (the player's hide, a
// script's, or an exclusive window that hides them, and always while the loading screen shows);
// the cursor shows only for an exclusive window that takes the mouse, never behind the loading
// screen; the HUD's crosshair goes while anything hides the interface; windows that went inactive
// by themselves are forgotten.
TEST(GuiActionsTest, EachUpdateTellsOverlappedWindowsTheHUDAndTheCursorWhatHidesThem) {
  InGameGuiManager guis;
  RuleGui first, second;
  first.bOverlapped = second.bOverlapped = true;
  ASSERT_TRUE(guis.openGui(&first));
  ASSERT_TRUE(guis.openGui(&second));
  RuleGui menu;
  menu.bTakesMouse = true;
  RuleGui map;
  map.bHidesOverlapped = true;
  Rigwork shell;
  LoadingScreen screen;
  shell.attachForFrames(nullptr, nullptr, &screen);
  Rigwork* pPreviousGame = g_rigwork;
  g_rigwork = &shell;
  enum class Do {
    Nothing,
    Hide,
    Show,
    ScriptHide,
    ScriptShow,
    OpenMenu,
    OpenMap,
    CloseExclusive,
    Loading,
    Loaded
  };
  struct Row {
    const char* szName;
    Do eDo;
    bool bHidden, bCursor, bCrosshair;
  };
  const Row rows[] = {
      {"nothing hides them", Do::Nothing, false, false, true},
      {"the player's hide", Do::Hide, true, false, false},
      {"shown again", Do::Show, false, false, true},
      {"a script's hide", Do::ScriptHide, true, false, false},
      {"the script shows them", Do::ScriptShow, false, false, true},
      {"a window that takes the mouse", Do::OpenMenu, false, true, false},
      {"behind the loading screen", Do::Loading, true, false, false},
      {"the loading screen gone", Do::Loaded, false, true, false},
      {"the window closes", Do::CloseExclusive, false, false, true},
      {"a window that hides them", Do::OpenMap, true, false, false},
      {"closed", Do::CloseExclusive, false, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    switch (row.eDo) {
    case Do::Nothing:
      break;
    case Do::Hide:
    case Do::Show:
      ASSERT_TRUE(guis.handleAction(KeyBindings::kActionHideGui));
      break;
    case Do::ScriptHide:
    case Do::ScriptShow:
      guis.setScriptHideRequest(row.eDo == Do::ScriptHide);
      guis.tick(0.0f);
      break;
    case Do::OpenMenu:
      ASSERT_TRUE(guis.openGui(&menu));
      break;
    case Do::OpenMap:
      ASSERT_TRUE(guis.openGui(&map));
      break;
    case Do::CloseExclusive:
      ASSERT_TRUE(guis.closeActiveGui());
      break;
    case Do::Loading:
      screen.show(LoadingScreen::Kind_Creative, false);
      break;
    case Do::Loaded:
      screen.hide(false);
      break;
    }
    first.vecHidden.clear();
    second.vecHidden.clear();
    guis.update(0.0f);
    EXPECT_EQ(first.vecHidden, std::vector<bool>{row.bHidden});
    EXPECT_EQ(second.vecHidden, std::vector<bool>{row.bHidden});
    EXPECT_EQ(guis.isCursorWanted(), row.bCursor);
    EXPECT_EQ(guis.getHud().isCrosshairShown(), row.bCrosshair);
    EXPECT_EQ(guis.getHud().isInteractionSuppressed(), !row.bCrosshair);
  }
  // A window that went inactive by itself is forgotten in the update that notices it, the
  // exclusive one and an overlapped one alike; the other overlapped window keeps its updates.
  ASSERT_TRUE(guis.openGui(&menu));
  menu.bCloseItself = first.bCloseItself = true;
  guis.update(0.0f);
  EXPECT_EQ(guis.getExclusiveGui(), nullptr);
  EXPECT_EQ(guis.getOverlappedGuis(), std::vector<GuiBase*>{&second});
  const int iUpdates = first.iUpdates;
  guis.update(0.0f);
  EXPECT_EQ(first.iUpdates, iUpdates);
  // A pop-up wants the cursor too.
  {
    PopUpManager popUps;
    popUps.postMessage("ERROR_MESSAGE", "text", false, nullptr);
    popUps.update();
    guis.update(0.0f);
    EXPECT_TRUE(guis.isCursorWanted());
  }
  g_rigwork = pPreviousGame;
}

// The pause menu's panel: the challenge panels only on the host; in the builder its buttons follow
// the test flag each time it opens.
TEST(GuiActionsTest, ThePauseMenusPanelAndButtonsFollowTheModeTheHostAndTheTest) {
  struct Row {
    const char* szName;
    uint32_t uMode;
    bool bHost, bTesting;
    InGameMainMenu2::Panel ePanel;
    // Reset, Restart, Save, SaveAndTest, StopTest: present, enabled, visible.
    const char* szButtons;
  };
  using Panel = InGameMainMenu2::Panel;
  const Row rows[] = {
      {"creative host", EGameMode::FlatTerrain, true, false, Panel::Normal, "--- --- --- --- ---"},
      {"challenge host", EGameMode::Challenge, true, false, Panel::Challenge, "PEV PEV --- --- ---"},
      {"challenge, joined", EGameMode::Challenge, false, false, Panel::Normal, "--- --- --- --- ---"},
      {"builder host", EGameMode::ChallengeBuilder, true, false, Panel::ChallengeBuilder,
       "P-V P-V PEV PEV P--"},
      {"builder host testing", EGameMode::ChallengeBuilder, true, true, Panel::ChallengeBuilder,
       "PEV PEV P-V P-- PEV"},
      {"builder, joined", EGameMode::ChallengeBuilder, false, true, Panel::Normal, "--- --- --- --- ---"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    std::unique_ptr<NetObjManager> pHost = row.bHost ? std::make_unique<NetObjManager>() : nullptr;
    g_bChallengeTest = row.bTesting;
    InGameMainMenu2 menu;
    menu.setGameMode(row.uMode);
    menu.initialize();
    EXPECT_TRUE(menu.open());
    EXPECT_EQ(menu.getPanel(), row.ePanel);
    std::string sButtons;
    for (const InGameMainMenu2::Button* p :
         {&menu.getResetButton(), &menu.getRestartButton(), &menu.getSaveButton(),
          &menu.getSaveAndTestButton(), &menu.getStopTestButton()}) {
      if (!sButtons.empty()) sButtons += ' ';
      sButtons += p->bPresent ? 'P' : '-';
      sButtons += p->bPresent && p->bEnabled ? 'E' : '-';
      sButtons += p->bPresent && p->bVisible ? 'V' : '-';
    }
    EXPECT_EQ(sButtons, row.szButtons);
  }
  g_bChallengeTest = false;
}

// Leaving through the pause menu: Cancel closes it and every key is its own; Exit asks first and
// Yes requests the menu state; a custom game kept only in memory ends the program instead; the
// builder's save question leaves 4 game ticks after the save request, once.
TEST(GuiActionsTest, ThePauseMenuClosesOnCancelAndLeavesTheGameThroughItsQuestions) {
  LogCapture log(LogCapture::Asserts::Apart);
  KeyBindings bindings(std::string("/nonexistent/keybinds.json"));
  bindings.setDefaults();
  PopUpManager popUps;
  InGameGuiManager guis;
  InGameMainMenu2& menu = guis.getPauseMenu();
  InputEvent escape;
  escape.eKind = InputEventKind::Key;
  escape.key = KeyEventData{0, VirtualKey::Escape, ScanCode::Escape, 27, 0};
  InputEvent letter;
  letter.eKind = InputEventKind::Key;
  letter.key = KeyEventData{0, 'W', 0x11, 'w', 0};
  ASSERT_TRUE(guis.handleAction(KeyBindings::kActionCancel));
  EXPECT_TRUE(menu.onKeyEvent(letter));
  EXPECT_TRUE(menu.isActive());
  EXPECT_TRUE(menu.onKeyEvent(escape));
  EXPECT_FALSE(menu.isActive());
  guis.update(0.0f);
  EXPECT_EQ(guis.getExclusiveGui(), nullptr) << "the closed menu is forgotten";

  struct Row {
    const char* szName;
    uint32_t uMode;
    const char* szSave;
    bool bHost;
    bool bSaveQuestion;
    GameStateType eRequested;
    bool bQuit;
  };
  const Row rows[] = {
      {"creative", EGameMode::FlatTerrain, "a.db", true, false, GameStateType::Menu, false},
      {"joined", EGameMode::Error, "", false, false, GameStateType::Menu, false},
      {"a custom game in memory", EGameMode::Custom, ":memory:", true, false, GameStateType::Null, true},
      {"a custom game with a save", EGameMode::Custom, "c.db", true, false, GameStateType::Menu, false},
      {"the builder on the host", EGameMode::ChallengeBuilder, "b.db", true, true, GameStateType::Null,
       false},
  };
  GameState* pPreviousState = g_rigworkCurrentGameState;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    std::unique_ptr<NetObjManager> pHost = row.bHost ? std::make_unique<NetObjManager>() : nullptr;
    GameStartupParams params;
    params.m_gameInfo.m_eGameMode = row.uMode;
    params.m_sSavePath = row.szSave;
    PlayState state(&params);
    g_rigworkCurrentGameState = &state;
    menu.setGameMode(row.uMode);
    ASSERT_TRUE(guis.handleAction(KeyBindings::kActionCancel));
    menu.onExitClicked();
    popUps.update();
    ASSERT_NE(popUps.getShown(), nullptr);
    EXPECT_EQ(popUps.getShown()->sMessage,
              row.bSaveQuestion ? "#{CHALLENGE_BUILDER_SAVE_BEFORE_EXIT}" : "#{MENU_YN_MESSAGE_CONFIRM}");
    // The save question has a Cancel and no title; the plain question its title.
    EXPECT_EQ(popUps.getShown()->iKind,
              row.bSaveQuestion ? PopUpManager::Kind_YesNoCancelNoTitle : PopUpManager::Kind_YesNo);
    popUps.onYes();
    EXPECT_EQ(state.getRequestedState(), row.eRequested);
    EXPECT_EQ(state.wantsToQuit(), row.bQuit);
    if (row.bSaveQuestion) {
      // Yes saves and leaves 4 ticks later, while the menu is still ticked.
      const uint32_t uTick = g_uCurrentTick;
      EXPECT_EQ(menu.getExitDeadline(), uTick + 4);
      for (uint32_t u = 1; u <= 4; ++u) {
        g_uCurrentTick = uTick + u;
        guis.tick(0.025f);
        EXPECT_EQ(state.getRequestedState(), u < 4 ? GameStateType::Null : GameStateType::Menu) << u;
      }
      EXPECT_EQ(menu.getExitDeadline(), InGameMainMenu2::kNoDeadline) << "spent once it asked";
      g_uCurrentTick = uTick;
    }
    ASSERT_TRUE(guis.closeActiveGui());
  }
  // No on the builder's question leaves without saving; closing it stays.
  {
    NetObjManager host;
    GameStartupParams params;
    params.m_gameInfo.m_eGameMode = EGameMode::ChallengeBuilder;
    PlayState state(&params);
    g_rigworkCurrentGameState = &state;
    menu.setGameMode(EGameMode::ChallengeBuilder);
    menu.onExitClicked();
    popUps.update();
    popUps.onCancel();
    EXPECT_EQ(state.getRequestedState(), GameStateType::Null);
    menu.onExitClicked();
    popUps.update();
    popUps.onNo();
    EXPECT_EQ(state.getRequestedState(), GameStateType::Menu);
    EXPECT_EQ(menu.getExitDeadline(), InGameMainMenu2::kNoDeadline);
  }
  g_rigworkCurrentGameState = pPreviousState;
}

// A GUI rebuild takes the windows' widgets down and builds them again, once each: building twice
// without taking down would be reported, and nothing happens before the windows were made.
// Options hides the menu and shows the options window, which takes the keys and hides the hotbar;
// its Cancel goes back to the menu, not out of it.
TEST(GuiActionsTest, ThePauseMenusOptionsTakeTheKeysAndHideTheHotbarUntilTheyGoBackToTheMenu) {
  KeyBindings bindings(std::string("/nonexistent/keybinds.json"));
  bindings.setDefaults();
  InGameGuiManager guis;
  guis.initialize();
  InGameMainMenu2& menu = guis.getPauseMenu();
  ASSERT_NE(menu.getOptionsMenu(), nullptr);
  InputEvent escape;
  escape.eKind = InputEventKind::Key;
  escape.key = KeyEventData{0, VirtualKey::Escape, ScanCode::Escape, 27, 0};
  ASSERT_TRUE(guis.handleAction(KeyBindings::kActionCancel));
  guis.update(0.0f);
  EXPECT_TRUE(guis.getInventoryGui().isHotbarShown()) << "the pause menu leaves the hotbar";
  menu.onOptionsClicked();
  EXPECT_FALSE(menu.isOpen());
  EXPECT_TRUE(menu.isActive()) << "the options window keeps the menu the exclusive window";
  guis.update(0.0f);
  EXPECT_EQ(guis.getExclusiveGui(), &menu);
  EXPECT_FALSE(guis.getInventoryGui().isHotbarShown());
  EXPECT_TRUE(menu.onKeyEvent(escape));
  EXPECT_TRUE(menu.isOpen()) << "Cancel in the options goes back to the menu";
  EXPECT_FALSE(menu.getOptionsMenu()->isActive());
  guis.update(0.0f);
  EXPECT_TRUE(guis.getInventoryGui().isHotbarShown());
  EXPECT_TRUE(menu.onKeyEvent(escape));
  EXPECT_FALSE(menu.isActive());
  guis.update(0.0f);
  EXPECT_EQ(guis.getExclusiveGui(), nullptr);
  guis.shutdown();
}

TEST(GuiActionsTest, AGuiRebuildTakesTheWindowsDownAndBuildsThemAgainOnce) {
  LogCapture log(LogCapture::Asserts::Apart);
  NetObjManager host;
  InGameGuiManager guis;
  guis.shutdownGuis();
  guis.reinitializeGuis();
  EXPECT_FALSE(guis.getPauseMenu().getResetButton().bPresent) << "not made yet";
  guis.initialize(EGameMode::Challenge);
  ASSERT_TRUE(guis.areGuisCreated());
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    guis.shutdownGuis();
    EXPECT_FALSE(guis.getPauseMenu().getResetButton().bPresent);
    guis.reinitializeGuis();
    EXPECT_TRUE(guis.getPauseMenu().getResetButton().bPresent);
  }
  EXPECT_TRUE(log.asserts().empty()) << log.asserts().front();
}

// The previews' render system is made with the windows and listed once in the render state's
// preview scene, however often the windows are made; the teardown takes it out of the scene and
// lets it and its shape group go, leaving the scene's other systems listed.
TEST(GuiActionsTest, ThePreviewRenderSystemIsListedOnceAndLeavesThePreviewSceneAtTeardown) {
  LogCapture log(LogCapture::Asserts::Apart);
  RenderStateManager states;
  NetObjManager host;
  rend::DynamicShapeGroup otherGroup;
  rend::DynamicShapeRenderSystem other(otherGroup, 0x1);
  rend::RenderScene& scene = states.getPreviewScene();
  ASSERT_TRUE(scene.addRenderSystem(&other));
  {
    InGameGuiManager guis;
    EXPECT_EQ(guis.getPreviewRenderSystem(), nullptr) << "not before the windows";
    guis.initialize(EGameMode::FlatTerrain);
    rend::DynamicShapeRenderSystem* pSystem = guis.getPreviewRenderSystem();
    ASSERT_NE(pSystem, nullptr);
    ASSERT_NE(guis.getPreviewShapeGroup(), nullptr);
    EXPECT_EQ(&pSystem->getGroup(), guis.getPreviewShapeGroup());
    EXPECT_TRUE(pSystem->isEnabled());
    EXPECT_TRUE(pSystem->isRegistered());
    guis.shutdownGuis();
    guis.reinitializeGuis();
    EXPECT_EQ(guis.getPreviewRenderSystem(), pSystem) << "made once";
    EXPECT_EQ(scene.getRenderSystems(), (std::vector<rend::ShapeRenderSystem*>{&other, pSystem}));
    guis.shutdown();
    EXPECT_EQ(guis.getPreviewRenderSystem(), nullptr);
    EXPECT_EQ(guis.getPreviewShapeGroup(), nullptr);
    EXPECT_EQ(scene.getRenderSystems(), (std::vector<rend::ShapeRenderSystem*>{&other}));
    guis.initialize(EGameMode::FlatTerrain);
    EXPECT_EQ(guis.getPreviewRenderSystem(), nullptr) << "a manager torn down makes none again";
  }
  EXPECT_EQ(scene.getRenderSystems(), (std::vector<rend::ShapeRenderSystem*>{&other}));
  EXPECT_TRUE(other.isRegistered());
  EXPECT_TRUE(log.asserts().empty()) << log.asserts().front();
  scene.removeRenderSystem(&other);
}

// A window the engine holds (a name tag) waits for the next update to be built and to hear its
// holder; it stays, closed or open, while its holder keeps the interface, and goes (closed, taken
// down, dropped) in the first update after the holder lets go.
TEST(GuiActionsTest, AnEngineHeldWindowIsBuiltAtTheNextUpdateAndGoesOnceItsHolderLetsGo) {
  LogCapture log(LogCapture::Asserts::Apart);
  InGameGuiManager guis;
  const auto isOpen = [&](const GuiBase* pGui) {
    const auto& vecOpen = guis.getOverlappedGuis();
    return std::find(vecOpen.begin(), vecOpen.end(), pGui) != vecOpen.end();
  };
  std::shared_ptr<GuiInterface> pTag = guis.createNameTagGui({});
  ASSERT_TRUE(pTag);
  std::weak_ptr<GuiBase> wpWindow = pTag->getWindow();
  pTag->setText(NameTagGui::kTextWidget, "Wrencher");
  pTag->open();
  EXPECT_EQ(guis.getPendingInterfaceCount(), 1u);
  EXPECT_FALSE(isOpen(wpWindow.lock().get())) << "nothing runs before the window is built";
  // The update builds it; its commands wait for the synchronisation after the frame was drawn.
  guis.update(0.0f);
  EXPECT_EQ(guis.getPendingInterfaceCount(), 0u);
  EXPECT_EQ(guis.getInterfaceCount(), 1u);
  EXPECT_FALSE(isOpen(wpWindow.lock().get()));
  EXPECT_EQ(static_cast<NameTagGui*>(wpWindow.lock().get())->getText(), "");
  guis.synchronizeGuis();
  EXPECT_TRUE(isOpen(wpWindow.lock().get()));
  EXPECT_EQ(static_cast<NameTagGui*>(wpWindow.lock().get())->getText(), "Wrencher");
  // Closed, it stays its holder's and opens again.
  pTag->close();
  guis.update(0.0f);
  EXPECT_TRUE(isOpen(wpWindow.lock().get())) << "the close waits for the synchronisation";
  guis.synchronizeGuis();
  EXPECT_FALSE(isOpen(wpWindow.lock().get()));
  EXPECT_EQ(guis.getInterfaceCount(), 1u);
  pTag->open();
  guis.update(0.0f);
  guis.synchronizeGuis();
  EXPECT_TRUE(isOpen(wpWindow.lock().get()));
  // The holder lets go while it is open: the next update closes it and drops it.
  pTag.reset();
  ASSERT_FALSE(wpWindow.expired()) << "the manager still holds it until its update";
  guis.update(0.0f);
  EXPECT_EQ(guis.getInterfaceCount(), 0u);
  EXPECT_TRUE(guis.getOverlappedGuis().empty());
  EXPECT_TRUE(wpWindow.expired());
  // One let go of before it was ever built goes the same way.
  std::weak_ptr<GuiBase> wpNever = guis.createNameTagGui({})->getWindow();
  guis.update(0.0f);
  EXPECT_EQ(guis.getInterfaceCount(), 0u);
  EXPECT_TRUE(wpNever.expired());
  EXPECT_TRUE(log.asserts().empty()) << log.asserts().front();
}

} // namespace

} // namespace gui_actions_test
