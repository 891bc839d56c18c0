// The main loop of the main game object: frame pacing, the frame's steps and presenting.
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/hud/FriendsOverlayGui.h"
#include "Boltvale/hud/InGameGuiManager.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/options/DisplayOptions.h"
#include "Boltvale/shell/Rigwork.h"
#include "MyGuiCommon/BlurrySubSkin.h"
#include "MyGuiCommon/EditorWindow.h"
#include "Resources/ResourceManager.h"
#include "core/Assert.h"
#include "core/FrameCounterAccess.h"
#include "core/FrameGlobals.h"
#include "core/GameSettings.h"
#include "core/Log.h"
#include "core/RigworkException.h"
#include "core/Timer.h"
#include "core/dd/DynamicDataManager.h"
#include "core/input/InputManager.h"
#include "core/memory/FrameAllocator.h"
#include "core/task/TaskManager.h"
#include "core/task/ThreadContext.h"
#include "effect/AudioManager.h"
#include "gui/GuiSystemManager.h"
#include "gui/PopUpManager.h"
#include "platform/steam/SteamApi.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderer.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <thread>

// Repeats passes until one returns false. The interval of 0 makes the first pass read the frame
// cap itself. The language is read here so that the first frame compares against the stored
// setting and does not take it for a change.
void Rigwork::runFrameLoop() {
  setFrameCounter(g_rigworkFrameCounter, 0);
  m_framePacer.reset();
  m_dFrameInterval = 0.0;
  m_sCurrentLanguage.clear();
  if (g_rigworkGameSettings) g_rigworkGameSettings->getText("Language", m_sCurrentLanguage);
  while (runFramePass()) {
  }
}

// Leaves the current state after an exception has broken out of a frame. The thread context is put
// back first, because the throw may have come while it was PreRend or Render. A std::exception
// from this clean-up is logged and goes no further.
void Rigwork::stopAfterError() {
  tls_threadContext = ThreadContext::Synchronized;
  try {
    // The frame may have started its tasks before it threw.
    if (m_pTaskManager && m_bTaskManagerStarted) m_pTaskManager->waitForCollection();
    // The state may go only after the wait above, since tasks still running could be using its
    // objects.
    changeState(GameStateType::Null);
  } catch (const std::exception& e) {
    RW_LOG_ERROR("Stopping the game after the error failed: ", e.what());
  }
}

// Either waits for the next frame's time or runs one frame. True means "call again", so a pass
// that only waited returns true as well; false comes only from runFrame.
bool Rigwork::runFramePass() {
  // The cap is read once a frame, not on every pass of the wait before it.
  if (m_dFrameInterval <= 0.0) m_dFrameInterval = getFrameInterval();
  double dElapsed = 0.0;
  if (!m_framePacer.poll(m_dFrameInterval, dElapsed)) {
    m_framePacer.waitForFrame(m_dFrameInterval);
    return true;
  }
  const bool bContinue = runFrame(dElapsed);
  // Read again because the frame may have changed the state or the settings; the next wait then
  // uses the new interval.
  m_dFrameInterval = getFrameInterval();
  std::this_thread::yield();
  return bContinue;
}

// Outside a menu screen the cap from the settings stands alone; in one, the desktop's refresh rate
// counts too. A negative m_iRefreshRate means "not read yet". Without a window 0 is stored, which
// counts as read.
double Rigwork::getFrameInterval() {
  const double dCap = FramePacer::getFrameInterval(g_rigworkGameSettings);
  const std::shared_ptr<GameState> pState = getCurrentState();
  if (!pState || !pState->isMenuScreen()) return dCap;
  // The desktop's refresh rate is read once: it does not change while the game runs.
  if (m_iRefreshRate < 0) m_iRefreshRate = m_pWindow ? m_pWindow->getDesktopMode().iRefreshRate : 0;
  return FramePacer::getMenuFrameInterval(dCap, m_iRefreshRate);
}

bool Rigwork::shouldDrawFrame(GameState* pState) {
  // The benchmarks' baseline: every frame of a menu screen drawn, as before the idle pace.
  const char* szEveryFrame = std::getenv("RIGWORK_DRAW_EVERY_FRAME");
  // Unset, empty or exactly "0" keeps the idle pace; any other text, even "00", draws every frame.
  const bool bDrawEveryFrame =
      szEveryFrame != nullptr && *szEveryFrame != '\0' && std::string_view(szEveryFrame) != "0";
  const double dNow = double(monotonicNanoseconds()) * 1e-9;
  const double dCpu = processCpuSeconds();
  // A loading screen shows progress, and a size or language change rebuilds what is shown.
  const bool bMenuScreen = pState != nullptr && pState->isMenuScreen() && !bDrawEveryFrame &&
                           (m_pLoadingScreen == nullptr || !m_pLoadingScreen->isVisible()) &&
                           !isResizePending();
  // Frames outside the idle pace are still reported to it as drawn. Clearing the flag makes the
  // next menu frame count as a fresh entry.
  if (!bMenuScreen) {
    m_bOnMenuScreen = false;
    m_idleDrawPace.drawn(dNow, dCpu);
    return true;
  }
  // Entering a menu screen counts as activity once. Noting it on every menu frame would keep
  // renewing the activity time, and the pace could not settle.
  if (!m_bOnMenuScreen) {
    m_bOnMenuScreen = true;
    m_idleDrawPace.noteActivity(dNow);
  }
  return m_idleDrawPace.shouldDraw(dNow, dCpu);
}

// Hiding the loading screen takes two calls: the first that finds the state ready only sets
// m_bHandOff, the next that finds it ready hides the screen. The state therefore gets a
// frameUpdate beneath the screen between the two.
void Rigwork::updateLoadingScreenHandOff(GameState& state) {
  LoadingScreen* pScreen = m_pLoadingScreen;
  if (pScreen == nullptr || GameStateType(m_eCurrentState) == GameStateType::Load) return;
  // A game plays beneath the screen until its world is drawn: the player's clicks are the game's.
  if (pScreen->isVisible() && GameStateType(m_eCurrentState) == GameStateType::Game)
    pScreen->letPointerThrough();
  if (m_pResourceManager != nullptr && m_pResourceManager->isTrackingLoadingScreen()) return;
  if (!pScreen->isVisible() || !state.canHideLoadingScreen(*pScreen)) return;
  if (pScreen->m_bHandOff) {
    pScreen->hide(GameStateType(m_eCurrentState) == GameStateType::Game);
    pScreen->m_bHandOff = false;
    state.onLoadingScreenHidden();
  } else {
    pScreen->m_bHandOff = true;
  }
}

// Runs one whole frame: messages and input, rebuilding after a size or language change, the
// state's update, its tasks, drawing, then the steps that need the tasks finished. False tells the
// loop to stop.
bool Rigwork::runFrame(double dElapsed) {
  FrameAllocator::resetAll();
  g_rigworkFrameTime = FramePacer::clampFrameTime(dElapsed);
  const float fDt = float(g_rigworkFrameTime);

  // The old value is kept before the setting is read again, so the comparison below notices a
  // language chosen at any time since the last frame.
  m_sPreviousLanguage = m_sCurrentLanguage;
  if (g_rigworkGameSettings) g_rigworkGameSettings->getText("Language", m_sCurrentLanguage);
  g_rigworkCurrentGameState = getCurrentState().get();

  // A quit message ends the frame before input, state updates or rendering.
  if (m_pWindow != nullptr && !m_pWindow->pumpMessages()) m_bRunning = false;
  // This early exit needs no wait for tasks, because the frame has not started its collection yet.
  if (!m_bRunning) return false;
  if (m_pWindow != nullptr && m_pWindow->hadMessages())
    m_idleDrawPace.noteActivity(double(monotonicNanoseconds()) * 1e-9);

  if (m_pInputManager) m_pInputManager->processEvents();
  if (m_pFriendsOverlay) m_pFriendsOverlay->update();

  const bool bRebuild = g_rigworkGuiSystemManager && g_rigworkGuiSystemManager->m_bRebuildPending;
  const bool bLanguageChanged = m_sCurrentLanguage != m_sPreviousLanguage;
  if (isResizePending() || bLanguageChanged || bRebuild) {
    // The language goes first: resizeContent asks the GUI for its language to load the titles, and
    // carries that language over when it recreates the GUI.
    if (bLanguageChanged || m_sCurrentLanguage.empty()) applyLanguage();
    resizeContent(bRebuild);
  }

  // In play the cursor stays in the window, unless an exclusive window wants the mouse.
  if (m_pWindow != nullptr) {
    const bool bExclusiveMouse =
        g_rigworkInGameGuiManager != nullptr && g_rigworkInGameGuiManager->isMouseTakenByExclusiveGui();
    m_pWindow->confineCursor(m_pWindow->hasKeyboardFocus() &&
                             GameStateType(m_eCurrentState) == GameStateType::Game && !bExclusiveMouse);
  }

  if (m_pTaskManager) m_pTaskManager->setFrameTime(fDt);
  if (g_rigworkSteamApi != nullptr) g_rigworkSteamApi->runCallbacks();

  updateState(fDt);

  // Fetched after updateState, which may have switched states. Holding the shared pointer keeps
  // this same state alive until its postRender below, even if a later step replaces the current
  // one.
  std::shared_ptr<GameState> pState = getCurrentState();
  if (!pState) {
    RW_ASSERT_TEXT("pGameState != nullptr");
  } else {
    updateLoadingScreenHandOff(*pState);
    if (m_pAudioManager && m_pTaskManager && m_bTaskManagerStarted)
      m_pTaskManager->runInCollection(m_pAudioManager.get());
    pState->startWorldTasks();
    // The context marks this thread's phase: PreRend while state, GUI and resources update, Render
    // from the game task to the end of drawing, Synchronized once that is over.
    tls_threadContext = ThreadContext::PreRend;
    pState->frameUpdate(fDt);
    if (g_rigworkGuiSystemManager) g_rigworkGuiSystemManager->frameUpdate(fDt);
    if (m_pResourceManager != nullptr) m_pResourceManager->update();
    tls_threadContext = ThreadContext::Render;
    pState->startGameTask();
  }

  if (m_pLoadingScreen != nullptr) {
    // The fades stay hidden under the loading screen and run once it has gone.
    m_pLoadingScreen->updateFades(fDt);
    g_rigworkLoadingFade = m_pLoadingScreen->isShown() ? 1.0f : m_pLoadingScreen->getSceneVisibility();
  }
  // The blurred panels show the frame fully unless a loading screen fades in over it.
  g_rigworkGuiBlurFade = m_pLoadingScreen != nullptr && m_pLoadingScreen->isShown()
                             ? m_pLoadingScreen->getSceneVisibility()
                             : 1.0f;

  // A frame that is not drawn has still run its input, updates and tasks; only the drawing is left
  // out, and the render state manager is told so.
  if (shouldDrawFrame(pState.get())) {
    present(fDt);
  } else {
    ++m_uUndrawnFrames;
    if (g_rigworkRenderStateManager != nullptr) g_rigworkRenderStateManager->skipFrame();
  }

  tls_threadContext = ThreadContext::Synchronized;
  // The steps below may change data that the frame's tasks read, so the wait has to stay ahead of
  // them.
  if (m_pTaskManager && m_bTaskManagerStarted) m_pTaskManager->waitForCollection();
  if (m_onFrameEnded) m_onFrameEnded(*this);
  if (pState) pState->postRender(fDt);
  if (m_pAudioManager) m_pAudioManager->synchronize();
  if (m_pPopUpManager) m_pPopUpManager->update();
  if (m_pDynamicDataManager != nullptr) m_pDynamicDataManager->updateResources();
  EditorWindow::updateAll(fDt);
  if (g_rigworkGuiSystemManager) g_rigworkGuiSystemManager->applyPendingKeyFocus();
  // Display settings are applied at the end of the frame, so the display does not change between
  // the GUI's update and its drawing.
  if (m_pDisplayOptions && m_pDisplayOptions->m_bFullscreenApplyPending)
    m_pDisplayOptions->applySettings(true);

  setFrameCounter(g_rigworkFrameCounter, g_rigworkFrameCounter + 1);
  m_framePacer.frameDone();
  // A handler may have cleared m_bRunning during the frame, as Alt+F4 does. The frame is still
  // completed and the loop ends after it.
  return m_bRunning;
}

// A reduced frame for a question asked while a state is busy. It handles messages, input and
// pop-ups and draws the GUI, but calls neither updateState nor the state's own update, which would
// re-enter the unfinished work. False means that the game is stopping.
bool Rigwork::runModalFrame() {
  if (m_pWindow != nullptr && !m_pWindow->pumpMessages()) m_bRunning = false;
  if (!m_bRunning) return false;
  if (m_pInputManager) {
    // While the flag is set, the key and mouse handlers report events as taken instead of passing
    // them to the state. The friends overlay and Escape for a pop-up come before that check and
    // still work.
    m_bModalInput = true;
    m_pInputManager->processEvents();
    m_bModalInput = false;
  }
  m_framePacer.waitForFrame(getFrameInterval());
  if (m_pPopUpManager) m_pPopUpManager->update();
  if (m_pDevice == nullptr) return true;
  // The state is in the middle of its work: only the GUI with the question is drawn.
  m_pDevice->bindBackBuffer();
  m_pDevice->clearBackBuffer(0.0f, 0.0f, 0.0f, 1.0f);
  if (g_rigworkGuiSystemManager) {
    g_rigworkGuiSystemManager->render();
    g_rigworkGuiSystemManager->applyPendingKeyFocus();
  }
  if (m_onFramePresented) m_onFramePresented(*this);
  // A failed present is only logged here, whereas present() throws, so the question can go on.
  if (m_pDevice->present() != 1) RW_LOG_ERROR("Render failed to present a frame of a question");
  ++m_uPresentedFrames;
  m_framePacer.frameDone();
  return true;
}

void Rigwork::present(float fFrameTime) {
  if (g_rigworkGameSettings) m_renderQualitySettings.refresh(*g_rigworkGameSettings);
  RenderStateManager* pRenderStateManager = g_rigworkRenderStateManager;
  if (pRenderStateManager == nullptr) return;
  pRenderStateManager->setQualitySettings(m_renderQualitySettings);

  if (m_pResourceManager != nullptr && g_rigworkGameSettings) {
    int32_t iQuality = 0;
    // A request is made only if the setting differs from both the quality in use and the one
    // already requested. With 2 in use and 1 chosen, one frame requests 1 and the following frames
    // find it pending. Negative values are ignored, which also keeps the unsigned cast valid.
    if (g_rigworkGameSettings->getInt("TextureQuality", iQuality) && iQuality >= 0 &&
        iQuality != m_pResourceManager->getTextureQuality() &&
        uint32_t(iQuality) != m_pResourceManager->getRequestedTextureQuality())
      m_pResourceManager->requestTextureQuality(uint32_t(iQuality));
  }

  std::shared_ptr<GameState> pState = getCurrentState();
  if (m_pDevice == nullptr) return;
  const ClearColor stateColour = pState ? pState->getClearColor() : ClearColor{0.0f, 0.0f, 0.0f};
  const Color colour = makeColor(stateColour.fRed, stateColour.fGreen, stateColour.fBlue, 1.0);
  m_pDevice->bindBackBuffer();
  m_pDevice->clearBackBuffer(colour.r, colour.g, colour.b, colour.a);
  // The world is not drawn while the loading screen covers it (the load state has none to draw).
  const bool bCovered = m_pLoadingScreen != nullptr && m_pLoadingScreen->coversView();
  if (pState && GameStateType(m_eCurrentState) != GameStateType::Load && !bCovered)
    pRenderStateManager->render(fFrameTime, pState->getViewMatrix(), pState->getProjectionMatrix(),
                                pState->getFrameSettings());
  // Bound again so that the GUI lands in the back buffer, whatever target the world's drawing left
  // bound.
  m_pDevice->bindBackBuffer();
  if (g_rigworkGuiSystemManager) {
    g_rigworkGuiSystemManager->render();
    const uint32_t uLayoutHeight = g_rigworkGuiSystemManager->m_layoutResolution.uHeight;
    // The scale follows the ratio of real to layout height: a back buffer 1080 high over a layout
    // of 720 gives 1.5 * 9 = 13.5. The check avoids dividing by zero before a layout exists.
    if (uLayoutHeight != 0)
      pRenderStateManager->renderGuiScene(float(m_pDevice->getBackBufferHeight()) / float(uLayoutHeight) *
                                          9.0f);
  }
  if (m_onFramePresented) m_onFramePresented(*this);
  const int iResult = m_pDevice->present();
  // Only 1 counts as success. The exception leaves runFrame before its wait for the tasks, which
  // is why stopAfterError waits for them too.
  if (iResult != 1) {
    const std::string sMessage = "Render failed to present code: " + std::to_string(iResult);
    RW_LOG_ERROR(sMessage);
    throw RigworkException(sMessage);
  }
  ++m_uPresentedFrames;
  m_dPreviousPresentTime = m_dPresentTime;
  m_dPresentTime = double(monotonicNanoseconds()) * 1e-9;
  rend::Renderer* pRenderer = pRenderStateManager->getRenderer();
  // Without a renderer the count of presented frames serves as the frame number.
  pRenderStateManager->getImpostorManager().processPending(
      pRenderer != nullptr ? pRenderer->getFrameCounter() : m_uPresentedFrames, pRenderer);
  m_pDevice->setViewport(0.0f, 0.0f, float(m_pDevice->getBackBufferWidth()),
                         float(m_pDevice->getBackBufferHeight()));
}
