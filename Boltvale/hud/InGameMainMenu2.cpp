/*
 * Builds and runs the pause menu shown during play. setGameMode() has to come before initialize(),
 * which picks one panel, marks which extra buttons exist and builds the widgets. Button state
 * lives in plain Button values that open() recomputes and copies onto the widgets, so it is kept
 * even when no widgets were built. Clicks reach onButton() by widget name and go on to handlers
 * that queue a named request on the game script, ask through a pop-up or leave the game. Leaving
 * after a save is spread over ticks: saveAndExit() sets a deadline and tick() acts on it.
 */
#include "Boltvale/hud/InGameMainMenu2.h"

#include "Boltvale/game/GameStartupParams.h"
#include "Boltvale/game/GameState.h"
#include "Boltvale/hud/InGameGuiManager.h"
#include "Boltvale/items/InventoryGui.h"
#include "Boltvale/options/KeyBindings.h"
#include "Boltvale/options/OptionsMenu.h"
#include "core/Assert.h"
#include "core/FrameGlobals.h"
#include "core/GameMode.h"
#include "core/Log.h"
#include "core/net/SharedCore.h"
#include "gameplay/GameScript.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiSystemManager.h"
#include "gui/PopUpManager.h"
#include "platform/steam/SteamApi.h"

#include <MyGUI.h>

namespace {

void logButton(const char* szText) { RW_LOG(UTILS::LogFlag::Default, szText); }

// The play state, when it is the current state.
GameState* currentPlayState() {
  GameState* pState = g_rigworkCurrentGameState;
  return pState != nullptr && pState->getStateType() == GameStateType::Game ? pState : nullptr;
}

// The button handlers close the menu through the GUI manager, not by calling close() themselves;
// without a manager nothing happens.
void closeThisMenu() {
  if (g_rigworkInGameGuiManager != nullptr) g_rigworkInGameGuiManager->closeActiveGui();
}

} // namespace

InGameMainMenu2::InGameMainMenu2() = default;
InGameMainMenu2::~InGameMainMenu2() = default;

void InGameMainMenu2::setGameMode(uint32_t uGameMode) { m_uGameMode = uGameMode; }

void InGameMainMenu2::initialize() {
  if (m_bBuilt) RW_ASSERT_TEXT("m_pMainPanel == nullptr");
  m_bBuilt = true;
  const bool bHost = SharedCore::isServer();
  // The mode counts only on the host. A joined player in a challenge gets Normal, as does a host
  // in another mode, so both flags below are false and none of the five extra buttons is present.
  m_ePanel = !bHost                                       ? Panel::Normal
             : m_uGameMode == EGameMode::Challenge        ? Panel::Challenge
             : m_uGameMode == EGameMode::ChallengeBuilder ? Panel::ChallengeBuilder
                                                          : Panel::Normal;
  const bool bChallenge = m_ePanel != Panel::Normal;
  const bool bBuilder = m_ePanel == Panel::ChallengeBuilder;
  // Only bPresent is given here; bEnabled and bVisible take their defaults of true, which also
  // wipes what an earlier open() set. A hosted builder gets all five buttons, a hosted challenge
  // just Reset and Restart.
  m_reset = Button{bChallenge};
  m_restart = Button{bChallenge};
  m_save = Button{bBuilder};
  m_saveAndTest = Button{bBuilder};
  m_stopTest = Button{bBuilder};
  // Reads m_ePanel, so it has to run after the panel is chosen.
  buildWidgets();
  // The options page of gameplay shows only to the host.
  if (!m_pOptionsMenu) m_pOptionsMenu = std::make_unique<OptionsMenu>(this, bHost);
  // The options window object is made once and kept, but it is initialised again on each build
  // because shutdown() shuts it down along with the menu.
  m_pOptionsMenu->initialize();
}

// Without a created GUI this returns before touching a widget pointer; the other methods check
// those pointers for null and then work on the state alone.
void InGameMainMenu2::buildWidgets() {
  if (g_rigworkGuiSystemManager == nullptr || !g_rigworkGuiSystemManager->isCreated() ||
      MyGUI::Gui::getInstancePtr() == nullptr)
    return;
  GuiSystemManager& gui = *g_rigworkGuiSystemManager;
  m_pMainPanel = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "WhiteSkin",
      MyGUI::IntCoord(gui.getGuiOffsetX(), gui.getGuiOffsetY(), gui.getGuiWidth(), gui.getGuiHeight()),
      MyGUI::Align::Left | MyGUI::Align::Top, "MainMenu", "InGameMainMenu");
  m_pMainPanel->setColour(MyGUI::Colour(0.0f, 0.0f, 0.0f, 1.0f));
  m_pMainPanel->setAlpha(0.4f);
  gui.loadLayout("$GAME_DATA/Gui/Layouts/InGameMenu/InGameMenu.layout", m_pMainPanel);
  const MyGUI::IntSize view = MyGUI::RenderManager::getInstance().getViewSize();
  // The layout is loaded while the panel still has the GUI rectangle. Only then is the panel
  // stretched over the whole view, so the dim also covers what lies outside that rectangle.
  m_pMainPanel->setCoord(0, 0, view.width, view.height);
  const char* szChosen = m_ePanel == Panel::Challenge          ? "ChallengePanel"
                         : m_ePanel == Panel::ChallengeBuilder ? "ChallengeBuilderPanel"
                                                               : "NormalPanel";
  MyGUI::Widget* pChosen = nullptr;
  // Each panel found is hidden first, and just the chosen one is shown again below. If the layout
  // lacks the chosen panel, pChosen stays null and no button is wired.
  for (const char* szPanel : {"NormalPanel", "ChallengePanel", "ChallengeBuilderPanel"}) {
    MyGUI::Widget* pPanel = GuiHelpersCommon::findWidget(m_pMainPanel, szPanel);
    if (pPanel == nullptr) continue;
    pPanel->setVisible(false);
    if (std::string(szPanel) == szChosen) pChosen = pPanel;
  }
  if (pChosen != nullptr) {
    // Centred in the screen above the hotbar.
    int32_t iHeight = view.height;
    if (g_rigworkInGameGuiManager != nullptr)
      if (MyGUI::Widget* pHotbar = g_rigworkInGameGuiManager->getInventoryGui().getHotbarPanel())
        iHeight = pHotbar->getAbsoluteTop();
    // In a 1920 x 1080 view with the hotbar's top at 980, a 400 x 500 panel goes to x = (1920 -
    // 400) / 2 = 760 and y = (980 - 500) / 2 = 240. Without a hotbar panel the full view height is
    // used.
    pChosen->setPosition((view.width - pChosen->getWidth()) / 2, (iHeight - pChosen->getHeight()) / 2);
    // The panel keeps its alpha while the dim behind it is see-through.
    pChosen->setInheritsAlpha(false);
    pChosen->setVisible(true);
    // These buttons are looked up in whichever panel was chosen and their state is not changed
    // later, so no pointer to them is kept.
    for (const char* szButton : {"Resume", "Exit", "Options", "InviteFriend"})
      if (MyGUI::Widget* pButton = GuiHelpersCommon::findWidget(pChosen, szButton))
        pButton->eventMouseButtonClick += MyGUI::newDelegate(this, &InGameMainMenu2::onButton);
    // Unlike the loop above, this also stores the widget in a member, because open() has to
    // enable, disable, show or hide it later. A name that is not found leaves the member null,
    // which applyButton() skips.
    auto remember = [&](const char* szButton, MyGUI::Widget*& pOut) {
      pOut = GuiHelpersCommon::findWidget(pChosen, szButton);
      if (pOut != nullptr)
        pOut->eventMouseButtonClick += MyGUI::newDelegate(this, &InGameMainMenu2::onButton);
    };
    if (m_ePanel != Panel::Normal) {
      remember("Reset", m_pResetWidget);
      remember("Restart", m_pRestartWidget);
    }
    if (m_ePanel == Panel::ChallengeBuilder) {
      remember("Save", m_pSaveWidget);
      remember("SaveAndTest", m_pSaveAndTestWidget);
      remember("StopTest", m_pStopTestWidget);
    }
  }
  // A menu opened before its widgets existed shows as soon as they are built.
  m_pMainPanel->setVisible(m_bOpen);
}

void InGameMainMenu2::showPanel(bool bShown) {
  if (m_pMainPanel != nullptr) m_pMainPanel->setVisible(bShown);
}

void InGameMainMenu2::applyButton(const Button& button, MyGUI::Widget* pWidget) {
  if (pWidget == nullptr) return;
  pWidget->setEnabled(button.bEnabled);
  pWidget->setVisible(button.bVisible);
}

// One delegate serves all buttons, so the widget name is the key: these strings have to match the
// names wired in buildWidgets(). A name not listed does nothing.
void InGameMainMenu2::onButton(MyGUI::Widget* pSender) {
  const std::string& sName = pSender->getName();
  if (sName == "Resume")
    onResumeClicked();
  else if (sName == "Options")
    onOptionsClicked();
  else if (sName == "Exit")
    onExitClicked();
  else if (sName == "Reset")
    onResetClicked();
  else if (sName == "Restart")
    onRestartClicked();
  else if (sName == "Save")
    onSaveClicked();
  else if (sName == "SaveAndTest")
    onSaveAndTestClicked();
  else if (sName == "StopTest")
    onStopTestClicked();
  else if (sName == "InviteFriend")
    onInviteFriendClicked();
}

void InGameMainMenu2::onInviteFriendClicked() {
  // The overlay's friends page shows this host's invitation.
  if (g_rigworkSteamApi != nullptr && g_rigworkSteamApi->isInitialized())
    g_rigworkSteamApi->activateGameOverlay("Friends");
}

void InGameMainMenu2::shutdown() {
  m_bBuilt = false;
  m_reset = m_restart = m_save = m_saveAndTest = m_stopTest = Button{};
  // These point at widgets that are not owned here, so they are dropped before the base class
  // shuts down and no later applyButton() can reach an old widget.
  m_pResetWidget = m_pRestartWidget = m_pSaveWidget = m_pSaveAndTestWidget = m_pStopTestWidget = nullptr;
  GuiBase::shutdown();
  if (m_pOptionsMenu) m_pOptionsMenu->shutdown();
}

// Once the panel exists, its visibility or that of the options window decides; m_bOpen counts only
// when there is no panel. Opening the options clears m_bOpen, yet the menu stays active through
// the second test.
bool InGameMainMenu2::isActive() const {
  if (m_pMainPanel != nullptr && m_pMainPanel->getVisible()) return true;
  if (m_pOptionsMenu && m_pOptionsMenu->isActive()) return true;
  return m_pMainPanel == nullptr && m_bOpen;
}

// True only while the options window shows. The plain menu leaves the hotbar visible, which is why
// buildWidgets() centres its panel above it.
bool InGameMainMenu2::hidesHudHotbar() const { return m_pOptionsMenu && m_pOptionsMenu->isActive(); }

bool InGameMainMenu2::hidesOverlappedGuis() const { return m_pOptionsMenu && m_pOptionsMenu->isActive(); }

// Unlike onKeyEvent(), this claims a release only when the options window is active and handles
// it.
bool InGameMainMenu2::onKeyReleased(const InputEvent& event) {
  return m_pOptionsMenu && m_pOptionsMenu->isActive() && m_pOptionsMenu->onKeyReleased(event);
}

void InGameMainMenu2::onOptionsClicked() {
  m_bOpen = false;
  showPanel(false);
  if (m_pOptionsMenu) m_pOptionsMenu->open();
}

bool InGameMainMenu2::open() {
  // The test flag is read at each open, so the buttons show the state of that moment. Other panels
  // skip this and keep the values set by initialize().
  if (m_ePanel == Panel::ChallengeBuilder && SharedCore::isServer()) {
    const bool bTesting = SharedCore::isChallengeTest();
    // During a test, Reset and Restart are enabled, Save stays visible but disabled, and Save and
    // Test gives way to Stop Test. Outside a test it is the reverse. Passing a button's own
    // bVisible leaves its visibility alone.
    auto set = [](Button& button, bool bEnabled, bool bVisible) {
      if (!button.bPresent) return;
      button.bEnabled = bEnabled;
      button.bVisible = bVisible;
    };
    set(m_reset, bTesting, m_reset.bVisible);
    set(m_restart, bTesting, m_restart.bVisible);
    set(m_save, !bTesting, m_save.bVisible);
    set(m_saveAndTest, !bTesting, !bTesting);
    set(m_stopTest, bTesting, bTesting);
    applyButton(m_reset, m_pResetWidget);
    applyButton(m_restart, m_pRestartWidget);
    applyButton(m_save, m_pSaveWidget);
    applyButton(m_saveAndTest, m_pSaveAndTestWidget);
    applyButton(m_stopTest, m_pStopTestWidget);
  }
  m_bOpen = true;
  showPanel(true);
  return true;
}

// Also closes the options window, since onOptionsClicked() hides the menu but leaves that window
// as the active part.
bool InGameMainMenu2::close() {
  m_bOpen = false;
  showPanel(false);
  if (m_pOptionsMenu && m_pOptionsMenu->isActive()) m_pOptionsMenu->close();
  return true;
}

void InGameMainMenu2::tick(float fDt) {
  if (m_pOptionsMenu) m_pOptionsMenu->tick(fDt);
  // After a save requested at tick 100 the deadline is 104: ticks 100 to 103 return here and tick
  // 104 goes on to leave.
  if (m_uExitDeadline == kNoDeadline || g_uCurrentTick < m_uExitDeadline) return;
  GameState* pState = g_rigworkCurrentGameState;
  // The deadline is kept when there is no state, so the next tick tries again.
  if (pState == nullptr) return;
  if (pState->getStateType() != GameStateType::Game) {
    RW_ASSERT_TEXT("pGameState->getGameStateType() == GameState_PlayState");
    return;
  }
  // The deadline is spent once the menu asked to leave: a later game in this menu starts without
  // one.
  m_uExitDeadline = kNoDeadline;
  pState->requestLeave();
}

bool InGameMainMenu2::onKeyEvent(const InputEvent& event) {
  if (m_pOptionsMenu && m_pOptionsMenu->isActive()) {
    m_pOptionsMenu->onKeyEvent(event);
    return true;
  }
  // Cancel hides the menu by changing its own state, without going through the GUI manager as the
  // buttons do.
  if (event.eKind == InputEventKind::Key && g_rigworkKeyBindings != nullptr &&
      g_rigworkKeyBindings->getKeyAction(event.key.iVirtualKey, event.key.iModifiers) ==
          KeyBindings::kActionCancel) {
    m_bOpen = false;
    showPanel(false);
  }
  return true;
}

// Without a game script the request is dropped silently; callers still close the menu and log the
// click.
void InGameMainMenu2::queueServerCallback(const char* szName) {
  if (GameScript* pScript = SharedCore::getGameScript()) pScript->queueMenuRequest(szName);
}

void InGameMainMenu2::onResumeClicked() { closeThisMenu(); }

void InGameMainMenu2::onResetClicked() {
  queueServerCallback("server_onReset");
  closeThisMenu();
  logButton("RESET");
}

void InGameMainMenu2::onRestartClicked() {
  if (g_rigworkPopUpManager == nullptr) return;
  // The callback holds a plain this pointer, so the menu has to be alive when the question is
  // answered. The null last argument means No does nothing here.
  g_rigworkPopUpManager->postYesNo(
      "#{CHALLENGE_RESTART}", "#{MENU_YN_MESSAGE_CONFIRM}", [this] { restartChallenge(); }, nullptr);
}

void InGameMainMenu2::restartChallenge() {
  if (g_rigworkInGameGuiManager == nullptr) return;
  queueServerCallback("server_onRestart");
  closeThisMenu();
  logButton("RESTART");
}

// Unlike the other script requests, a plain save leaves the menu open.
void InGameMainMenu2::onSaveClicked() {
  queueServerCallback("server_onSaveLevel");
  logButton("SAVE CLICKED");
}

void InGameMainMenu2::onSaveAndTestClicked() {
  queueServerCallback("server_onTestLevel");
  closeThisMenu();
  logButton("SAVE AND TEST CLICKED");
}

void InGameMainMenu2::onStopTestClicked() {
  queueServerCallback("server_onStopTest");
  closeThisMenu();
  logButton("STOP TEST CLICKED");
}

void InGameMainMenu2::onExitClicked() {
  if (g_rigworkPopUpManager == nullptr) return;
  // The save question is only for a host in one of the two building modes who is not testing a
  // level. During a test, or for a joined player, the plain exit question below is asked instead.
  const bool bBuilder = m_uGameMode == EGameMode::ChallengeBuilder || m_uGameMode == EGameMode::MenuCreation;
  if (bBuilder && !SharedCore::isChallengeTest() && SharedCore::isServer()) {
    // Cancel stays in the game.
    g_rigworkPopUpManager->postYesNoCancel(
        "", "#{CHALLENGE_BUILDER_SAVE_BEFORE_EXIT}", [this] { saveAndExit(); }, [this] { exitToMenu(); });
    return;
  }
  g_rigworkPopUpManager->postYesNo(
      "#{MENU_INGAME_EXIT}", "#{MENU_YN_MESSAGE_CONFIRM}", [this] { exitToMenu(); }, nullptr);
}

void InGameMainMenu2::saveAndExit() {
  queueServerCallback("server_onSaveLevel");
  // Leaving waits 4 ticks after the save was queued instead of following in the same call; tick()
  // does the leaving.
  m_uExitDeadline = g_uCurrentTick + 4;
}

void InGameMainMenu2::exitToMenu() {
  GameState* pState = currentPlayState();
  if (pState == nullptr) return;
  const GameStartupParams* pParams = pState->getStartupParams();
  // Both conditions are needed: a custom game with another save path, or an in-memory game in
  // another mode, leaves through requestLeave() below, as does a game without startup parameters.
  if (pParams != nullptr && pParams->m_gameInfo.m_eGameMode == EGameMode::Custom &&
      pParams->m_sSavePath == ":memory:") {
    // A custom game kept only in memory has no menu to return to: the program ends, through its
    // own shutdown.
    pState->requestQuit();
    return;
  }
  pState->requestLeave();
}
