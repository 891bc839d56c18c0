#include "Boltvale/program/GameProgram.h"

#include "Boltvale/game/GameWindow.h"
#include "Boltvale/shell/CommandLineOptions.h"
#include "Boltvale/shell/Rigwork.h"
#include "Boltvale/shell/SteamJoin.h"
#include "core/BugSplatUtil.h"
#include "core/Console.h"
#include "core/Log.h"
#include "core/RigworkException.h"
#include "core/input/InputManager.h"
#include "core/io/DirectoryManager.h"
#include "core/io/StartupDirectories.h"
#include "core/task/ThreadContext.h"
#include "gui/GuiSystemManager.h"
#include "gui/render/GuiRenderManager.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/steam/SteamApi.h"
#include "platform/steam/SteamFriends.h"
#include "platform/window/Window.h"
#include "renderer/Renderer.h"
#include "renderer/dx11/d3d11_device.h"

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstring>
#include <ctime>
#include <functional>
#include <iostream>
#include <thread>

std::atomic<uint64_t> MAIN_THREAD_ID{0};

namespace {

// The game window as the main object sees it: size and focus changes go to the main object.
class ProgramWindow final : public GameWindow, public platform::WindowListener, public GuiCursorBackend {
public:
  explicit ProgramWindow(platform::Window& window) : m_window(window) { m_window.setListener(this); }
  ~ProgramWindow() override { m_window.setListener(nullptr); }

  std::function<void(uint32_t, uint32_t)> onResized;
  std::function<void()> onLeaveFullscreen;

  bool pumpMessages() override {
    m_window.setInputManager(g_rigworkInputManager);
    if (g_rigworkInputManager != nullptr) g_rigworkInputManager->setInputMethodSwitch(&m_window);
    if (m_bQuitPosted) return false;
    return m_window.pumpMessages() && !m_bQuitPosted;
  }
  bool hadMessages() const override { return m_window.getPumpedCount() != 0; }
  bool hasKeyboardFocus() const override { return m_window.hasFocus(); }
  void confineCursor(bool bConfine) override {
    m_bConfined = bConfine;
    updateRelativeMouse();
    if (bConfine == m_window.isCursorClipped()) return;
    if (!bConfine) {
      m_window.setCursorClip(nullptr);
      return;
    }
    uint32_t uWidth = 0, uHeight = 0;
    m_window.getClientSize(uWidth, uHeight);
    const platform::CursorRect rect{0, 0, int32_t(uWidth), int32_t(uHeight)};
    m_window.setCursorClip(&rect);
  }
  // Both the game window's and the GUI's cursor backend's.
  void setCursorVisible(bool bVisible) override {
    m_bCursorShown = bVisible;
    updateRelativeMouse();
    m_window.setCursorVisible(bVisible);
  }
  bool isMouseRelative() const override { return m_window.isRelativeMouse(); }
  void warpCursor(int32_t iX, int32_t iY) override { m_window.warpCursor(iX, iY); }
  void showMessageBox(const std::string& sText, const std::string& sCaption) override {
    platform::showMessageBox(sCaption, sText, platform::MessageBoxKind::Error, &m_window);
  }
  void restoreDesktopDisplayMode() override {
    // The swap chain leaves full screen before the window gives the desktop its mode back.
    if (onLeaveFullscreen) onLeaveFullscreen();
    if (m_window.isFullscreen()) m_window.setFullscreen(false);
  }
  void postQuit() override { m_bQuitPosted = true; }

  // Play with no pointer shown turns the view: the mouse then reports relative counts that never
  // stop at the window's edge. Menus and windows get their pointer back.
  void updateRelativeMouse() { m_window.setRelativeMouse(m_bConfined && !m_bCursorShown); }

  std::vector<GameDisplayMode> getDisplayModes() const override {
    std::vector<GameDisplayMode> vecOut;
    for (const platform::DisplayMode& mode : m_window.getDisplayModes())
      vecOut.push_back({mode.iWidth, mode.iHeight, mode.iRefreshRate, mode.iBitsPerPixel, 0});
    return vecOut;
  }
  GameDisplayMode getDesktopMode() const override {
    const platform::DisplayMode mode = m_window.getDesktopMode();
    return {mode.iWidth, mode.iHeight, mode.iRefreshRate, mode.iBitsPerPixel, 0};
  }
  bool applyWindowStyle(GameWindowStyle eStyle, int32_t iX, int32_t iY, uint32_t uWidth,
                        uint32_t uHeight) override {
    bool bResult = true;
    if (eStyle == GameWindowStyle::Fullscreen) {
      const platform::DisplayMode mode{int32_t(uWidth), int32_t(uHeight), 0, 32};
      m_window.setBordered(false);
      m_window.setClientSize(uWidth, uHeight);
      m_window.setPosition(0, 0);
      bResult = m_window.setFullscreen(true, &mode);
    } else {
      if (m_window.isFullscreen()) m_window.setFullscreen(false);
      m_window.setBordered(eStyle == GameWindowStyle::Windowed);
      m_window.setClientSize(uWidth, uHeight);
      m_window.setPosition(iX, iY);
    }
    m_window.show();
    return bResult;
  }
  void getFrameSize(int32_t& iHorizontal, int32_t& iVertical) const override {
    m_window.getFrameSize(iHorizontal, iVertical);
  }
  void getClientSize(uint32_t& uWidth, uint32_t& uHeight) const override {
    m_window.getClientSize(uWidth, uHeight);
  }
  GuiCursorBackend* getCursorBackend() override { return this; }
  // GuiCursorBackend: the cursor images are PNG files; a hot spot below 0 is the image's middle.
  void* loadCursor(const std::string& sPath, int32_t iHotX, int32_t iHotY) override {
    std::vector<uint8_t> vecPixels;
    int32_t iWidth = 0, iHeight = 0;
    if (!decodeGuiImage(DirectoryManager::resolvePath(sPath), vecPixels, iWidth, iHeight)) return nullptr;
    return m_window.createCursor(vecPixels.data(), iWidth, iHeight, iHotX < 0 ? iWidth / 2 : iHotX,
                                 iHotY < 0 ? iHeight / 2 : iHotY);
  }
  void setCursor(void* pCursor) override { m_window.setCursor(pCursor); }
  void destroyCursor(void* pCursor) override { m_window.destroyCursor(pCursor); }
  void minimize() override { m_window.minimize(); }
  void restore() override { m_window.restore(); }
  void bringToFront() override { m_window.raise(); }

  // WindowListener
  void onWindowResized(uint32_t uWidth, uint32_t uHeight) override {
    if (onResized) onResized(uWidth, uHeight);
    if (g_rigwork != nullptr) g_rigwork->setClientSize(uWidth, uHeight);
  }
  void onWindowFocusChanged(bool bActive) override {
    if (g_rigwork != nullptr) g_rigwork->onFocusChanged(bActive);
  }

private:
  platform::Window& m_window;
  bool m_bQuitPosted = false;
  bool m_bConfined = false;
  bool m_bCursorShown = true;
};

// The renderer and its device as the main object draws through them. The renderer is created at
// the main object's device step and lives until after shutdownGame, so that the GUI and the render
// state manager release their device objects first.
class ProgramRenderDevice final : public GameRenderDevice {
public:
  explicit ProgramRenderDevice(platform::Window& window) : m_window(window) {}
  ~ProgramRenderDevice() override { release(); }
  ProgramRenderDevice(const ProgramRenderDevice&) = delete;
  ProgramRenderDevice& operator=(const ProgramRenderDevice&) = delete;

  int create(uint32_t uWidth, uint32_t uHeight) override {
    if (m_pRenderer == nullptr) m_pRenderer = rend::createRenderer();
    // The allocation failure is logged by the allocator.
    if (m_pRenderer == nullptr) return rend::RendererResult::OutOfMemory;
    return m_pRenderer->init(m_window, toSigned16(uWidth), toSigned16(uHeight));
  }

  void clearBackBuffer(float fRed, float fGreen, float fBlue, float fAlpha) override {
    const float arrColour[4] = {fRed, fGreen, fBlue, fAlpha};
    if (rend::D3D11Device* pDevice = device()) pDevice->clearBackBuffer(arrColour);
  }

  void bindBackBuffer() override {
    if (rend::D3D11Device* pDevice = device()) pDevice->bindBackBuffer();
  }

  // A lost device throws RigworkException out of here; the entry catches it.
  int present() override {
    rend::D3D11Device* pDevice = device();
    if (pDevice == nullptr) return rend::DeviceResult::PresentFailed;
    const int32_t iResult = pDevice->present();
    if (iResult == rend::DeviceResult::Ok) m_pRenderer->onPresented(int64_t(std::time(nullptr)));
    return iResult;
  }

  void resize(uint32_t uWidth, uint32_t uHeight) override {
    rend::D3D11Device* pDevice = device();
    if (pDevice == nullptr || uWidth == 0 || uHeight == 0) return;
    // A failure is logged by the device, which keeps the old back buffer.
    pDevice->resizeBuffers(uWidth, uHeight);
  }

  void leaveFullscreen() {
    if (m_pRenderer != nullptr) m_pRenderer->setFullscreen(false);
  }

  uint32_t getBackBufferWidth() const override { return device() ? device()->getBackBufferWidth() : 0; }
  uint32_t getBackBufferHeight() const override { return device() ? device()->getBackBufferHeight() : 0; }

  void setViewport(float fX, float fY, float fWidth, float fHeight) override {
    if (m_pRenderer != nullptr) m_pRenderer->setViewport(fX, fY, fWidth, fHeight);
  }

  gpu::Device* getGpuDevice() override { return device() ? device()->getGpuDevice() : nullptr; }
  rend::Renderer* getRenderer() override { return m_pRenderer; }

  bool readBackBuffer(std::vector<uint8_t>& vecPixels) override {
    rend::D3D11Device* pDevice = device();
    if (pDevice == nullptr || pDevice->getGpuDevice() == nullptr) return false;
    const gpu::Texture2DPtr& pBackBuffer = pDevice->getBackBuffer();
    if (!pBackBuffer) return false;
    gpu::Device& gpuDevice = *pDevice->getGpuDevice();
    gpu::Texture2DDesc desc = pBackBuffer->getDesc();
    desc.eUsage = gpu::Usage::Staging;
    desc.uBindFlags = 0;
    desc.uCpuAccessFlags = gpu::CpuAccess::Read;
    desc.uMipLevels = 1;
    gpu::Texture2DPtr pStaging;
    if (gpuDevice.createTexture2D(desc, nullptr, pStaging) != gpu::Result::Ok) return false;
    gpu::Context& context = gpuDevice.getImmediateContext();
    context.copyResource(pStaging.get(), pBackBuffer.get());
    gpu::MappedSubresource mapped;
    if (context.map(pStaging.get(), 0, gpu::MapType::Read, &mapped) != gpu::Result::Ok) return false;
    vecPixels.resize(size_t(desc.uWidth) * desc.uHeight * 4);
    // Rendered rows are bottom first: turn them over.
    for (uint32_t uRow = 0; uRow < desc.uHeight; ++uRow)
      std::memcpy(&vecPixels[size_t(uRow) * desc.uWidth * 4],
                  static_cast<const uint8_t*>(mapped.pData) +
                      size_t(desc.uHeight - 1 - uRow) * mapped.uRowPitch,
                  size_t(desc.uWidth) * 4);
    context.unmap(pStaging.get(), 0);
    return true;
  }

  // Deletes the renderer and with it the device; before the window goes.
  void release() {
    delete m_pRenderer;
    m_pRenderer = nullptr;
  }

private:
  static int16_t toSigned16(uint32_t uValue) { return int16_t(std::min<uint32_t>(uValue, 32767u)); }
  rend::D3D11Device* device() const { return m_pRenderer != nullptr ? m_pRenderer->getDevice() : nullptr; }

  platform::Window& m_window;
  rend::Renderer* m_pRenderer = nullptr;
};

uint64_t hashThreadId() {
  // FNV-1a over the bytes of the thread's id hash.
  const size_t uId = std::hash<std::thread::id>()(std::this_thread::get_id());
  uint64_t uHash = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < sizeof(uId); ++i) {
    uHash ^= (uId >> (8 * i)) & 0xFF;
    uHash *= 0x100000001b3ull;
  }
  return uHash;
}

void showStartupError(int iCode, platform::Window* pWindow) {
  const StartupErrorText text = getStartupErrorText(iCode);
  if (text.szText == nullptr) return;
  // The log keeps the reason even where no message box can be shown.
  RW_LOG_ERROR("Start-up failed with code ", iCode, ": ", text.szText);
  platform::showMessageBox(text.szTitle, text.szText, platform::MessageBoxKind::Error, pWindow);
}

} // namespace

StartupErrorText getStartupErrorText(int iCode) {
  switch (iCode) {
  case 1:
    return {"Unknown error!\n", "Fatal Error"};
  case 2:
    return {"Unknown filesystem error!\n", "Fatal Error"};
  case 3:
    return {"Failed to create directory: Permission denied.\nTo avoid headaches, simply buy the game!\n",
            "Fatal Error"};
  case 4:
    return {"Could not locate APPDATA directory.\n", "Fatal Error"};
  case 5:
  case 17:
    return {"Unable to initialize DirectX.\nPlease make sure your graphics drivers are up to date.\n",
            "Check graphics drivers"};
  case 6:
    return {"Unable to find a suitable graphics adapter.\n", "DirectX error"};
  case 7:
    return {"Missing DirectX SDK component.\n", "DirectX error"};
  case 8:
    return {"Failed to create graphics device.\n", "DirectX error"};
  case 9:
    return {"Failed to create graphics device.\nOur of memory!\n", "DirectX error"};
  case 10:
    return {"Failed to create graphics device.\nDirectX feature level unsupported!\nDirectX feature level "
            "10.1 or higher is required.\n",
            "DirectX error"};
  case 11:
    return {"Your hardware supports up to Direc3D feature level 9.1\nBoltvale requires feature level 10.1 or "
            "higher in order to run.\n",
            "Direct3D feature level error"};
  case 12:
    return {"Your hardware supports up to Direc3D feature level 9.2\nBoltvale requires feature level 10.1 or "
            "higher in order to run.\n",
            "Direct3D feature level error"};
  case 13:
    return {"Your hardware supports up to Direc3D feature level 9.3\nBoltvale requires feature level 10.1 or "
            "higher in order to run.\n",
            "Direct3D feature level error"};
  case 14:
    return {"Your hardware supports up to Direc3D feature level 10.0\nBoltvale requires feature level 10.1 "
            "or higher in order to run.\n",
            "Direct3D feature level error"};
  case 15:
    return {"Failed to get the backbuffer from the graphics device.\n", "DirectX error"};
  case 16:
    return {"Failed to create a rendertarget for the backbuffer.\n", "DirectX error"};
  case 19:
    return {"Failed to find game data directory.\n", "Fatal error"};
  case 20:
    return {"Failed to setup concurrency.\nUnsupported operative system.\n", "Fatal error"};
  case 21:
    return {"Could not find a supported resolution on the display device\n", "Fatal error"};
  default:
    return {nullptr, nullptr};
  }
}

int runGameProgram(int iArgc, const char* const* ppArgv, const GameProgramHooks& hooks) {
  MAIN_THREAD_ID.store(hashThreadId());
  tls_threadContext = ThreadContext::Synchronized;
  std::setlocale(LC_CTYPE, "");
  BugSplatUtil::init("bv_game_0_6", "Boltvale");

  CommandLineOptions options;
  options.parse(CommandLineOptions::joinArguments(iArgc, ppArgv), std::cout);
  StartupLocations locations = StartupLocations::fromEnvironment();
  locations.applyCommandLine(std::vector<std::string>(ppArgv + (iArgc > 0 ? 1 : 0), ppArgv + iArgc));
  setStartupLocations(locations);

  SteamApi steam;
  steam.setWarningMessageHook(&logSteamWarning);
  if (!steam.init(locations.sUserDir, nullptr)) {
    platform::showMessageBox("Fatal Error",
                             "Steam must be running to play this game (SteamAPI_Init() failed).\n");
    BugSplatUtil::release();
    return 1;
  }
  if (!steam.isLoggedOn()) {
    platform::showMessageBox(
        "Fatal Error",
        "Steam user must be logged in to play this game (SteamUser()->BLoggedOn() returned false).\n");
    BugSplatUtil::release();
    return 1;
  }
  setRichPresenceLookup([](uint64_t uFriendId, const std::string& sKey) {
    SteamFriends* pFriends = g_rigworkSteamApi != nullptr ? g_rigworkSteamApi->getFriends() : nullptr;
    return pFriends != nullptr ? pFriends->getFriendRichPresence(uFriendId, sKey) : std::string();
  });

  platform::WindowDesc desc;
  desc.sTitle = "Boltvale";
  desc.iClientWidth = 1280;
  desc.iClientHeight = 720;
  std::string sError;
  std::unique_ptr<platform::Window> pWindow = platform::Window::create(desc, &sError);
  if (!pWindow) {
    platform::showMessageBox("Fatal Error", "Failed to create the game window: " + sError);
    BugSplatUtil::release();
    return 1;
  }
  pWindow->show();

  int iResult = 0;
  bool bErrorShown = false;
  {
    // Both wrappers end inside this block, before the window: the window wrapper takes itself off
    // the window as it goes, and the device must be gone before the window is.
    ProgramWindow window(*pWindow);
    ProgramRenderDevice device(*pWindow);
    window.onResized = [&device](uint32_t uWidth, uint32_t uHeight) { device.resize(uWidth, uHeight); };
    window.onLeaveFullscreen = [&device] { device.leaveFullscreen(); };

    auto pGame = std::make_unique<Rigwork>();
    g_rigwork = pGame.get();
    pGame->m_onFramePresented = hooks.onFrame;
    pGame->m_onFrameEnded = hooks.onFrameEnded;
    try {
      iResult = pGame->start(&window, &device, options);
    } catch (const RigworkException& e) {
      // A failed present or a lost device ends the loop with its exception; the game then stops
      // its state (a game in play is saved) and shuts down normally from the main thread's
      // synchronized context. Thrown before the loop began (a shader or material list that failed
      // at start-up), it is a failed start-up.
      tls_threadContext = ThreadContext::Synchronized;
      if (pGame->hasStartedLoop()) {
        RW_LOG_ERROR("The game ended after an error: ", e.what());
        pGame->stopAfterError();
        iResult = 0;
      } else {
        // Whoever threw has shown its own message.
        RW_LOG_ERROR("The game could not start: ", e.what());
        iResult = RigworkStartup::GeneralError;
        bErrorShown = true;
      }
    } catch (const std::exception& e) {
      // Any other error (a library's, a bad value where the code did not expect one) ends the
      // game the same way: logged, and the game in play saved before the process goes.
      tls_threadContext = ThreadContext::Synchronized;
      RW_LOG_ERROR(pGame->hasStartedLoop() ? "The game ended after an error: " : "The game could not start: ",
                   e.what());
      if (pGame->hasStartedLoop())
        pGame->stopAfterError();
      else
        iResult = RigworkStartup::GeneralError;
    }
    if (iResult != 0 && !bErrorShown) showStartupError(iResult, pWindow.get());
    shutdownGame();
    pGame.reset();
    g_rigwork = nullptr;
    device.release();
  }
  pWindow.reset();
  setRichPresenceLookup({});
  steam.shutdown();
  BugSplatUtil::release();
  // A start-up that failed (also by an exception) ends the process with its code, after its
  // message; a game that ran ends with 0, also after an error that ended the loop.
  return iResult;
}
