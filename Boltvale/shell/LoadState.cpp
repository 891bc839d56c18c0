/*
 * Drives one target state's load from frame to frame and turns the outcome into a state request, a
 * second try with another state, or a quit. requestLoad stores the target and the fallback, start
 * shows the screen and starts the timer, and each update makes at most one load call and acts on
 * the progress it gets back. Both states are held by shared pointers that are released on success,
 * so another owner has to keep the requested state alive.
 */
#include "Boltvale/shell/LoadState.h"

#include "Boltvale/menus/LoadingScreen.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/RigworkException.h"
#include "core/Timer.h"
#include "gui/GuiSystemManager.h"
#include "gui/PopUpIds.h"
#include "gui/PopUpManager.h"

namespace {

void postLoadFailure(const char* szTitle, const std::string& sText, bool bForceLarge) {
  if (g_rigworkPopUpManager != nullptr)
    g_rigworkPopUpManager->postMessage(szTitle, sText, bForceLarge, nullptr);
}

} // namespace

LoadState::LoadState(GameStartupParams* pGameStartupParams, LoadingScreen* pLoadingScreen)
    : GameState(pGameStartupParams), m_pLoadingScreen(pLoadingScreen) {
  m_requestedState = GameStateType::Null;
}

LoadState::~LoadState() = default;

void LoadState::requestLoad(std::shared_ptr<GameState> pTarget, std::shared_ptr<GameState> pFallback,
                            uint8_t uKind, bool bShowHint) {
  m_loadedState = std::move(pTarget);
  // The target is prepared at request time, before its first load call, which comes at the
  // earliest in the second update.
  if (m_loadedState) m_loadedState->prepareLoad();
  m_fallbackState = std::move(pFallback);
  m_loadingScreenKind = uKind;
  m_bShowHint = bShowHint;
  m_requestedState = GameStateType::Null;
  m_bFinished = false;
  m_bFirstFrame = true;
}

void LoadState::start() {
  m_bFinished = false;
  if (m_pLoadingScreen != nullptr) m_pLoadingScreen->show(m_loadingScreenKind, m_bShowHint);
  m_requestedState = GameStateType::Null;
  if (g_rigworkGuiSystemManager != nullptr && g_rigworkGuiSystemManager->isCursorVisible()) {
    // The flag records that this state took the cursor away, so stop gives it back in that case
    // and leaves a cursor that was already hidden as it was.
    g_rigworkGuiSystemManager->setCursorVisible(false);
    m_bCursorHidden = true;
  }
  RW_LOG(UTILS::LogFlag::Default, "Loading ",
         m_loadedState ? getGameStateName(m_loadedState->getStateType()) : "nothing", "...");
  m_arrLoadTimer[0] = monotonicNanoseconds();
  m_arrLoadTimer[1] = m_arrLoadTimer[0];
  m_bFirstFrame = true;
}

void LoadState::stop() {
  if (m_bCursorHidden) {
    m_bCursorHidden = false;
    if (g_rigworkGuiSystemManager != nullptr) g_rigworkGuiSystemManager->setCursorVisible(true);
  }
}

LoadProgress LoadState::load() {
  RW_ASSERT_TEXT("!\"Loading the loadstate? :S\"");
  return LoadProgress::failed();
}

ClearColor LoadState::getClearColor() {
  if (m_fallbackState) return {0.11764706f, 0.11764706f, 0.11764706f};
  return {1.0f, 1.0f, 1.0f};
}

float LoadState::millisecondsSinceStart() {
  m_arrLoadTimer[1] = monotonicNanoseconds();
  // The difference is taken in whole nanoseconds before the conversion, so a large clock value
  // costs no precision: 2,500,000,000 ns gives 2500 ms.
  return float(double(m_arrLoadTimer[1] - m_arrLoadTimer[0]) * 1e-6);
}

void LoadState::update(float /*fDt*/) {
  RW_ASSERT(m_loadedState);
  if (!m_loadedState) return;

  LoadProgress progress;
  if (m_bFinished) {
    progress = LoadProgress::done();
  } else if (m_bFirstFrame) {
    // One drawn frame of the loading screen before the first, possibly long, load call.
    progress = LoadProgress::inProgress(0.0f);
    m_bFirstFrame = false;
  } else {
    // Handlers are tried in order, so the two specific types stand before the general one to get
    // their own pop-up titles. A caught exception becomes a failed progress and takes the same
    // path below as a load that returned failure.
    try {
      progress = m_loadedState->load();
      if (progress.eStatus == LoadProgress::Done) m_bFinished = true;
    } catch (const ConnectionTimeoutException& e) {
      postLoadFailure(PopUpId::kConnectionTimeout, e.what(), false);
      progress = LoadProgress::failed();
    } catch (const InvalidShapeException& e) {
      postLoadFailure(PopUpId::kInvalidShapeId, e.what(), false);
      progress = LoadProgress::failed();
    } catch (const RigworkException& e) {
      postLoadFailure("ERROR_MESSAGE", e.what(), true);
      progress = LoadProgress::failed();
    }
  }

  if (m_pLoadingScreen != nullptr) m_pLoadingScreen->setProgress(progress.fProgress);

  switch (progress.eStatus) {
  case LoadProgress::Done:
    // The type is read before the reset, which may destroy the state.
    m_requestedState = m_loadedState->getStateType();
    m_loadedState.reset();
    m_fallbackState.reset();
    RW_LOG(UTILS::LogFlag::Default, "Load finished : ", millisecondsSinceStart(), "ms");
    break;
  case LoadProgress::InProgress:
    m_requestedState = GameStateType::Null;
    break;
  case LoadProgress::Failed: {
    m_requestedState = GameStateType::Null;
    // Stopping lets the state give up what its partial load created. pFailed then keeps the object
    // alive, so the comparison with the last resort further down is made against a live address.
    m_loadedState->stop();
    std::shared_ptr<GameState> pFailed = std::move(m_loadedState);
    // The fallback becomes the new target, and the next update calls its load directly, since
    // m_bFirstFrame is already false. With the fallback pointer now empty, a second failure
    // reaches the last-resort branch.
    m_loadedState = std::move(m_fallbackState);
    m_fallbackState.reset();
    RW_LOG_ERROR("Load failed : ", millisecondsSinceStart(), "ms");
    if (!m_loadedState) {
      // The fallback failed as well: go to the menu once more, unless the menu is what failed.
      std::shared_ptr<GameState> pLastResort = m_pLastResort.lock();
      // An expired weak pointer locks to null and counts as no last resort.
      if (pLastResort && pLastResort != pFailed) {
        RW_LOG_ERROR("No state left to fall back to; loading ",
                     getGameStateName(pLastResort->getStateType()));
        m_loadedState = std::move(pLastResort);
        m_loadedState->prepareLoad();
      } else {
        RW_LOG_ERROR("No state left to fall back to; quitting");
        m_bQuit = true;
      }
    }
    break;
  }
  }
}
