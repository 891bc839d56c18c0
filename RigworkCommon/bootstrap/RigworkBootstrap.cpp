/*
 * Brings up the engine services a tool asks for, each after those it relies on, and takes them
 * down in a fixed order. init makes the outside services, folders, console and task manager, and
 * leaves window and GUI work to initWindow and initGui. A step that fails ends init at once and
 * keeps what exists so far in the members. shutdown, which the destructor also calls, therefore
 * copes with any partly filled set. Between the two, a tool either lets pumpWindow run whole
 * frames or draws its own and calls present.
 */
#include "bootstrap/RigworkBootstrap.h"

#include "MyGuiCommon/CommonGuiAdditions.h"
#include "Resources/ResourceManager.h"
#include "bootstrap/ExeFileVersion.h"
#include "core/BugSplatUtil.h"
#include "core/Console.h"
#include "core/Log.h"
#include "core/RigworkException.h"
#include "core/dd/DynamicDataManager.h"
#include "core/input/InputManager.h"
#include "core/io/DirectoryManager.h"
#include "core/io/GenericCache.h"
#include "core/io/PathGlobals.h"
#include "core/io/StartupDirectories.h"
#include "core/task/TaskManager.h"
#include "core/task/ThreadContext.h"
#include "editor/DataLibrary.h"
#include "gui/GuiSystemManager.h"
#include "gui/PopUpManager.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/steam/SteamApi.h"
#include "renderer/CreateTextureCallback.h"
#include "renderer/DecalManager.h"
#include "renderer/GuiStartup.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderer.h"
#include "renderer/dx11/d3d11_device.h"
#include "ugc/UgcManager.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

// What a tool says before any console or log exists goes to the standard error stream.
void debugOutput(const char* szText) {
  std::fputs(szText, stderr);
  std::fflush(stderr);
}

// Keeps a large size from wrapping to a negative number: 40000 becomes 32767, and a negative size
// becomes 0.
int16_t toSigned16(int32_t iValue) { return int16_t(std::clamp<int32_t>(iValue, 0, 32767)); }

} // namespace

// Tested from the highest bit down, so lower bits do not matter once a higher one is set: 5 (bits
// 0 and 2) gives 3.
uint32_t materialRegistrationMode(int32_t iMaterialMode) {
  if (iMaterialMode & 0x4) return 3;
  if (iMaterialMode & 0x2) return 2;
  if (iMaterialMode & 0x1) return 1;
  return 0;
}

RigworkBootstrap::RigworkBootstrap() = default;

RigworkBootstrap::~RigworkBootstrap() { shutdown(); }

bool RigworkBootstrap::init(uint32_t uFlags, const BootstrapSettings& settings) {
  m_uFlags = uFlags;
  tls_threadContext = ThreadContext::Synchronized;

  // Comes ahead of the other services so that the reporter is present while they start. The member
  // flag tells shutdown to release it, since there is no object here to test.
  if (uFlags & BootstrapFlags::CrashReporter) {
    BugSplatUtil::init(settings.crashDatabase, settings.crashApplication);
    m_bCrashReporter = true;
  }
  if (uFlags & BootstrapFlags::Steam) {
    m_pSteam = std::make_unique<SteamApi>();
    // No console or log exists yet, which is why failures in this block go through debugOutput.
    if (!m_pSteam->init(getStartupLocations().sUserDir, nullptr)) {
      debugOutput("SteamAPI_Init() failed\n");
      return false;
    }
    if (!m_pSteam->isLoggedOn()) {
      debugOutput("Steam user is not logged in\n");
      return false;
    }
  }
  // Never switched off again here: a tool that asks for it validates every cache read.
  if (settings.checkCacheSourceHash) g_rigworkValidateCaches = true;

  // Made before the log paths and folders are set up; shutdown frees it after the console.
  m_pDirectoryManager = std::make_unique<DirectoryManager>();
  if (makeLogFilePaths(settings.programName) != 0) return false;
  BugSplatUtil::addCrashReportFile(g_sLogFilePath);
  BugSplatUtil::addCrashReportFile(g_sGuiLogFilePath);

  // The tools are started from a terminal: their console is the process's standard output.
  m_pConsole = std::make_unique<UTILS::Console>(
      UTILS::Console::kGameConsoleMask, UTILS::Console::kGameFileMask, UTILS::Console::kGameListenerMask);
  m_pConsole->m_hConsole = stdout;
  m_pConsole->m_bConsoleEnabled = 1;

  if (setupDirectories() != 0) return false;
  BugSplatUtil::addCrashReportFile(g_sSettingsFile);
  BugSplatUtil::setCrashFilesFolder(DirectoryManager::resolvePath(g_sTempPath));

  // Placed after the console, so that a refusal can be logged, and before the task manager and
  // window, so that a mismatch starts neither.
  if (settings.checkGameVersion && !checkVersion()) return false;

  m_pTaskManager = std::make_unique<TaskManager>();
  if (m_pTaskManager->start() != 0) return false;

  // Needs the running task manager; shutdown lets the library finish loading before it frees that
  // manager.
  if (uFlags & BootstrapFlags::DataLibrary) m_pDataLibrary = std::make_unique<DataLibrary>();
  if (uFlags & BootstrapFlags::UserContent)
    m_pUgcManager = std::make_unique<UgcManager>(g_sUgcCacheFile, g_sChallengesPath);
  if (uFlags & BootstrapFlags::Window) {
    if (!initWindow(settings)) return false;
    // The Gui flag is looked at only inside the Window branch; given alone it is ignored and init
    // can still succeed.
    if ((uFlags & BootstrapFlags::Gui) && !initGui(settings)) return false;
    m_pResourceManager->finishLoadTasks();
    m_pRenderStateManager->getDecalManager()->loadDecalSets();
  }
  // Made last and freed first.
  if (uFlags & BootstrapFlags::DynamicData) m_pDynamicDataManager = std::make_unique<DynamicDataManager>();
  return true;
}

bool RigworkBootstrap::checkVersion() {
  const int32_t iResult = ExeFileVersion::compareWithGame();
  // Only Equal passes: a newer tool, an older tool and a stamp that cannot be read all stop init.
  if (iResult == ExeFileVersion::Equal) return true;
  // The message box goes to the standard error stream where there is no display.
  const bool bNewer = iResult == ExeFileVersion::ToolNewer;
  RW_LOG_ERROR(bNewer ? kToolNewerText : kToolOlderText);
  platform::showMessageBox("Version Error", bNewer ? kToolNewerText : kToolOlderText,
                           platform::MessageBoxKind::Error);
  return false;
}

// The order matters: the window gives the renderer its surface and size, the renderer is handed to
// the render state manager, and that manager's own init waits until everything else is in place.
bool RigworkBootstrap::initWindow(const BootstrapSettings& settings) {
  m_pWindow = std::make_unique<ToolWindowRecord>();
  WindowRequest request;
  request.windowTitle = settings.windowTitle;
  request.windowClass = settings.windowClass;
  request.width = settings.width;
  request.height = settings.height;
  request.acceptDroppedFiles = settings.acceptDroppedFiles;
  request.startMaximised = settings.startMaximised;
  request.hidden = settings.hiddenWindow;
  if (!ToolWindow::createWindow(*m_pWindow, request)) return false;

  m_pInputManager = std::make_unique<InputManager>();
  // The window and the input manager now point at each other; shutdown cuts both links before
  // freeing either.
  m_pWindow->pWindow->setInputManager(m_pInputManager.get());
  // Text input and the input method follow the GUI's key focus.
  m_pInputManager->setInputMethodSwitch(m_pWindow->pWindow.get());

  m_pRenderStateManager = std::make_unique<RenderStateManager>();
  // A raw pointer that this object owns; shutdown deletes it after the managers that use it are
  // gone.
  m_pRenderer = rend::createRenderer();
  if (m_pRenderer == nullptr) return false;
  m_pRenderStateManager->setRenderer(m_pRenderer);
  if (m_pRenderer->init(*m_pWindow->pWindow, toSigned16(m_pWindow->iClientWidth),
                        toSigned16(m_pWindow->iClientHeight)) != 0)
    return false;
  m_pRenderStateManager->setViewSize(uint32_t(m_pWindow->iClientWidth), uint32_t(m_pWindow->iClientHeight));
  m_pRenderStateManager->setRegistrationMode(materialRegistrationMode(settings.materialMode));
  if (settings.loaderContexts > 0)
    if (gpu::Device* pGpu =
            m_pRenderer->getDevice() != nullptr ? m_pRenderer->getDevice()->getGpuDevice() : nullptr)
      pGpu->addLoaderContexts(size_t(settings.loaderContexts));

  // The tools draw at the best texture quality: their pictures are what the game shows.
  m_pResourceManager = std::make_unique<ResourceManager>(2, settings.resourceManagerFlag);
  m_pResourceManager->setFastStreaming(settings.fastTextureStreaming);
  m_pResourceManager->loadUpgradeList();
  // Runs last, once the renderer, view size, registration mode and resource manager are all set.
  return m_pRenderStateManager->init() == 0;
}

bool RigworkBootstrap::initGui(const BootstrapSettings& settings) {
  // The member keeps a share because the GUI manager receives only a raw pointer. shutdown does
  // not reset it, so the additions outlive that manager.
  m_pGuiAdditions = settings.guiAdditions ? settings.guiAdditions : std::make_shared<CommonGuiAdditions>();
  m_pGuiSystemManager = std::make_shared<GuiSystemManager>(m_pGuiAdditions.get(), settings.guiFitsWindow);
  const uint32_t uWidth = uint32_t(m_pWindow->iClientWidth);
  const uint32_t uHeight = uint32_t(m_pWindow->iClientHeight);
  // A GUI that does not follow the window is laid out for 1920 x 1080 and centred.
  const uint32_t uPickWidth = settings.guiFitsWindow ? uWidth : 1920;
  const uint32_t uPickHeight = settings.guiFitsWindow ? uHeight : 1080;
  rend::D3D11Device* pDevice = m_pRenderer->getDevice();
  if (!startGuiPlatform(*m_pGuiSystemManager, pDevice != nullptr ? pDevice->getGpuDevice() : nullptr,
                        m_pTextureSource, uWidth, uHeight, uPickWidth, uPickHeight))
    return false;
  // The input manager learns of the GUI only after its platform has started, so a failed start
  // leaves no link to it.
  m_pInputManager->setGui(m_pGuiSystemManager.get());
  m_pGuiSystemManager->setLanguage("English");
  m_pPopUpManager = std::make_unique<PopUpManager>();
  m_pPopUpManager->initialize(settings.guiFitsWindow);
  return true;
}

bool RigworkBootstrap::pumpWindow() {
  if (!m_pWindow || !m_pWindow->pWindow) return false;
  if (!m_pWindow->pWindow->pumpMessages()) return false;
  rend::D3D11Device* pDevice = m_pRenderer != nullptr ? m_pRenderer->getDevice() : nullptr;
  // Without a device there is nothing to draw, but true keeps the caller's loop serving window
  // events.
  if (pDevice == nullptr) return true;
  const float arrBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  // Each frame starts from opaque black, then the GUI is drawn over it; clearing later would wipe
  // the GUI.
  pDevice->bindBackBuffer();
  pDevice->clearBackBuffer(arrBlack);
  m_pRenderer->setViewport(0.0f, 0.0f, float(m_pWindow->iClientWidth), float(m_pWindow->iClientHeight));
  if (m_pGuiSystemManager && m_pGuiSystemManager->isCreated()) m_pGuiSystemManager->render();
  // A failed present is logged and ends the loop through false, whereas present() throws for the
  // same failure.
  if (const int32_t iResult = pDevice->present(); iResult != rend::DeviceResult::Ok) {
    RW_LOG_ERROR("Render failed to present code: ", iResult);
    return false;
  }
  m_pRenderer->onPresented(int64_t(std::time(nullptr)));
  return true;
}

// Neither binds nor clears the back buffer, so the tool must have drawn its frame already. Without
// a device it does nothing.
void RigworkBootstrap::present() {
  rend::D3D11Device* pDevice = m_pRenderer != nullptr ? m_pRenderer->getDevice() : nullptr;
  if (pDevice == nullptr) return;
  if (const int32_t iResult = pDevice->present(); iResult != rend::DeviceResult::Ok) {
    const std::string sMessage = "Render failed to present code: " + std::to_string(iResult);
    RW_LOG_ERROR(sMessage);
    throw RigworkException(sMessage);
  }
  m_pRenderer->onPresented(int64_t(std::time(nullptr)));
}

// Each member is tested, reset or nulled, so a second call, such as the destructor's after an
// explicit one, finds nothing left to do.
void RigworkBootstrap::shutdown() {
  m_pDynamicDataManager.reset();
  if (m_pUgcManager) {
    // Saved while the directory manager and console still exist.
    m_pUgcManager->saveCache();
    m_pUgcManager.reset();
  }
  if (m_pPopUpManager) {
    m_pPopUpManager->clear();
    m_pPopUpManager.reset();
  }
  // Two stages: the GUI and render state first shut down while the resource manager and device are
  // alive, and their objects are freed afterwards.
  if (m_pGuiSystemManager) m_pGuiSystemManager->shutdown();
  if (m_pRenderStateManager) m_pRenderStateManager->shutdown();
  m_pResourceManager.reset();
  m_pRenderStateManager.reset();
  // The GUI and the render state gave their device objects back; the device goes before the window.
  m_pGuiSystemManager.reset();
  m_pTextureSource.reset();
  // Deleting null is harmless, so this also holds when init never reached the renderer.
  delete m_pRenderer;
  m_pRenderer = nullptr;
  if (m_pWindow && m_pWindow->pWindow) m_pWindow->pWindow->setInputManager(nullptr);
  if (m_pInputManager) m_pInputManager->setInputMethodSwitch(nullptr);
  m_pInputManager.reset();
  m_pWindow.reset();
  if (m_pDataLibrary) {
    // The load must end while the task manager still exists, hence before its reset below.
    m_pDataLibrary->finishLoad();
    m_pDataLibrary.reset();
  }
  // From here on the order mirrors the start of init in reverse: tasks, console, folders, platform
  // services and finally the crash reporter.
  m_pTaskManager.reset();
  m_pConsole.reset();
  m_pDirectoryManager.reset();
  if (m_pSteam) {
    m_pSteam->shutdown();
    m_pSteam.reset();
  }
  if (m_bCrashReporter) {
    BugSplatUtil::release();
    m_bCrashReporter = false;
  }
}
