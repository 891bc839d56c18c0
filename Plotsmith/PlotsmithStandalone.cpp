#include "Plotsmith/PlotsmithStandalone.h"

#include "MyGuiCommon/EditorWindow.h"
#include "Plotsmith/PlotsmithOptions.h"
#include "PlotsmithCommon/EditorConfirm.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/OpenTileWindow.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithWindows.h"
#include "PlotsmithCommon/ShapeOptionSources.h"
#include "PlotsmithCommon/Tile.h"
#include "PlotsmithCommon/TileBatch.h"
#include "Resources/ResourceManager.h"
#include "Resources/VoxelTerrainResources.h"
#include "bootstrap/CommandLineUtil.h"
#include "bootstrap/ToolContent.h"
#include "core/FrameCounterAccess.h"
#include "core/FrameGlobals.h"
#include "core/Log.h"
#include "core/RigworkException.h"
#include "core/Util.h"
#include "core/dd/DynamicDataManager.h"
#include "core/input/InputManager.h"
#include "core/input/KeyCodes.h"
#include "core/io/DirectoryManager.h"
#include "core/io/PathGlobals.h"
#include "core/memory/FrameAllocator.h"
#include "core/task/ThreadContext.h"
#include "effect/EffectHooks.h"
#include "gui/GuiSystemManager.h"
#include "gui/PopUpManager.h"
#include "interactable/PartControllerRegistry.h"
#include "platform/steam/SteamApi.h"
#include "renderer/EffectPartRendering.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderer.h"
#include "renderer/VoxelTerrainRenderSystem.h"
#include "renderer/dx11/d3d11_device.h"
#include "ugc/SteamWorkshopManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include <algorithm>
#include <ctime>
#include <thread>

namespace {

float secondsBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  return std::chrono::duration<float>(to - from).count();
}

} // namespace

void FrameStatistics::beginFrame(float fDt) {
  ++uFrames;
  fSeconds += fDt;
  if (fSeconds < 1.0f) return;
  iShownFps = int32_t(uFrames);
  fShownCpuMs = fCpuMsSum / float(uFrames);
  fShownGpuMs = fGpuMsSum / float(uFrames);
  uFrames = 0;
  fSeconds = 0.0f;
  fCpuMsSum = 0.0f;
  fGpuMsSum = 0.0f;
}

PlotsmithStandalone::PlotsmithStandalone() = default;

PlotsmithStandalone::~PlotsmithStandalone() { shutDown(); }

int PlotsmithStandalone::run(const cxxopts::ParseResult& result) {
  m_bRunSteamCallbacks = true;
  const bool bBatch = result.count("process") != 0;
  if (!setUp(result, bBatch)) return plotsmith_program::kExitNotStarted;
  if (bBatch) {
    const std::string sList = CommandLineUtil::cleanPathArgument(result["process"].as<std::string>());
    const plotsmith::TileBatchResult batch = plotsmith::processTileList(*m_host.get(), sList);
    RW_LOG(UTILS::LogFlag::Default, "Done processing ", batch.iDone, " tiles");
    if (!batch.bListOpened || batch.iFailed != 0) {
      if (batch.iFailed != 0) RW_LOG_ERROR(batch.iFailed, " tiles of the list failed");
      return plotsmith_program::kExitTilesFailed;
    }
    return 0;
  }
  // With the window shown the editor's questions are pop-ups the user answers, and its messages
  // (a tile of the command line that does not open among them) are shown there; a question asked
  // in the middle of an operation (a moved file found elsewhere) waits for its answer.
  plotsmith::installPopUpQuestions();
  plotsmith::installModalConfirm([this] { return runModalFrame(); });
  // A tile that does not open is said in the window and the log; the editor stays on its empty
  // tile, so the user can open another.
  if (result.count("open") != 0)
    openTile(CommandLineUtil::cleanPathArgument(result["open"].as<std::string>()));
  runFrames();
  plotsmith::removePopUpQuestions();
  return 0;
}

bool PlotsmithStandalone::setUp(const cxxopts::ParseResult& result, bool bBatch) {
  const BootstrapSettings settings = plotsmith_program::makeBootstrapSettings(bBatch);
  if (!m_bootstrap.init(plotsmith_program::kBootstrapFlags, settings)) return false;
  plotsmith::registerShapeOptionSources();
  // The blueprint kind asks the shape database for its parts' controllers (the lights among them
  // start their light effects); the controller classes are there only once registered.
  registerPartControllers();
  // The drawn parts of effects (lights, renderables, texts) go to the render state, as in the game.
  if (!getEffectHooks().pPartSink) {
    EffectHooks hooks = getEffectHooks();
    hooks.pPartSink = std::make_shared<rend::EffectPartRendering>();
    setEffectHooks(hooks);
  }
  ToolWindowRecord* pWindow = m_bootstrap.getWindow();
  if (pWindow == nullptr || !pWindow->pWindow || g_rigworkRenderStateManager == nullptr) return false;
  const uint32_t uWidth = uint32_t(pWindow->iClientWidth);
  const uint32_t uHeight = uint32_t(pWindow->iClientHeight);
  RW_LOG(UTILS::LogFlag::Default, "Setup editor width: ", uWidth, " height: ", uHeight);
  m_iFov = plotsmith_program::fieldOfViewFromSettings(readFileToString(g_sPlotsmithSettingsFile));
  g_rigworkWindowEventReceiver = this;
  if (g_rigworkInputManager != nullptr) g_rigworkInputManager->setTarget(this);
  // The editor draws every texture at full quality; impostors are made after each present.
  g_rigworkRenderStateManager->getImpostorManager().setProcessing(true);
  setUpContent(result);
  setUpCamera(uWidth, uHeight);

  m_frameSettings = FrameSettings{};
  plotsmith::Plotsmith::registerUserDataRoot();
  if (!m_host.create(m_camera, true, 0, &m_frameSettings, "Plotsmith/PlotsmithStandalone")) return false;
  plotsmith::Plotsmith& core = *m_host.get();
  // A new tile's first save makes its folder among this user's tiles, as in the game.
  core.useUserTileFolder();
  if (core.m_pInterface && core.m_pInterface->m_pWindows) {
    // View > Info shows and hides the statistics box.
    plotsmith::PlotsmithWindows& windows = *core.m_pInterface->m_pWindows;
    windows.m_isInfoShown = [this] { return !m_overlay.isHidden(); };
    windows.m_setInfoShown = [this](bool bShown) { m_overlay.setHidden(!bShown); };
  }
  if (!bBatch && core.m_pEntities) {
    // The same voxel terrain as the game's editor state: placed voxel meshes are voxelised into
    // it and drawn with its voxel material set. Its meshes go into the resource manager's buffers
    // and are drawn from the render queues, as in the game.
    registerVoxelTerrainBuffers();
    rend::registerVoxelTerrainRenderSystem();
    m_bVoxelTerrain = true;
    core.attachVoxelTerrain();
  }
  m_overlay.create();
  m_bSetUp = true;
  return true;
}

void PlotsmithStandalone::setUpContent(const cxxopts::ParseResult& result) {
  UgcManager* pUgc = m_bootstrap.getUgcManager();
  if (pUgc == nullptr) return;
  m_pSteamWorkshopManager = tool_content::startContent(*pUgc);
  if (result.count("ugc") == 0) return;
  // A text that is no uuid, or the uuid of no installed content, changes nothing.
  const std::shared_ptr<UgcBase> pContent = tool_content::findContent(*pUgc, result["ugc"].as<std::string>());
  if (!pContent) return;
  // The editor works on that content from its start: the blueprint kind reads its shapes and the
  // library and the tile browser offer its files.
  m_pRunningContent = pContent;
  plotsmith::g_runningContent = [this] { return m_pRunningContent; };
  m_sWindowTitle = "Plotsmith - " + pContent->getDescriptionString("name");
  if (ToolWindowRecord* pWindow = m_bootstrap.getWindow(); pWindow != nullptr && pWindow->pWindow)
    pWindow->pWindow->setTitle(m_sWindowTitle);
}

void PlotsmithStandalone::setUpCamera(uint32_t uWidth, uint32_t uHeight) {
  m_camera.m_fFov = float(m_iFov);
  m_camera.m_fViewportWidth = float(uWidth);
  m_camera.m_fViewportHeight = float(uHeight);
  m_camera.m_fNear = 0.1f;
  m_camera.m_fFar = 2000.0f;
  m_camera.m_position = Vec3(0.0f);
  m_camera.lookAt(Vec3(0.0f, 1.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f));
  // A right-button turn puts the pointer back where the drag began each frame, so the camera goes
  // on turning however far the hand moves, not only until the pointer meets the window's edge.
  m_camera.m_warpCursor = [this](int32_t iX, int32_t iY) {
    ToolWindowRecord* pWindow = m_bootstrap.getWindow();
    if (pWindow != nullptr && pWindow->pWindow) pWindow->pWindow->warpCursor(iX, iY);
  };
}

bool PlotsmithStandalone::openTile(const std::string& sPath) {
  plotsmith::Plotsmith* pCore = m_host.get();
  if (pCore == nullptr) return false;
  // A file outside the data roots has no key: the core is given it as it stands, and says why.
  const std::string sKeyed = DirectoryManager::replacePathWithKey(sPath, true);
  const std::string sDataPath = sKeyed.empty() ? sPath : sKeyed;
  if (!pCore->openTile(sDataPath)) return false;
  // From above the tile's near edge, looking down at its middle.
  const float fSize = 64.0f * float(std::max(1, pCore->getTile().m_iSizeX));
  const Vec3 vCentre(fSize * 0.5f, fSize * 0.5f, 0.0f);
  m_camera.m_position = Vec3(fSize * 0.5f, -fSize * 0.35f, fSize * 0.9f);
  m_camera.lookAt(vCentre - m_camera.m_position, Vec3(0.0f, 0.0f, 1.0f));
  RW_LOG(UTILS::LogFlag::Default, "Opened tile ", sDataPath);
  return true;
}

void PlotsmithStandalone::runFrames() {
  m_lastFrameTime = std::chrono::steady_clock::now();
  m_statistics = FrameStatistics{};
  while (runFrame()) {
  }
}

bool PlotsmithStandalone::runFrame() {
  ToolWindowRecord* pWindow = m_bootstrap.getWindow();
  plotsmith::Plotsmith* pCore = m_host.get();
  if (pWindow == nullptr || !pWindow->pWindow || pCore == nullptr) return false;
  if (!pWindow->pWindow->pumpMessages()) return false;
  if (g_rigworkInputManager != nullptr) g_rigworkInputManager->processEvents();

  const auto now = std::chrono::steady_clock::now();
  const float fDt = secondsBetween(m_lastFrameTime, now);
  const float fLeast = pWindow->pWindow->hasFocus() ? kFrontFrameTime : kBackFrameTime;
  if (fDt < fLeast) {
    // Input is still taken at every pass; the wait is kept short so that it stays responsive.
    std::this_thread::sleep_for(std::chrono::duration<float>(std::min(fLeast - fDt, 0.002f)));
    return true;
  }
  FrameAllocator::resetAll();
  m_lastFrameTime = now;
  m_statistics.beginFrame(fDt);

  GuiSystemManager* pGui = g_rigworkGuiSystemManager;
  // A right-button drag that began over the view keeps turning the camera over windows too.
  const bool bMouseFree =
      pCore->m_pInterface && (m_camera.isFlying() || !(pGui != nullptr && pGui->hasMouseFocus()));
  m_camera.update(fDt, bMouseFree);
  // The pointer hides while the camera turns (it is held where the drag began).
  if (m_camera.isFlying() != m_bCursorHidden) {
    m_bCursorHidden = m_camera.isFlying();
    pWindow->pWindow->setCursorVisible(!m_bCursorHidden);
  }
  if (g_rigworkResourceManager != nullptr) g_rigworkResourceManager->update();
  pCore->update(fDt);
  if (m_bRunSteamCallbacks && g_rigworkSteamApi != nullptr) g_rigworkSteamApi->runCallbacks();
  if (UgcManager* pUgc = m_bootstrap.getUgcManager()) {
    pUgc->dispatchAddedContent();
    pUgc->dispatchRemovedContent();
  }
  if (g_rigworkRenderStateManager != nullptr) g_rigworkRenderStateManager->swapDebugDrawLists();
  if (g_rigworkDynamicDataManager != nullptr) g_rigworkDynamicDataManager->updateResources();
  EditorWindow::updateAll(fDt);
  if (g_rigworkPopUpManager != nullptr) g_rigworkPopUpManager->update();
  // After the pop-ups: a progress pop-up reads a publication's stage before the workshop moves it
  // on, so that every stage is shown.
  if (m_pSteamWorkshopManager) m_pSteamWorkshopManager->update(fDt);
  // The frame in which the editor asked to quit is not drawn.
  if (!pCore->m_bRunning) return false;
  renderFrame(fDt);
  setFrameCounter(g_rigworkFrameCounter, g_rigworkFrameCounter + 1);
  return true;
}

bool PlotsmithStandalone::runModalFrame() {
  ToolWindowRecord* pWindow = m_bootstrap.getWindow();
  if (pWindow == nullptr || !pWindow->pWindow || !pWindow->pWindow->pumpMessages()) return false;
  if (g_rigworkInputManager != nullptr) g_rigworkInputManager->processEvents();
  std::this_thread::sleep_for(std::chrono::duration<float>(kFrontFrameTime));
  if (g_rigworkPopUpManager != nullptr) g_rigworkPopUpManager->update();
  rend::Renderer* pRenderer = m_bootstrap.getRenderer();
  rend::D3D11Device* pDevice = pRenderer != nullptr ? pRenderer->getDevice() : nullptr;
  if (pDevice == nullptr) return true;
  // The editor is in the middle of its operation: only the GUI with the question is drawn.
  const float arrClear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  pDevice->bindBackBuffer();
  pDevice->clearBackBuffer(arrClear);
  if (GuiSystemManager* pGui = g_rigworkGuiSystemManager) {
    pGui->render();
    pGui->applyPendingKeyFocus();
  }
  if (m_onModalFrameDrawn) m_onModalFrameDrawn(*this);
  present();
  return true;
}

void PlotsmithStandalone::renderFrame(float fDt) {
  RenderStateManager* pRenderState = g_rigworkRenderStateManager;
  rend::Renderer* pRenderer = m_bootstrap.getRenderer();
  rend::D3D11Device* pDevice = pRenderer != nullptr ? pRenderer->getDevice() : nullptr;
  if (pRenderState == nullptr || pDevice == nullptr) return;
  const auto start = std::chrono::steady_clock::now();
  const ThreadContext eContext = tls_threadContext;
  tls_threadContext = ThreadContext::Render;
  m_host.refreshBeforeRender(fDt);
  m_frameSettings.m_environment.m_bNoFog = true;
  const float arrClear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  pDevice->bindBackBuffer();
  pDevice->clearBackBuffer(arrClear);
  pRenderState->render(fDt, m_camera.getViewMatrix(), m_camera.getProjectionMatrix(), m_frameSettings);
  m_statistics.addRenderTimes(secondsBetween(start, std::chrono::steady_clock::now()) * 1000.0f,
                              pRenderState->getGpuFrameMs());
  pDevice->bindBackBuffer();
  // The GUI is given the frame's time: its tool tips wait on it before they show.
  if (GuiSystemManager* pGui = g_rigworkGuiSystemManager) {
    pGui->frameUpdate(fDt);
    pGui->render();
    pGui->applyPendingKeyFocus();
  }
  if (plotsmith::Plotsmith* pCore = m_host.get())
    m_overlay.update(*pCore, m_statistics.iShownFps, m_statistics.fShownCpuMs, m_statistics.fShownGpuMs);
  if (m_onFrameDrawn) m_onFrameDrawn(*this);
  present();
  tls_threadContext = eContext;
}

void PlotsmithStandalone::present() {
  rend::Renderer* pRenderer = m_bootstrap.getRenderer();
  rend::D3D11Device* pDevice = pRenderer->getDevice();
  m_bootstrap.present();
  ++m_uRenderedFrames;
  RenderStateManager* pRenderState = g_rigworkRenderStateManager;
  pRenderState->getImpostorManager().processPending(pRenderer->getFrameCounter(), pRenderer);
  pDevice->setViewport(0.0f, 0.0f, float(pRenderState->getViewWidth()), float(pRenderState->getViewHeight()));
}

void PlotsmithStandalone::resize(uint32_t uWidth, uint32_t uHeight) {
  // Minimised: nothing changes until the window is restored.
  if (uWidth == 0 || uHeight == 0) return;
  RenderStateManager* pRenderState = g_rigworkRenderStateManager;
  rend::Renderer* pRenderer = m_bootstrap.getRenderer();
  if (pRenderState == nullptr || pRenderer == nullptr || pRenderer->getDevice() == nullptr) return;
  if (uWidth != pRenderState->getViewWidth() || uHeight != pRenderState->getViewHeight()) {
    pRenderState->destroyRenderTargets();
    pRenderState->createRenderTargets(uWidth, uHeight);
    pRenderState->setViewSize(uWidth, uHeight);
  }
  const int32_t iResult = pRenderer->getDevice()->resizeBuffers(uWidth, uHeight);
  if (iResult != rend::DeviceResult::Ok) {
    const std::string sMessage = "Failed to resize renderer to dimensions " + std::to_string(uWidth) + " x " +
                                 std::to_string(uHeight) + " code: " + std::to_string(iResult);
    RW_LOG_ERROR(sMessage);
    throw RigworkException(sMessage);
  }
  if (GuiSystemManager* pGui = g_rigworkGuiSystemManager) {
    // The layout keeps the 1920 x 1080 resolution it was made for; it stays centred.
    pGui->m_iOffsetX = (int32_t(uWidth) - int32_t(pGui->m_layoutResolution.uWidth)) / 2;
    pGui->m_iOffsetY = (int32_t(uHeight) - int32_t(pGui->m_layoutResolution.uHeight)) / 2;
    pGui->setViewSize(uWidth, uHeight);
  }
  m_camera.m_fViewportWidth = float(uWidth);
  m_camera.m_fViewportHeight = float(uHeight);
}

void PlotsmithStandalone::onResize(uint16_t uWidth, uint16_t uHeight) {
  if (m_bSetUp) resize(uWidth, uHeight);
}

void PlotsmithStandalone::onActivate(bool /*bActive*/) { tool_content::releaseHeldInput(); }

bool PlotsmithStandalone::onKeyPressed(const InputEvent& event) {
  // While a modal question is shown the editor takes no input; Escape answers the question.
  if (plotsmith::isModalQuestionShown()) {
    if (event.key.iVirtualKey == VirtualKey::Escape && g_rigworkPopUpManager != nullptr)
      g_rigworkPopUpManager->onEscape();
    return true;
  }
  m_host.onKeyPressed(event.key.iVirtualKey, event.key.iModifiers);
  return true;
}

bool PlotsmithStandalone::onKeyReleased(const InputEvent& event) {
  if (!plotsmith::isModalQuestionShown()) m_host.onKeyReleased(event.key.iVirtualKey);
  return true;
}

bool PlotsmithStandalone::onMousePressed(const InputEvent& event) {
  if (!plotsmith::isModalQuestionShown()) m_host.onMousePressed(event.button.iButton);
  return true;
}

bool PlotsmithStandalone::onMouseReleased(const InputEvent& event) {
  if (!plotsmith::isModalQuestionShown()) m_host.onMouseReleased(event.button.iButton);
  return true;
}

bool PlotsmithStandalone::onMouseMoved(const InputEvent& event) {
  if (!plotsmith::isModalQuestionShown()) m_host.onMouseMoved(event.move.iX, event.move.iY);
  return true;
}

bool PlotsmithStandalone::onMouseWheel(const InputEvent& /*event*/) { return true; }

void PlotsmithStandalone::shutDown() {
  if (m_bCursorHidden) {
    ToolWindowRecord* pWindow = m_bootstrap.getWindow();
    if (pWindow != nullptr && pWindow->pWindow) pWindow->pWindow->setCursorVisible(true);
    m_bCursorHidden = false;
  }
  if (g_rigworkWindowEventReceiver == this) g_rigworkWindowEventReceiver = nullptr;
  if (g_rigworkInputManager != nullptr && g_rigworkInputManager->getTarget() == this)
    g_rigworkInputManager->setTarget(nullptr);
  plotsmith::removePopUpQuestions();
  m_overlay.destroy();
  // Off the kind before the core (and its kinds) go.
  if (m_bVoxelTerrain) {
    if (m_host.get() != nullptr) m_host.get()->detachVoxelTerrain();
    unregisterVoxelTerrainBuffers();
    m_bVoxelTerrain = false;
  }
  m_host.destroy();
  if (m_pRunningContent) plotsmith::g_runningContent = nullptr;
  m_pRunningContent.reset();
  m_pSteamWorkshopManager.reset();
  m_bootstrap.shutdown();
  m_bSetUp = false;
}
