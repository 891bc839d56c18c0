#pragma once
// The game program's main object: builds every engine service in a fixed order, chooses the first
// game state from the command line, runs the main loop (frame pacing, input, state switching,
// rendering and presenting) and is torn down by shutdownGame. One instance, reached through
// g_rigwork; main thread only.
#include "Boltvale/game/GameStartupParams.h"
#include "Boltvale/game/GameState.h"
#include "Boltvale/shell/FramePacer.h"
#include "core/input/InputTarget.h"
#include "renderer/RenderQualitySettings.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

class AudioManager;
class CharacterCustomizationManager;
class CommonGuiAdditions;
class CreateTextureCallback;
class CustomizationDescriptions;
class DebugManager;
class DirectoryManager;
class DisplayOptions;
class DynamicDataManager;
class FriendsOverlayGui;
class GameRenderDevice;
class GameSettings;
class GameWindow;
class GuiSystemManager;
class InputManager;
class KeyBindings;
class LoadingScreen;
class LoadState;
class PopUpManager;
class ProgressionManager;
class RenderStateManager;
class ResourceManager;
class SteamWorkshopManager;
class TaskManager;
class ToolTipGui;
class UgcManager;
struct CommandLineOptions;
namespace UTILS {
class Console;
}

// Without the developer console, a script's print lines would reach no sink (the log file leaves
// them out): the console's listener writes them to pOut, each with its line prefix.
void routeScriptPrints(UTILS::Console& console, std::FILE* pOut);

// Start-up error codes of this object's own steps.
namespace RigworkStartup {
enum : int { GeneralError = 1 };
}

class Rigwork : public InputTarget {
public:
  Rigwork();
  ~Rigwork() override;
  Rigwork(const Rigwork&) = delete;
  Rigwork& operator=(const Rigwork&) = delete;

  // Runs the whole game; 0 after a normal end, else the error code of the first failing step.
  int start(GameWindow* pWindow, GameRenderDevice* pDevice, const CommandLineOptions& options);

  // InputTarget: Alt+F4 and Escape on a pop-up here, everything else to the current state.
  bool onKeyPressed(const InputEvent& event) override;
  bool onKeyReleased(const InputEvent& event) override;
  bool onMousePressed(const InputEvent& event) override;
  bool onMouseReleased(const InputEvent& event) override;
  bool onMouseWheel(const InputEvent& event) override;
  bool onMouseMoved(const InputEvent& event) override;

  void onFocusChanged(bool bActive);
  // A join accepted through the friends overlay: only in the menu, and only when the connect
  // text's friend is the friend who sent the request.
  void onGameRichPresenceJoinRequested(const struct GameRichPresenceJoinRequested& request);
  // The window's client size; a size with a zero side (minimised) changes nothing.
  void setClientSize(uint32_t uWidth, uint32_t uHeight);
  uint32_t getClientWidth() const { return m_uClientWidth; }
  uint32_t getClientHeight() const { return m_uClientHeight; }
  bool isResizePending() const {
    return m_uClientWidth != m_uAppliedWidth || m_uClientHeight != m_uAppliedHeight;
  }
  void resizeContent(bool bForced);
  void applyLanguage();

  std::shared_ptr<GameState> getCurrentState() const;
  // The state of that type, current or not (the play state is checked while the load state runs it).
  std::shared_ptr<GameState> getState(GameStateType eType) const;
  GameStateType getCurrentStateType() const { return GameStateType(m_eCurrentState); }
  void changeState(GameStateType eType);
  void updateState(float fDt);
  void createGameStates();
  // Puts a state into the table (the states of createGameStates, or a test's own).
  void setGameState(GameStateType eType, std::shared_ptr<GameState> pState);
  LoadState* getLoadState() const;
  // The content manager whose news each frame hands out after the state's update (start makes
  // it; frames driven without start take the caller's).
  void setUgcManager(std::shared_ptr<UgcManager> pUgcManager) { m_pUgcManager = std::move(pUgcManager); }

  // What frames run with when they are driven without start (tools and tests): the window, the
  // device and the loading screen (not owned).
  void attachForFrames(GameWindow* pWindow, GameRenderDevice* pDevice, LoadingScreen* pLoadingScreen) {
    m_pWindow = pWindow;
    m_pDevice = pDevice;
    m_pLoadingScreen = pLoadingScreen;
    m_bLoadingScreenOwned = false;
  }
  // The services such frames also use: the task manager (started by the caller), the display
  // options and the dynamic data manager (not owned). Any may be null.
  void attachFrameServices(std::shared_ptr<TaskManager> pTaskManager,
                           std::shared_ptr<DisplayOptions> pDisplayOptions,
                           DynamicDataManager* pDynamicDataManager) {
    m_pTaskManager = std::move(pTaskManager);
    m_bTaskManagerStarted = m_pTaskManager != nullptr;
    m_pDisplayOptions = std::move(pDisplayOptions);
    m_pDynamicDataManager = pDynamicDataManager;
    m_bDynamicDataManagerOwned = false;
  }

  // The first state from the command line, handed to the load state (start-up step 10).
  void chooseFirstState(const CommandLineOptions& options);

  // One pass of the main loop: runs a frame when one is due; false when the loop must end.
  bool runFramePass();
  // The interval of the next frame: the cap's, or at most the display's refresh on a menu screen.
  double getFrameInterval();
  void runFrameLoop();
  // Runs one frame with the given frame time; false when the loop must end.
  bool runFrame(double dElapsed);
  void present(float fFrameTime);
  // One frame while a modal question waits in the middle of the state's work: window messages,
  // input to the GUI and the pop-ups alone (the state takes none), the pop-ups and the GUI drawn
  // and presented. False once the game is to end.
  bool runModalFrame();

  bool isRunning() const { return m_bRunning; }
  // True once start-up is over and the frame loop has begun (an error after it ends a running game).
  bool hasStartedLoop() const { return m_bLoopStarted; }
  // After an error ended the frame loop: waits for the frame's tasks, then stops the current state
  // as a quit would (a game in play is saved). A second error on the way is logged and ends it.
  void stopAfterError();
  void setRunning(bool bRunning) { m_bRunning = bRunning; }
  FramePacer& getFramePacer() { return m_framePacer; }
  const IdleDrawPace& getIdleDrawPace() const { return m_idleDrawPace; }
  // Frames run that were not drawn (a resting menu screen).
  uint64_t getUndrawnFrames() const { return m_uUndrawnFrames; }
  GameStartupParams& getStartupParams() { return m_gameStartupParams; }
  LoadingScreen* getLoadingScreen() const { return m_pLoadingScreen; }
  const RenderQualitySettings& getRenderQualitySettings() const { return m_renderQualitySettings; }
  GameRenderDevice* getRenderDevice() const { return m_pDevice; }
  GameWindow* getWindow() const { return m_pWindow; }

  // Called with every finished frame just before it is presented (tests and benchmarks read the
  // frame back here).
  std::function<void(Rigwork&)> m_onFramePresented;
  // Called once the frame's game task has finished, before the tick takes what it left: what is
  // set here reaches that tick without racing the logic task, which runs while the frame is
  // presented.
  std::function<void(Rigwork&)> m_onFrameEnded;

private:
  friend void shutdownGame();

  int initLogger();
  int initSystems(const CommandLineOptions& options);
  void initGui();
  void pumpAndHandleInput();
  void updateLoadingScreenHandOff(GameState& state);
  // Whether this frame draws: always but on a resting menu screen (see IdleDrawPace).
  bool shouldDrawFrame(GameState* pState);

  std::unique_ptr<CreateTextureCallback> m_pCreateTextureCallback; // outlives the GUI system
  std::shared_ptr<GuiSystemManager> m_pGuiSystemManager;
  std::shared_ptr<CommonGuiAdditions> m_pCommonGuiAdditions;
  std::shared_ptr<ToolTipGui> m_pToolTipGui;
  std::shared_ptr<CustomizationDescriptions> m_pCustomizationDescriptions;
  // The garment titles of the language; a file with a member that is no garment uuid is logged
  // and read no further.
  void loadCustomizationTitles(const std::string& sLanguage);
  std::shared_ptr<DirectoryManager> m_pDirectoryManager;
  std::shared_ptr<UTILS::Console> m_pConsole;
  uint32_t m_uClientWidth = 1280;
  uint32_t m_uClientHeight = 720;
  uint32_t m_uAppliedWidth = 1280;
  uint32_t m_uAppliedHeight = 720;
  GameStartupParams m_gameStartupParams;
  std::array<std::shared_ptr<GameState>, kGameStateCount> m_vecStates;
  bool m_bRunning = false;
  // Input is taken inside runModalFrame: it reaches the GUI, not the state.
  bool m_bModalInput = false;
  bool m_bLoopStarted = false;
  uint32_t m_eCurrentState = 0;
  std::shared_ptr<TaskManager> m_pTaskManager;
  std::shared_ptr<GameSettings> m_pGameSettings;
  std::shared_ptr<DisplayOptions> m_pDisplayOptions;
  std::shared_ptr<DebugManager> m_pDebugManager;
  std::shared_ptr<SteamWorkshopManager> m_pSteamWorkshopManager;
  std::shared_ptr<UgcManager> m_pUgcManager;
  std::shared_ptr<PopUpManager> m_pPopUpManager;
  // The platform's friends overlay, drawn over every state.
  std::unique_ptr<FriendsOverlayGui> m_pFriendsOverlay;
  LoadingScreen* m_pLoadingScreen = nullptr;
  bool m_bLoadingScreenOwned = true;
  std::shared_ptr<ProgressionManager> m_pProgressionManager;
  CharacterCustomizationManager* m_pCharacterCustomizationManager = nullptr;
  std::shared_ptr<InputManager> m_pInputManager;
  std::shared_ptr<KeyBindings> m_pKeyBindings;
  DynamicDataManager* m_pDynamicDataManager = nullptr;
  bool m_bDynamicDataManagerOwned = true;
  RenderQualitySettings m_renderQualitySettings;
  RenderStateManager* m_pRenderStateManager = nullptr;
  ResourceManager* m_pResourceManager = nullptr;
  std::shared_ptr<AudioManager> m_pAudioManager;
  GameWindow* m_pWindow = nullptr;
  GameRenderDevice* m_pDevice = nullptr;

  FramePacer m_framePacer;
  IdleDrawPace m_idleDrawPace;
  bool m_bOnMenuScreen = false;
  uint64_t m_uUndrawnFrames = 0;
  double m_dFrameInterval = 0.0; // the cap's interval, read after each frame (0: not read yet)
  int32_t m_iRefreshRate = -1;   // the desktop's, once read (0: unknown)
  std::string m_sPreviousLanguage;
  std::string m_sCurrentLanguage;
  bool m_bTaskManagerStarted = false;
  uint32_t m_uPresentedFrames = 0;
  double m_dPreviousPresentTime = 0.0;
  double m_dPresentTime = 0.0;
};

extern Rigwork* g_rigwork;
extern float g_rigworkLoadingFade;

// The shutdown sequence after Rigwork::start returned, whatever it returned; tolerates members
// that were never created.
void shutdownGame();
