/*
 * Runs the menu shown inside a running game: which buttons exist, which can be pressed, and what a
 * press leads to. setGameMode has to come before initialize, which picks the panel from the mode
 * once; open then sets the builder's buttons by whether a challenge test is running. The challenge
 * buttons do no work of their own but queue a named request for the game script. Leaving goes
 * through the play state, either at once from exitToMenu or from tick when the deadline set by
 * saveAndExit is reached.
 */
#include "Boltvale/InGameMainMenu2.h"

#include "Boltvale/GameStartupParams.h"
#include "Boltvale/InGameGuiManager.h"
#include "Boltvale/KeyBindings.h"
#include "Boltvale/PlayState.h"
#include "Boltvale/Rigwork.h"
#include "core/Assert.h"
#include "core/FrameGlobals.h"
#include "core/GameMode.h"
#include "core/Log.h"
#include "core/net/SharedCore.h"
#include "gameplay/GameScript.h"
#include "gui/PopUpManager.h"

namespace {

void logButton(const char* szText) { RW_LOG(UTILS::LogFlag::Default, szText); }

// The play state, when it is the current state.
PlayState* currentPlayState() {
  // The type is tested before the cast, so a null state or one of another type gives null and the
  // caller does nothing.
  GameState* pState = g_rigworkCurrentGameState;
  return pState != nullptr && pState->getStateType() == GameStateType::Game ? static_cast<PlayState*>(pState)
                                                                            : nullptr;
}

void closeThisMenu() {
  if (g_rigworkInGameGuiManager != nullptr) g_rigworkInGameGuiManager->closeActiveGui();
}

} // namespace

void InGameMainMenu2::setGameMode(uint32_t uGameMode) { m_uGameMode = uGameMode; }

void InGameMainMenu2::initialize() {
  if (m_bBuilt) RW_ASSERT_TEXT("m_pMainPanel == nullptr");
  m_bBuilt = true;
  const bool bHost = SharedCore::isServer();
  // A client gets the normal panel whatever the mode is. On the host a challenge has reset and
  // restart, the builder has all five buttons, and any other mode has none of them.
  m_ePanel = !bHost                                       ? Panel::Normal
             : m_uGameMode == EGameMode::Challenge        ? Panel::Challenge
             : m_uGameMode == EGameMode::ChallengeBuilder ? Panel::ChallengeBuilder
                                                          : Panel::Normal;
  const bool bChallenge = m_ePanel != Panel::Normal;
  const bool bBuilder = m_ePanel == Panel::ChallengeBuilder;
  m_reset = Button{bChallenge};
  m_restart = Button{bChallenge};
  m_save = Button{bBuilder};
  m_saveAndTest = Button{bBuilder};
  m_stopTest = Button{bBuilder};
}

void InGameMainMenu2::shutdown() {
  m_bBuilt = false;
  m_reset = m_restart = m_save = m_saveAndTest = m_stopTest = Button{};
}

bool InGameMainMenu2::open() {
  // While a test runs, reset, restart and stop can be pressed and the two save buttons cannot;
  // without a test it is the other way round. Save-and-test and stop-test also swap visibility, so
  // one of the two shows. This is worked out at opening only: a test that starts or ends under an
  // open menu shows at the next open.
  if (m_ePanel == Panel::ChallengeBuilder && SharedCore::isServer()) {
    const bool bTesting = SharedCore::isChallengeTest();
    // Reset, restart and save are passed their own bVisible, which leaves their visibility as it
    // was.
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
  }
  m_bOpen = true;
  return true;
}

bool InGameMainMenu2::close() {
  m_bOpen = false;
  return true;
}

// Leaves the game once the deadline is reached: saved at tick 100 the deadline is 104, so calls up
// to 103 return and the one at 104 leaves. Without a current state, or with one of another type,
// the deadline is kept and tried again at the next call.
void InGameMainMenu2::tick(float /*fDt*/) {
  if (m_uExitDeadline == kNoDeadline || g_uCurrentTick < m_uExitDeadline) return;
  GameState* pState = g_rigworkCurrentGameState;
  if (pState == nullptr) return;
  if (pState->getStateType() != GameStateType::Game) {
    RW_ASSERT_TEXT("pGameState->getGameStateType() == GameState_PlayState");
    return;
  }
  // The deadline is spent once the menu asked to leave: a later game in this menu starts without
  // one.
  m_uExitDeadline = kNoDeadline;
  static_cast<PlayState*>(pState)->requestLeave();
}

bool InGameMainMenu2::onKeyEvent(const InputEvent& event) {
  if (event.eKind == InputEventKind::Key && g_rigworkKeyBindings != nullptr &&
      g_rigworkKeyBindings->getKeyAction(event.key.iVirtualKey, event.key.iModifiers) ==
          KeyBindings::kActionCancel)
    m_bOpen = false;
  // Every event counts as taken, also those that mean nothing to the menu.
  return true;
}

// Without a game script the request is dropped silently, and the caller's remaining steps still
// run.
void InGameMainMenu2::queueServerCallback(const char* szName) {
  if (GameScript* pScript = SharedCore::getGameScript()) pScript->queueMenuRequest(szName);
}

void InGameMainMenu2::onResumeClicked() { closeThisMenu(); }

void InGameMainMenu2::onResetClicked() {
  queueServerCallback("server_onReset");
  closeThisMenu();
  logButton("RESET");
}

// Restarting waits for the answer, and a no has no handler, so nothing happens then. The handler
// holds this, so the menu must outlive the question.
void InGameMainMenu2::onRestartClicked() {
  if (g_rigworkPopUpManager == nullptr) return;
  g_rigworkPopUpManager->postYesNo(
      "#{CHALLENGE_RESTART}", "#{MENU_YN_MESSAGE_CONFIRM}", [this] { restartChallenge(); }, nullptr);
}

void InGameMainMenu2::restartChallenge() {
  // Tested before the request is queued: without a manager to close the menu, no restart is asked
  // for either.
  if (g_rigworkInGameGuiManager == nullptr) return;
  queueServerCallback("server_onRestart");
  closeThisMenu();
  logButton("RESTART");
}

// Unlike the other requests to the script, saving leaves the menu open.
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
  const bool bBuilder = m_uGameMode == EGameMode::ChallengeBuilder || m_uGameMode == EGameMode::MenuCreation;
  // Only the host, and only outside a test, is offered to save first; there a no leaves without
  // saving. A client, or a host in the middle of a test, gets the plain confirmation.
  if (bBuilder && !SharedCore::isChallengeTest() && SharedCore::isServer()) {
    // Closing the question without an answer stays in the game.
    g_rigworkPopUpManager->postYesNo(
        "", "#{CHALLENGE_BUILDER_SAVE_BEFORE_EXIT}", [this] { saveAndExit(); }, [this] { exitToMenu(); });
    return;
  }
  g_rigworkPopUpManager->postYesNo(
      "#{MENU_INGAME_EXIT}", "#{MENU_YN_MESSAGE_CONFIRM}", [this] { exitToMenu(); }, nullptr);
}

void InGameMainMenu2::saveAndExit() {
  queueServerCallback("server_onSaveLevel");
  // The save is only queued at this point, so leaving is put off by four ticks. Nothing here waits
  // for the result of the save.
  m_uExitDeadline = g_uCurrentTick + 4;
}

void InGameMainMenu2::exitToMenu() {
  PlayState* pState = currentPlayState();
  if (pState == nullptr) return;
  const GameStartupParams* pParams = pState->getStartupParams();
  // Without startup parameters the game counts as an ordinary one and is left through
  // requestLeave.
  if (pParams != nullptr && pParams->m_gameInfo.m_eGameMode == EGameMode::Custom &&
      pParams->m_sSavePath == ":memory:") {
    // A custom game kept only in memory has no menu to return to: the program ends, through its
    // own shutdown.
    pState->requestQuit();
    return;
  }
  pState->requestLeave();
}
