#pragma once
// Start and stop of a tool program's engine services. A tool fills BootstrapSettings, calls init
// with a flags word that picks the optional modules, runs its application object while they exist
// and ends with shutdown. The services are the engine's singletons, reached through their globals;
// the bootstrap owns them. Main thread only; one init and one shutdown per object.
#include "bootstrap/ToolWindow.h"

#include <cstdint>
#include <memory>
#include <string>

class CreateTextureCallback;
class DataLibrary;
class DirectoryManager;
class DynamicDataManager;
class GuiAdditionsInterface;
class GuiSystemManager;
class InputManager;
class PopUpManager;
class RenderStateManager;
class ResourceManager;
class SteamApi;
class TaskManager;
class UgcManager;
namespace UTILS {
class Console;
}
namespace rend {
class Renderer;
}

namespace BootstrapFlags {
enum : uint32_t {
  Window = 0x02,      // window, input, renderer, render state, resources, decal sets
  Gui = 0x04,         // GUI system and pop-ups (only with Window)
  Steam = 0x08,       // platform services with a logged-on user
  DynamicData = 0x10, // data templates
  DataLibrary = 0x20, // the editors' data library
  UserContent = 0x40, // the user-content manager
  CrashReporter = 0x80,
};
}

struct BootstrapSettings {
  std::string programName; // base name of the log files
  std::string windowTitle;
  std::string windowClass;
  int32_t width = 1280;
  int32_t height = 720;
  bool acceptDroppedFiles = false;
  bool startMaximised = false;
  bool hiddenWindow = false; // rendered into but never shown (batch runs without a desktop)
  bool guiFitsWindow = true;
  // The resource manager's deferral of streamable textures until they are first drawn.
  bool resourceManagerFlag = true;
  // The resource manager's fast streaming (32 texture loads a frame).
  bool fastTextureStreaming = true;
  bool checkCacheSourceHash = false;
  bool checkGameVersion = false;
  int32_t materialMode = 0; // bits 0-2: the highest set picks registration mode 1-3
  // GL loader contexts wanted before the start-up shaders compile, beyond the device's own few
  // (0: the device's count); for a batch tool that draws nothing while they compile.
  int32_t loaderContexts = 0;
  std::shared_ptr<GuiAdditionsInterface> guiAdditions; // empty: the common additions
  std::string crashDatabase;
  std::string crashApplication;
};

// The texts of the version refusal (shown in a message box titled "Version Error").
inline constexpr const char* kToolNewerText =
    "Application is of an later version then Boltvale.\nPlease update Boltvale.";
inline constexpr const char* kToolOlderText =
    "Application is of an older version then Boltvale.\nPlease update this application.";

// The registration mode of a material mode word: the highest of bits 0, 1 and 2 that is set gives 1,
// 2 or 3; none gives 0.
uint32_t materialRegistrationMode(int32_t iMaterialMode);

class RigworkBootstrap {
public:
  RigworkBootstrap();
  ~RigworkBootstrap();
  RigworkBootstrap(const RigworkBootstrap&) = delete;
  RigworkBootstrap& operator=(const RigworkBootstrap&) = delete;

  // True when every step succeeded. On false what was made stays until shutdown or destruction.
  bool init(uint32_t uFlags, const BootstrapSettings& settings);
  // Frees what init made, in the fixed order; safe after a failed init and a second time.
  void shutdown();

  uint32_t getFlags() const { return m_uFlags; }
  ToolWindowRecord* getWindow() const { return m_pWindow.get(); }
  rend::Renderer* getRenderer() const { return m_pRenderer; }
  GuiSystemManager* getGuiSystemManager() const { return m_pGuiSystemManager.get(); }
  DataLibrary* getDataLibrary() const { return m_pDataLibrary.get(); }
  UgcManager* getUgcManager() const { return m_pUgcManager.get(); }
  const std::shared_ptr<GuiAdditionsInterface>& getGuiAdditions() const { return m_pGuiAdditions; }

  // One frame of the window: its events, then the back buffer presented; false once it was closed.
  bool pumpWindow();
  // Presents the back buffer of a tool's own frame and tells the renderer. A failed present is
  // logged and thrown as a RigworkException: the frame loop cannot go on without its window.
  void present();

private:
  bool initWindow(const BootstrapSettings& settings);
  bool initGui(const BootstrapSettings& settings);
  bool checkVersion();

  uint32_t m_uFlags = 0;
  bool m_bCrashReporter = false;
  std::unique_ptr<SteamApi> m_pSteam;
  std::unique_ptr<DirectoryManager> m_pDirectoryManager;
  std::unique_ptr<UTILS::Console> m_pConsole;
  std::unique_ptr<TaskManager> m_pTaskManager;
  std::unique_ptr<ToolWindowRecord> m_pWindow;
  rend::Renderer* m_pRenderer = nullptr;
  std::unique_ptr<RenderStateManager> m_pRenderStateManager;
  std::unique_ptr<ResourceManager> m_pResourceManager;
  std::unique_ptr<InputManager> m_pInputManager;
  std::unique_ptr<CreateTextureCallback> m_pTextureSource;
  std::shared_ptr<GuiAdditionsInterface> m_pGuiAdditions;
  std::shared_ptr<GuiSystemManager> m_pGuiSystemManager;
  std::unique_ptr<PopUpManager> m_pPopUpManager;
  std::unique_ptr<DynamicDataManager> m_pDynamicDataManager;
  std::unique_ptr<DataLibrary> m_pDataLibrary;
  std::unique_ptr<UgcManager> m_pUgcManager;
};
