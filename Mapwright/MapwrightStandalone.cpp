#include "Mapwright/MapwrightStandalone.h"

#include "Mapwright/MapwrightOptions.h"
#include "MapwrightCommon/EditorWindowMakers.h"
#include "MapwrightCommon/EditorWorld.h"
#include "MapwrightCommon/Mapwright.h"
#include "MyGuiCommon/EditorWindow.h"
#include "PlotsmithCommon/OpenTileWindow.h"
#include "PlotsmithCommon/ShapeOptionSources.h"
#include "Resources/ResourceManager.h"
#include "bootstrap/CommandLineUtil.h"
#include "bootstrap/ToolContent.h"
#include "core/FrameCounterAccess.h"
#include "core/FrameGlobals.h"
#include "core/Log.h"
#include "core/RigworkException.h"
#include "core/Uuid.h"
#include "core/dd/DynamicDataManager.h"
#include "core/input/InputManager.h"
#include "core/memory/FrameAllocator.h"
#include "core/memory/MemoryManager.h"
#include "core/task/ThreadContext.h"
#include "gui/GuiSystemManager.h"
#include "gui/PopUpManager.h"
#include "platform/steam/SteamApi.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderer.h"
#include "renderer/dx11/d3d11_device.h"
#include "script/ScriptPaths.h"
#include "scriptapi/ScriptApiValues.h"
#include "ugc/SteamWorkshopManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include <ctime>

MapwrightStandalone::MapwrightStandalone(RigworkBootstrap& bootstrap) : m_bootstrap(bootstrap) {}

MapwrightStandalone::~MapwrightStandalone() { tearDown(); }

bool MapwrightStandalone::run(const cxxopts::ParseResult& result) {
  if (!setUp(result)) return false;
  runFrames();
  return true;
}

bool MapwrightStandalone::setUp(const cxxopts::ParseResult& result) {
  // The editor draws with settings of its own, never the player's: a render state manager left
  // without settings draws no world at all.
  if (g_rigworkRenderStateManager != nullptr)
    g_rigworkRenderStateManager->setQualitySettings(mapwright_program::fixedRenderSettings());
  setUpContent(result);
  plotsmith::registerShapeOptionSources();
  // The custom terrain script runs in the game data's own environment with the common script
  // namespaces (uuids, vectors, noise, json), as in the game.
  if (ScriptPaths::getDefaultContentUuid().isNil())
    ScriptPaths::setDefaultContentUuid(ScriptPaths::getGameDataContentUuid());
  ScriptApi::installCommonNamespaces();
  // The editor draws every texture at full quality; impostors are made after each present.
  if (g_rigworkRenderStateManager != nullptr)
    g_rigworkRenderStateManager->getImpostorManager().setProcessing(true);
  mw::installEditorWindows();
  m_pMapwright.reset(MemoryManager::allocateSingle<mw::Mapwright>("Mapwright/MapwrightStandalone", __LINE__));
  if (!m_pMapwright) return false;
  if (g_rigworkInputManager != nullptr) g_rigworkInputManager->setTarget(this);
  mw::OrbitCamera& camera = m_pMapwright->m_camera;
  if (g_rigworkRenderStateManager != nullptr) {
    camera.m_fFovDegrees = float(g_rigworkRenderStateManager->getQualitySettings().iFov);
    if (g_rigworkRenderStateManager->getViewWidth() != 0) {
      camera.m_fViewWidth = float(g_rigworkRenderStateManager->getViewWidth());
      camera.m_fViewHeight = float(g_rigworkRenderStateManager->getViewHeight());
    }
  }
  if (result.count("open") != 0) {
    const std::string sPath = CommandLineUtil::cleanPathArgument(result["open"].as<std::string>());
    if (mw::EditorWorld* pWorld = m_pMapwright->getEditorWorld()) pWorld->openWorld(sPath);
  }
  return true;
}

void MapwrightStandalone::setUpContent(const cxxopts::ParseResult& result) {
  UgcManager* pUgc = m_bootstrap.getUgcManager();
  if (pUgc == nullptr) return;
  m_pWorkshopManager = tool_content::startContent(*pUgc);
  if (result.count("ugc") == 0) return;
  // A text that is no uuid, or the uuid of no content that read, is refused: the editor starts
  // without an active content, and the line says why.
  const std::string sGiven = result["ugc"].as<std::string>();
  Uuid localId;
  if (!Uuid::tryParse(sGiven, localId)) {
    RW_LOG_ERROR("--ugc '", sGiven, "' is no content id; Mapwright starts without a content");
    return;
  }
  const std::shared_ptr<UgcBase> pContent = tool_content::findContent(*pUgc, sGiven);
  if (!pContent) {
    RW_LOG_ERROR("--ugc ", sGiven,
                 ": no installed content has that id (or its description does not read); Mapwright "
                 "starts without a content");
    return;
  }
  // The editor works on that content from its start: its tiles are offered, its worlds listed and
  // saved into its worlds folder. The tile editor's hook is the one active content of the process.
  m_pActiveContent = pContent;
  plotsmith::g_runningContent = [this] { return m_pActiveContent; };
  RW_LOG(UTILS::LogFlag::Default, "Mapwright works on the content '", pContent->getDescriptionString("name"),
         "' (", sGiven, ")");
  m_sWindowTitle = "Mapwright - " + pContent->getDescriptionString("name");
  if (ToolWindowRecord* pWindow = m_bootstrap.getWindow(); pWindow != nullptr && pWindow->pWindow)
    pWindow->pWindow->setTitle(m_sWindowTitle);
}

void MapwrightStandalone::runFrames() {
  m_lastStamp = std::chrono::steady_clock::now();
  while (runFrame()) {
  }
}

bool MapwrightStandalone::runFrame() {
  ToolWindowRecord* pWindow = m_bootstrap.getWindow();
  if (pWindow == nullptr || !pWindow->pWindow || !m_pMapwright) return false;
  if (!pWindow->pWindow->pumpMessages()) {
    // Closing the window asks the editor to leave; when it stays (its unsaved-changes question),
    // the window takes the next close again.
    pWindow->pWindow->clearQuitRequest();
    m_pMapwright->requestExit();
  }
  if (g_rigworkInputManager != nullptr) g_rigworkInputManager->processEvents();
  const auto frameStart = std::chrono::steady_clock::now();
  if (g_rigworkResourceManager != nullptr) g_rigworkResourceManager->update();
  // Undo states after 250 ms, change notices after 16 ms, as in the game's frame.
  if (g_rigworkDynamicDataManager != nullptr) g_rigworkDynamicDataManager->updateResources();
  // No frame-rate cap and no clamp: dt is the wall time between passes.
  const float fDt = std::chrono::duration<float>(frameStart - m_lastStamp).count();
  m_pMapwright->update(fDt);
  if (g_rigworkSteamApi != nullptr) g_rigworkSteamApi->runCallbacks();
  if (m_pWorkshopManager) m_pWorkshopManager->update(fDt);
  if (UgcManager* pUgc = m_bootstrap.getUgcManager()) {
    pUgc->dispatchAddedContent();
    pUgc->dispatchRemovedContent();
  }
  if (g_rigworkRenderStateManager != nullptr) g_rigworkRenderStateManager->swapDebugDrawLists();
  if (g_rigworkPopUpManager != nullptr) g_rigworkPopUpManager->update();
  EditorWindow::updateAll(fDt);
  if (GuiSystemManager* pGui = g_rigworkGuiSystemManager) pGui->applyPendingKeyFocus();
  renderFrame(fDt);
  if (m_uRenderedFrames == 1) {
    const mw::EditorWorld* pWorld = m_pMapwright->getEditorWorld();
    const std::string sPath = pWorld != nullptr ? pWorld->getWorldPath() : std::string();
    RW_LOG(UTILS::LogFlag::Default, "Mapwright running on ",
           sPath.empty() ? std::string("a new world") : sPath);
  }
  FrameAllocator::resetAll();
  setFrameCounter(g_rigworkFrameCounter, g_rigworkFrameCounter + 1);
  // The frame in which the editor stopped running is still drawn.
  if (!m_pMapwright->isRunning()) return false;
  m_lastStamp = frameStart;
  return true;
}

void MapwrightStandalone::renderFrame(float fDt) {
  RenderStateManager* pRenderState = g_rigworkRenderStateManager;
  rend::Renderer* pRenderer = m_bootstrap.getRenderer();
  rend::D3D11Device* pDevice = pRenderer != nullptr ? pRenderer->getDevice() : nullptr;
  if (pRenderState == nullptr || pDevice == nullptr) return;
  const ThreadContext eContext = tls_threadContext;
  tls_threadContext = ThreadContext::Render;
  const float arrClear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  pDevice->bindBackBuffer();
  pDevice->clearBackBuffer(arrClear);
  const mw::OrbitCamera& camera = m_pMapwright->m_camera;
  const FrameSettings frameSettings = m_pMapwright->m_frameSettings;
  pRenderState->render(fDt, camera.m_view, camera.m_projection, frameSettings);
  pDevice->bindBackBuffer();
  // The GUI is given the frame's time: its tool tips wait on it before they show.
  if (GuiSystemManager* pGui = g_rigworkGuiSystemManager) {
    pGui->frameUpdate(fDt);
    pGui->render();
  }
  if (m_onFrameDrawn) m_onFrameDrawn(*this);
  present();
  tls_threadContext = eContext;
}

void MapwrightStandalone::present() {
  rend::Renderer* pRenderer = m_bootstrap.getRenderer();
  rend::D3D11Device* pDevice = pRenderer->getDevice();
  m_bootstrap.present();
  ++m_uRenderedFrames;
  RenderStateManager* pRenderState = g_rigworkRenderStateManager;
  pRenderState->getImpostorManager().processPending(pRenderer->getFrameCounter(), pRenderer);
  pDevice->setViewport(0.0f, 0.0f, float(pRenderState->getViewWidth()), float(pRenderState->getViewHeight()));
}

void MapwrightStandalone::onResize(uint16_t uWidth, uint16_t uHeight) {
  // Minimised: nothing changes until the window is restored.
  if (uWidth == 0 || uHeight == 0 || !m_pMapwright) return;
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
  m_pMapwright->m_camera.m_fViewWidth = float(uWidth);
  m_pMapwright->m_camera.m_fViewHeight = float(uHeight);
  if (GuiSystemManager* pGui = g_rigworkGuiSystemManager) {
    // The layout keeps the 1920 x 1080 resolution it was made for; it stays centred.
    pGui->m_iOffsetX = (int32_t(uWidth) - int32_t(pGui->m_layoutResolution.uWidth)) / 2;
    pGui->m_iOffsetY = (int32_t(uHeight) - int32_t(pGui->m_layoutResolution.uHeight)) / 2;
    pGui->setViewSize(uWidth, uHeight);
  }
}

void MapwrightStandalone::onActivate(bool /*bActive*/) { tool_content::releaseHeldInput(); }

void MapwrightStandalone::onSetCursor() {
  if (GuiSystemManager* pGui = g_rigworkGuiSystemManager) pGui->setCursor();
}

void MapwrightStandalone::onFilesDropped(const std::vector<std::string>& vecPaths, int32_t /*iX*/,
                                         int32_t /*iY*/) {
  // Only the first file is opened.
  if (vecPaths.empty() || !m_pMapwright) return;
  // As the menu's Open: unsaved edits are not dropped without asking.
  m_pMapwright->openWorld(vecPaths.front());
}

bool MapwrightStandalone::onKeyPressed(const InputEvent& event) {
  if (m_pMapwright) m_pMapwright->onKeyPressed(event.key.iVirtualKey, event.key.iModifiers);
  return true;
}

bool MapwrightStandalone::onMousePressed(const InputEvent& event) {
  if (m_pMapwright) m_pMapwright->onMouseButton(event.button.iButton, true);
  return true;
}

bool MapwrightStandalone::onMouseReleased(const InputEvent& event) {
  if (m_pMapwright) m_pMapwright->onMouseButton(event.button.iButton, false);
  return true;
}

void MapwrightStandalone::tearDown() {
  if (g_rigworkInputManager != nullptr && g_rigworkInputManager->getTarget() == this)
    g_rigworkInputManager->setTarget(nullptr);
  m_pWorkshopManager.reset();
  m_pMapwright.reset();
  // The content is this program's: the next editor of the process starts without it.
  if (m_pActiveContent) plotsmith::g_runningContent = nullptr;
  m_pActiveContent.reset();
}
