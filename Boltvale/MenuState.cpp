/*
 * Runs the main menu as a game state. prepareLoad notes the time and forces streaming, load does
 * one step per call until it reports done, and start opens the GUI and sets the audio going.
 * canHideLoadingScreen then weighs the times of those two calls against the resource work, and
 * onLoadingScreenHidden ends the forced streaming. stop releases the GUI, the scene and the
 * sounds. Leaving for another state is only requested, through m_requestedState.
 */
#include "Boltvale/MenuState.h"

#include "Boltvale/GameStartupParams.h"
#include "Boltvale/KeyBindings.h"
#include "Boltvale/LoadingScreen.h"
#include "Boltvale/MainMenuRootGui.h"
#include "Boltvale/MenuScene.h"
#include "Resources/ResourceManager.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "effect/AudioManager.h"
#include "gui/GuiSystemManager.h"
#include "renderer/RenderStateManager.h"

#include <ctime>

namespace {
int64_t calendarSeconds() { return int64_t(std::time(nullptr)); }
// Calendar time can be set back; the difference is then 0 rather than negative.
int64_t secondsSince(int64_t iNow, int64_t iThen) { return iNow > iThen ? iNow - iThen : 0; }
} // namespace

MenuState::MenuState(GameStartupParams* pGameStartupParams)
    : GameState(pGameStartupParams), m_clock(&calendarSeconds) {
  m_frameSettings.m_arrValues1[14] = 40.0f;
  m_frameSettings.m_arrValues1[15] = 2.1f;
}

MenuState::~MenuState() = default;

bool MenuState::onKeyPressed(const InputEvent& event) {
  // An open sub-menu gets the key first and its answer is final, so the cancel key brings up the
  // quit question only when none is open.
  if (m_pRootGui && m_pRootGui->getOpenSubMenu() != nullptr)
    return m_pRootGui->getOpenSubMenu()->onKeyEvent(event);
  if (g_rigworkKeyBindings != nullptr &&
      g_rigworkKeyBindings->getKeyAction(event.key.iVirtualKey, event.key.iModifiers) ==
          KeyBindings::kActionCancel) {
    if (m_pRootGui) m_pRootGui->openQuitQuestion();
    return true;
  }
  return false;
}

bool MenuState::onKeyReleased(const InputEvent& event) {
  if (m_pRootGui && m_pRootGui->getOpenSubMenu() != nullptr)
    return m_pRootGui->getOpenSubMenu()->onKeyReleased(event);
  return false;
}

void MenuState::frameUpdate(float fDt) {
  if (m_pMenuScene) m_pMenuScene->frameUpdate(fDt);
  if (m_pRootGui) m_pRootGui->update(fDt);
  // Checked every frame, so a cursor hidden elsewhere comes back while the menu is there.
  if (m_pRootGui && g_rigworkGuiSystemManager != nullptr && !g_rigworkGuiSystemManager->isCursorVisible())
    g_rigworkGuiSystemManager->setCursorVisible(true);
}

void MenuState::update(float fDt) {
  if (m_pMenuScene) m_pMenuScene->update(fDt);
  if (m_pRootGui) m_pRootGui->tick(fDt);
}

void MenuState::prepareLoad() {
  // Stays on until onLoadingScreenHidden switches it off.
  if (g_rigworkResourceManager != nullptr) g_rigworkResourceManager->m_bForcedStreaming = true;
  m_loadRequestTime = m_clock();
}

bool MenuState::canHideLoadingScreen(LoadingScreen& loadingScreen) {
  const int64_t iNow = m_clock();
  // The flag of value 4 does not count as work: flags of 4 are idle, while 5 leaves 1 and is busy.
  const bool bIdle =
      g_rigworkResourceManager == nullptr || (g_rigworkResourceManager->getWorkFlags() & ~4u) == 0;
  const int64_t iSinceStart = secondsSince(iNow, m_startTime);
  MenuScene::Character* pCharacter = m_pMenuScene ? m_pMenuScene->getCharacter() : nullptr;
  if (pCharacter != nullptr && !pCharacter->m_bLoaded) return false;
  // The clock counts whole seconds and the comparison is strict, so the start screen needs a
  // difference of 4 and the other kinds 2.
  const int64_t iMinimum = loadingScreen.getKind() == LoadingScreen::Kind_Start ? 3 : 1;
  if (!(secondsSince(iNow, m_loadRequestTime) > iMinimum)) return false;
  // Ongoing work can hold the screen only for so long. With a start at 100, an idle manager allows
  // hiding from 102 on and a busy one from 111, provided the checks above pass.
  return iSinceStart > 10 || (bIdle && iSinceStart > 1);
}

void MenuState::onLoadingScreenHidden() {
  if (g_rigworkResourceManager != nullptr) g_rigworkResourceManager->m_bForcedStreaming = false;
}

Mat4 MenuState::getViewMatrix() { return m_pMenuScene ? m_pMenuScene->getViewMatrix() : Mat4::identity; }

Mat4 MenuState::getProjectionMatrix() { return Mat4::perspectiveFov(45.0f, 1280.0f, 720.0f, 0.1f, 2000.0f); }

LoadProgress MenuState::load() {
  // What already exists marks how far loading has come, so repeated calls move on by themselves.
  // Without a GUI manager this step is skipped and m_pRootGui stays null, hence the checks for it
  // elsewhere.
  if (g_rigworkGuiSystemManager != nullptr && !m_pRootGui) {
    RW_LOG(UTILS::LogFlag::Default, "MenuState::load");
    m_pRootGui = std::make_shared<MainMenuRootGui>(this);
    m_pRootGui->initialize();
    return LoadProgress::inProgress(0.2f);
  }
  if (!m_pMenuScene) {
    m_pMenuScene = std::make_shared<MenuScene>();
    // The result is not used: the scene object exists either way, so a failed list doesn't stop
    // the menu from loading and isn't tried again by the next call.
    m_pMenuScene->loadScenes();
    return LoadProgress::inProgress(0.8f);
  }
  if (g_rigworkRenderStateManager != nullptr) g_rigworkRenderStateManager->setSceneMode(0);
  if (g_rigworkResourceManager != nullptr) g_rigworkResourceManager->resetTextureCounters();
  m_requestedState = GameStateType::Null;
  return LoadProgress::done();
}

void MenuState::start() {
  // The waits in canHideLoadingScreen count from here, not from the end of load.
  m_startTime = m_clock();
  m_requestedState = GameStateType::Null;
  if (m_pRootGui) m_pRootGui->open();
  if (g_rigworkAudioManager == nullptr) return;
  AudioManager& audio = *g_rigworkAudioManager;
  m_ambienceEvent = audio.createEventInstance("event:/amb/2D/amb_2D_field_day_night", -1);
  m_reverbEvent = audio.createEventInstance("Reverb - Field", -1);
  m_ambienceEvent->start();
  m_reverbEvent->start();
  // Asks for a stop only if the track is playing or about to, and not when it is already stopping.
  if (MusicEntry* pCreative = audio.findMusic("CreativeMusic");
      pCreative != nullptr && (pCreative->isPlaying() || pCreative->isAboutToPlay()) &&
      !pCreative->isStopping())
    pCreative->requestStop();
  MusicEntry* pMusic = audio.findMusic("Music");
  RW_ASSERT(pMusic);
  // Music that is playing on is left to run; it is restarted when silent or on its way to
  // stopping.
  if (pMusic != nullptr && (!(pMusic->isPlaying() || pMusic->isAboutToPlay()) || pMusic->isStopping()))
    pMusic->restart();
}

void MenuState::stop() {
  m_requestedState = GameStateType::Null;
  // Unloaded explicitly, since dropping this shared_ptr destroys the scene only if nobody else
  // holds it; the same goes for the GUI's shutdown below.
  if (m_pMenuScene) m_pMenuScene->unload();
  m_pMenuScene.reset();
  if (m_pRootGui) m_pRootGui->shutdown();
  m_pRootGui.reset();
  // Both are null when start found no audio manager.
  if (m_ambienceEvent) m_ambienceEvent->stop();
  if (m_reverbEvent) m_reverbEvent->stop();
  m_ambienceEvent.reset();
  m_reverbEvent.reset();
}

// The counterpart of destroyGui, which keeps the root object but ends its widgets. It has to come
// after destroyGui, because initialize asserts that no main panel is there.
void MenuState::createGui() {
  if (m_pRootGui) {
    m_pRootGui->initialize();
    m_pRootGui->open();
  }
}

void MenuState::destroyGui() {
  if (m_pRootGui) m_pRootGui->shutdown();
}

void MenuState::joinGame(uint64_t uHostSteamId, const std::string& sPassphrase) {
  m_pGameStartupParams->m_bListenServer = false;
  m_pGameStartupParams->m_uHostSteamId = uHostSteamId;
  m_pGameStartupParams->m_sPassphrase = sPassphrase;
  // A fresh GameInfo drops whatever an earlier game left in the shared parameters.
  m_pGameStartupParams->m_gameInfo = GameInfo{};
  m_requestedState = GameStateType::Game;
}
