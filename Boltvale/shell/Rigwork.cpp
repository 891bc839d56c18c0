/*
 * Builds the game's services in dependency order, picks the first state from the command line,
 * switches between states and takes everything down again. start sets up logging, folders and
 * tasks, initSystems adds the rest, and a nonzero code from a step ends start-up at once. States
 * sit in a table indexed by GameStateType and share one GameStartupParams, through which a chosen
 * game reaches the state that runs it. Requests from states other than the load state are routed
 * through the load state, which is handed the real target first. shutdownGame must follow start
 * even after a failure, since it releases raw pointers and stops the task threads.
 */
#include "Boltvale/shell/Rigwork.h"
#include "Boltvale/game/GameHooks.h"

#include "Boltvale/game/GameWindow.h"
#include "Boltvale/hud/CharacterDebugText.h"
#include "Boltvale/hud/FriendsOverlayGui.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/menus/MenuState.h"
#include "Boltvale/options/DisplayOptions.h"
#include "Boltvale/options/KeyBindings.h"
#include "Boltvale/shell/CommandLineOptions.h"
#include "Boltvale/shell/DebugManager.h"
#include "Boltvale/shell/EditorStates.h"
#include "Boltvale/shell/LayerHookTable.h"
#include "Boltvale/shell/LayerRegistrations.h"
#include "Boltvale/shell/LoadState.h"
#include "Boltvale/shell/PlayState.h"
#include "Boltvale/shell/SteamJoin.h"
#include "Boltvale/shell/TemporaryDirectory.h"
#include "MyGuiCommon/CommonGuiAdditions.h"
#include "Resources/ResourceManager.h"
#include "character/CharacterCustomizationManager.h"
#include "character/CustomizationDescriptions.h"
#include "core/Assert.h"
#include "core/BugSplatUtil.h"
#include "core/Console.h"
#include "core/GameSettings.h"
#include "core/Log.h"
#include "core/Uuid.h"
#include "core/dd/DynamicDataManager.h"
#include "core/input/InputManager.h"
#include "core/io/DirectoryManager.h"
#include "core/io/FileUtil.h"
#include "core/io/GenericCache.h"
#include "core/io/PathGlobals.h"
#include "core/io/StartupDirectories.h"
#include "core/task/TaskManager.h"
#include "effect/AudioManager.h"
#include "gui/GuiSystemManager.h"
#include "gui/PopUpManager.h"
#include "gui/ToolTipGui.h"
#include "platform/steam/SteamApi.h"
#include "renderer/CreateTextureCallback.h"
#include "renderer/DebugDrawer.h"
#include "renderer/DecalManager.h"
#include "renderer/GuiStartup.h"
#include "renderer/RenderStateManager.h"
#include "savedb/DatabaseManager.h"
#include "script/LuaVM.h"
#include "ugc/ProgressionManager.h"
#include "ugc/SteamWorkshopManager.h"
#include "ugc/UgcManager.h"

#include <LinearMath/btQuickprof.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

// Null while no main object exists, so the hooks below and shutdownGame test it before use.
Rigwork* g_rigwork = nullptr;
float g_rigworkLoadingFade = 1.0f;

namespace {

// The main object's services that the game's lower folders reach through their hooks.
const bool s_bGameHooksFilled = [] {
  // This runs during static initialisation, before any main object exists. The lambdas therefore
  // read g_rigwork when they are called, not when they are stored.
  GameHooks& hooks = getGameHooks();
  hooks.fnCurrentState = []() -> std::shared_ptr<GameState> {
    return g_rigwork != nullptr ? g_rigwork->getCurrentState() : nullptr;
  };
  hooks.fnWarpCursor = [](int32_t iX, int32_t iY) {
    if (g_rigwork != nullptr && g_rigwork->getWindow() != nullptr) g_rigwork->getWindow()->warpCursor(iX, iY);
  };
  hooks.fnLoadingScreenShown = [] {
    // A missing main object or a missing screen counts as "not shown", so callers need no check of
    // their own.
    const LoadingScreen* pScreen = g_rigwork != nullptr ? g_rigwork->getLoadingScreen() : nullptr;
    return pScreen != nullptr && pScreen->isShown();
  };
  return true;
}();

// The bounds of what one script callback and one script machine may take, from the settings.
void applyScriptLimits(const GameSettings& settings) {
  // Starting from the current defaults means that a missing or negative setting leaves its limit
  // as it was. Zero is accepted and stands for no bound.
  LuaVM::Limits limits = LuaVM::getDefaultLimits();
  int32_t iMilliseconds = 0, iMebibytes = 0;
  if (settings.getInt("ScriptCallbackTimeLimit", iMilliseconds) && iMilliseconds >= 0)
    limits.uCallMilliseconds = uint32_t(iMilliseconds);
  // The value is widened to 64 bits before the shift: 256 MiB becomes 268435456 bytes, and 4096
  // MiB, which would not fit in 32 bits, still comes out right.
  if (settings.getInt("ScriptMemoryLimit", iMebibytes) && iMebibytes >= 0)
    limits.uMemoryBytes = uint64_t(iMebibytes) << 20;
  LuaVM::setDefaultLimits(limits);
  RW_LOG(UTILS::LogFlag::Lua, "Script callbacks may run ", limits.uCallMilliseconds, " ms and hold ",
         limits.uMemoryBytes >> 20, " MiB (0: unbounded)");
}

// Both modes are loaded with kind 0 in chooseFirstState, and the mode ranges in updateState give
// them 0 as well. Keep the two places in step.
constexpr uint32_t kModeSurvival = 14;
constexpr uint32_t kModeCustom = 15;

// rand() gives 31 bits on this platform: shifting it by 15 overflows a signed int, so the seed is
// built in unsigned arithmetic (the same value where the shift fits).
uint32_t makeRandomSeed() {
  // The two draws are separate statements because the order of two calls inside one expression is
  // not fixed. Draws of 3 and 5 give 3 * 32768 + 5 = 98309; larger results wrap modulo 2^32.
  // std::srand in initSystems must have run, or every run would get the same seeds.
  const uint32_t uHigh = uint32_t(std::rand());
  const uint32_t uLow = uint32_t(std::rand());
  return (uHigh << 15) + uLow;
}

// The physics library's profiler is not used: its zones cost time in every step.
void enterNoProfileZone(const char* /*szName*/) {}
void leaveNoProfileZone() {}

} // namespace

Rigwork::Rigwork() = default;

Rigwork::~Rigwork() {
  // Whatever shutdownGame left is released in reverse declaration order by the members.
  delete m_pCharacterCustomizationManager;
  m_pCharacterCustomizationManager = nullptr;
  // shutdownGame nulls the pointers it deletes, so these deletes do nothing after it. A screen
  // lent through attachForFrames belongs to the caller and is left alone.
  if (m_bLoadingScreenOwned) delete m_pLoadingScreen;
  m_pLoadingScreen = nullptr;
}

void routeScriptPrints(UTILS::Console& console, std::FILE* pOut) {
  // The listener is stored in the console it refers to, so that reference lives as long as it is
  // needed. pOut must stay open for as long as the console can call the listener.
  console.m_listener = [&console, pOut](const std::string& sText, uint32_t uFlags) {
    // An enabled console prints these lines itself, and writing them here too would show them
    // twice. The flag is read per line, so switching the console on later takes effect at once.
    if (console.m_bConsoleEnabled || !(uFlags & UTILS::LogFlag::Print)) return;
    std::string sLine;
    UTILS::Console::formatPrefix(sLine, uFlags);
    sLine += sText;
    sLine += '\n';
    // Prefix, text and newline go out in one write by length, so an embedded zero byte does not
    // cut the line. The flush shows it at once even when the output is a buffered pipe.
    std::fwrite(sLine.data(), 1, sLine.size(), pOut);
    std::fflush(pOut);
  };
}

// Relies on start having set the developer flag and called makeLogFilePaths beforehand. Messages
// logged before this point have no console of this object to go to.
int Rigwork::initLogger() {
  m_pConsole = std::make_shared<UTILS::Console>(
      UTILS::Console::kGameConsoleMask, UTILS::Console::kGameFileMask, UTILS::Console::kGameListenerMask);
  if (g_rigworkDevMode) {
    // The developer console is the process's standard output.
    m_pConsole->m_hConsole = stdout;
    m_pConsole->m_bConsoleEnabled = 1;
  }
  routeScriptPrints(*m_pConsole, stdout);
  RW_LOG_COLOUR(UTILS::LogColour::Done, UTILS::LogFlag::Default, "Initialized Logger");
  BugSplatUtil::addCrashReportFile(g_sLogFilePath);
  return 0;
}

int Rigwork::start(GameWindow* pWindow, GameRenderDevice* pDevice, const CommandLineOptions& options) {
  // The developer flags come first because initLogger, the startup parameters and chooseFirstState
  // read them.
  g_rigworkDevMode = options.m_bDev;
  g_bDevMode = options.m_bDev;
  btSetCustomEnterProfileZoneFunc(&enterNoProfileZone);
  btSetCustomLeaveProfileZoneFunc(&leaveNoProfileZone);
  // The flag is raised here but not cleared, so cache validation that was switched on elsewhere
  // survives a normal start.
  if (g_rigworkDevMode) g_rigworkValidateCaches = true;
  m_pWindow = pWindow;
  m_pDevice = pDevice;

  m_pDirectoryManager = std::make_shared<DirectoryManager>();
  if (const int iResult = makeLogFilePaths("game"); iResult != 0) return iResult;
  if (const int iResult = initLogger(); iResult != 0) return iResult;

  RW_LOG_COLOUR(UTILS::LogColour::Progress, UTILS::LogFlag::Default, "Game version ", RIGWORK_VERSION_STRING);
  logOperatingSystemVersion();
  RW_LOG(UTILS::LogFlag::Default, "Rigwork::start ", options.m_strCommandLine);

  // A host id of 0 means "no join". chooseFirstState tests this id before any other option, so a
  // parsed join argument wins over a save path or an editor switch.
  m_gameStartupParams.m_bListenServer = false;
  m_gameStartupParams.m_uHostSteamId = 0;
  m_gameStartupParams.m_sPassphrase.clear();
  m_gameStartupParams.m_gameInfo.m_bModDeveloperMode = g_rigworkDevMode;
  uint64_t uConnectId = 0, uFriendId = 0;
  if (parseSteamJoinArguments(options.m_strCommandLine, uConnectId, uFriendId)) {
    m_gameStartupParams.m_uHostSteamId = uConnectId;
    // The command line carries just the two ids; the passphrase is read from the friend's rich
    // presence.
    m_gameStartupParams.m_sPassphrase = getFriendRichPresence(uFriendId, "passphrase");
  }

  if (const int iResult = setupDirectories(); iResult != 0) return iResult;

  m_pTaskManager = std::make_shared<TaskManager>();
  if (const int iResult = m_pTaskManager->start(); iResult != 0) return iResult;
  // Set after start succeeded, so that shutdownGame does not call stop on a task manager that
  // failed to start.
  m_bTaskManagerStarted = true;

  if (const int iResult = initSystems(options); iResult != 0) return iResult;

  // Relay ping data older than this is refreshed.
  if (g_rigworkSteamApi != nullptr) g_rigworkSteamApi->checkPingDataUpToDate(1e10f);

  // The target is handed to the load state before changeState starts it. Both calls need the state
  // table, which initSystems has filled by now.
  chooseFirstState(options);
  changeState(GameStateType::Load);

  if (!m_pInputManager) {
    if (m_pWindow != nullptr)
      m_pWindow->showMessageBox("Input manager failed to set target - 0x0000FFEE", "Fatal Error");
    RW_LOG_ERROR("Input manager failed to set target - 0x0000FFEE");
    return RigworkStartup::GeneralError;
  }
  // Input is connected after the first state has been started, so events forwarded by this object
  // find a state to receive them.
  m_pInputManager->setTarget(this);

  m_bRunning = true;
  // Stays true after the loop has ended, unlike m_bRunning, so an error handler can tell a failed
  // start-up from a game that broke while running.
  m_bLoopStarted = true;
  runFrameLoop();
  // createGameStates fills no slot for Null, so this stops the current state, starts none and
  // saves the settings.
  changeState(GameStateType::Null);
  return 0;
}

int Rigwork::initSystems(const CommandLineOptions& options) {
  // Seeds the generator that makeRandomSeed draws from. The clock counts whole seconds, so two
  // starts within one second get the same sequence.
  std::srand(unsigned(std::time(nullptr)));
  // The hooks are registered before the services that may call through them are built;
  // checkLayerHooks at the end of this method verifies the result.
  registerLayerHooks();
  BugSplatUtil::addCrashReportFile(g_sGuiLogFilePath);
  BugSplatUtil::addCrashReportFile(g_sSettingsFile);
  // A crash writes its latest JSON text and data block into the temporary folder.
  BugSplatUtil::setCrashFilesFolder(DirectoryManager::resolvePath(g_sTempPath));
  if (g_rigworkSteamApi != nullptr) g_rigworkSteamApi->setWarningMessageHook(&logSteamWarning);

  m_pProgressionManager = std::make_shared<ProgressionManager>(g_sProgressPath);
  m_pProgressionManager->load();
  m_pProgressionManager->migrateLegacyProgress(g_sUserPath);

  m_pGameSettings = std::make_shared<GameSettings>();
  m_pGameSettings->load();
  // The user's name on the platform is its "PlayerName" setting.
  if (g_rigworkSteamApi != nullptr) g_rigworkSteamApi->setSettings(m_pGameSettings.get());
  // These become the defaults for script machines, so they are set before the game states are
  // created.
  applyScriptLimits(*m_pGameSettings);
  m_pDisplayOptions = std::make_shared<DisplayOptions>();
  if (const int iResult = m_pDisplayOptions->init(m_pWindow); iResult != 0) return iResult;
  // "-window" keeps a window whatever the stored mode (or the first run's default) says. It is
  // stored as the windowed mode itself, so that the display page shows the mode the game runs in.
  if (options.m_bWindowed) {
    int32_t iDisplayMode = 0;
    // A missing setting is left missing; just a stored mode other than windowed is overwritten.
    // This has to come before applySettings, which would otherwise apply the old mode.
    if (m_pGameSettings->getInt("DisplayMode", iDisplayMode) &&
        iDisplayMode != int32_t(DisplayMode::Windowed)) {
      m_pGameSettings->setInt("DisplayMode", int32_t(DisplayMode::Windowed));
    }
  }
  m_pDisplayOptions->applySettings(false);

  m_pDynamicDataManager = new DynamicDataManager();
  m_pRenderStateManager = new RenderStateManager();

  // A null device is allowed: the renderer is then not set, while the view size and the remaining
  // services are still set up.
  if (m_pDevice != nullptr) {
    if (const int iResult = m_pDevice->create(m_uClientWidth, m_uClientHeight); iResult != 0) return iResult;
    m_pRenderStateManager->setRenderer(m_pDevice->getRenderer());
  }
  m_pRenderStateManager->setViewSize(m_uClientWidth, m_uClientHeight);

  m_pGameSettings->loadGraphics();
  RW_LOG_COLOUR(UTILS::LogColour::Done, UTILS::LogFlag::Default, "Initializing ResourceManager");
  int32_t iTextureQuality = 0;
  // A missing or negative quality becomes 0, so a stored -1 does not reach the resource manager.
  if (!m_pGameSettings->getInt("TextureQuality", iTextureQuality) || iTextureQuality < 0) iTextureQuality = 0;
  m_pResourceManager = new ResourceManager(iTextureQuality);
  m_pResourceManager->loadUpgradeList();

  if (const int iResult = m_pRenderStateManager->init(); iResult != 0) return iResult;

  // Must exist before initGui, which connects the GUI to it and skips that step when it is null.
  m_pInputManager = std::make_shared<InputManager>();

  initGui();
  // initGui returns nothing, so a GUI platform that failed to start is noticed here and turned
  // into an error code.
  if (!m_pGuiSystemManager || !m_pGuiSystemManager->isCreated()) return RigworkStartup::GeneralError;

  // Created before createGameStates because the load state receives this pointer by value in its
  // constructor; made later, the load state would be left holding null.
  m_pLoadingScreen = new LoadingScreen();
  m_pLoadingScreen->initialize();
  m_pResourceManager->finishLoadTasks();
  m_pResourceManager->setLoadingScreen(m_pLoadingScreen);
  m_pRenderStateManager->getDecalManager()->loadDecalSets();

  m_pDebugManager = std::make_shared<DebugManager>();
  RW_LOG_COLOUR(UTILS::LogColour::Done, UTILS::LogFlag::Default, "DebugManager added");

  m_pKeyBindings = std::make_shared<KeyBindings>();
  // A bindings file that cannot be loaded falls back to the default keys instead of ending
  // start-up.
  if (!m_pKeyBindings->load()) m_pKeyBindings->setDefaults();

  createGameStates();

  m_pToolTipGui = std::make_shared<ToolTipGui>();
  m_pToolTipGui->createWidgets();
  m_pPopUpManager = std::make_shared<PopUpManager>();
  m_pPopUpManager->initialize(true);

  // The packs that ship with the game are its own content: scanned first, so they list first.
  m_pUgcManager = std::make_shared<UgcManager>(g_sUgcCacheFile, g_sChallengesPath);
  for (const std::string& sFolder :
       {m_pUgcManager->getOwnFolder(), g_sChallengeBlueprintsPath, g_sBlueprintsPath, g_sModsPath,
        g_sTilesPath, g_sWorldsPath, g_sUserChallengesPath})
    m_pUgcManager->registerContentFolder(sFolder);
  // What the player deletes of their own leaves the disk; built-in and workshop items never do.
  m_pUgcManager->setUserFolders(
      {g_sBlueprintsPath, g_sModsPath, g_sTilesPath, g_sWorldsPath, g_sUserChallengesPath});
  m_pSteamWorkshopManager = std::make_shared<SteamWorkshopManager>(g_sUserPath + "/Workshop");
  // The platform's content service downloads the subscribed items into folders of their own.
  SteamUgc* pWorkshopService =
      g_rigworkSteamApi != nullptr
          ? g_rigworkSteamApi->startUgc(g_sUserPath + "/Workshop", g_sUserPath + "/WorkshopContent")
          : nullptr;
  // Called even without the Steam API, with a null service. The content manager is passed by
  // reference, so it is built earlier and shutdownGame releases it later.
  m_pSteamWorkshopManager->init(*m_pUgcManager, pWorkshopService);

  m_pCharacterCustomizationManager =
      new CharacterCustomizationManager(CharacterCustomizationManager::kCataloguePath);
  m_pCustomizationDescriptions = std::make_shared<CustomizationDescriptions>();
  // The language that applyLanguage settled on (a language without its folder falls back to English).
  const std::string sLanguage = m_pGuiSystemManager ? m_pGuiSystemManager->getLanguage() : std::string();
  loadCustomizationTitles(sLanguage);

  m_pAudioManager = std::make_shared<AudioManager>();
  m_pAudioManager->initialize();
  m_pAudioManager->getOrCreateNamedEvent("Music", "event:/music/menu");
  m_pAudioManager->getOrCreateNamedEvent("CreativeMusic", "event:/music/creative");
  std::map<std::string, float> mapVolumes = m_pAudioManager->getVolumes();
  // fValue refers into the map, so what getFloat writes there is what setVolumes gets back. Each
  // setting is looked up under the volume's own name.
  for (auto& [sName, fValue] : mapVolumes)
    m_pGameSettings->getFloat(sName, fValue);
  m_pAudioManager->setVolumes(mapVolumes);
  m_pAudioManager->synchronize();

  // Runs near the end so that these states find the services built above. The Plotsmith and
  // Mapwright states get no onStartup call.
  for (GameStateType eType : {GameStateType::Load, GameStateType::Game, GameStateType::Menu})
    if (m_vecStates[uint32_t(eType)]) m_vecStates[uint32_t(eType)]->onStartup();
  // Every hook the start-up wiring owes the lower layers is filled now; an empty one is a stub.
  checkLayerHooks(LayerHookStage::Startup);
  return 0;
}

void Rigwork::initGui() {
  UTILS::logInfo(UTILS::LogColour::Progress, "Initializing GUI");
  // Made first because the GUI manager takes a bare pointer to it; shutdownGame likewise releases
  // it after the GUI manager.
  m_pCommonGuiAdditions = std::make_shared<CommonGuiAdditions>();
  m_pGuiSystemManager = std::make_shared<GuiSystemManager>(m_pCommonGuiAdditions.get(), true);
  // On failure the method leaves before the cursor, language and friends overlay are connected,
  // and initSystems then reports the error. Without a device the GUI gets a null GPU device.
  if (!startGuiPlatform(*m_pGuiSystemManager, m_pDevice != nullptr ? m_pDevice->getGpuDevice() : nullptr,
                        m_pCreateTextureCallback, m_uClientWidth, m_uClientHeight, m_uClientWidth,
                        m_uClientHeight))
    return;
  if (m_pInputManager) m_pInputManager->setGui(m_pGuiSystemManager.get());
  if (m_pWindow != nullptr) m_pGuiSystemManager->setCursorBackend(m_pWindow->getCursorBackend());
  // The language has to be settled here because initSystems later asks the GUI manager for it when
  // loading the customization titles.
  applyLanguage();
  // The platform's friends overlay is drawn here, and its join requests are the menu's to answer.
  m_pFriendsOverlay = std::make_unique<FriendsOverlayGui>();
  if (g_rigworkSteamApi != nullptr) {
    g_rigworkSteamApi->setOverlayView(m_pFriendsOverlay.get());
    g_rigworkSteamApi->setJoinRequestedHandler(
        [this](const GameRichPresenceJoinRequested& request) { onGameRichPresenceJoinRequested(request); });
  }
  UTILS::logInfo(UTILS::LogColour::Done, "MyGui created successfully");
}

// The options are tried in a fixed order: a join, a path to open, the Plotsmith switch, the last
// save, a content id, then the menu. The first match wins and later ones are ignored. A save or
// content that cannot be used leads to the menu instead of a game.
void Rigwork::chooseFirstState(const CommandLineOptions& options) {
  LoadState* pLoadState = getLoadState();
  // Without a load state there is nobody to hand the target to, so the startup parameters stay
  // untouched too.
  if (pLoadState == nullptr) return;
  auto state = [this](GameStateType eType) { return m_vecStates[uint32_t(eType)]; };
  auto target = [&](GameStateType eNext, GameStateType eFallback, uint8_t uKind, bool bHint) {
    pLoadState->requestLoad(state(eNext), state(eFallback), uKind, bHint);
  };
  GameStartupParams& params = m_gameStartupParams;

  if (params.m_uHostSteamId != 0) {
    target(GameStateType::Game, GameStateType::Menu, 0, true);
  } else if (!options.m_strOpenPath.empty()) {
    params.m_bListenServer = true;
    params.m_uHostSteamId = 0;
    if (options.m_strOpenPath == "RANDOM") {
      params.m_gameInfo.m_eGameMode = kModeSurvival;
      params.m_gameInfo.m_uSeed = makeRandomSeed();
      params.m_gameInfo.m_sScriptData = g_rigworkDevMode ? "{ \"dev\": true }" : "{ \"dev\": false }";
      // A random name gives each new game its own file. The Survival folder matters: the last-save
      // search below uses it to recognise such a game.
      params.m_sSavePath = g_sSavePath + "/Survival/" + Uuid::generateRandom().toString() + ".db";
    } else {
      // The whole structure is replaced, including the developer flag that start had set, which is
      // why the flag is written again below.
      params.m_gameInfo = DatabaseManager::readGameInfo(options.m_strOpenPath);
      params.m_sSavePath = options.m_strOpenPath;
    }
    // A save keeps no developer flag: the game runs in the mode this program was started in.
    params.m_gameInfo.m_bModDeveloperMode = g_rigworkDevMode;
    if (params.m_gameInfo.m_eGameMode == GameInfo::kModeError)
      target(GameStateType::Menu, GameStateType::Menu, 4, false);
    else
      target(GameStateType::Game, GameStateType::Menu, 0, true);
  } else if (options.m_bPlotsmith) {
    target(GameStateType::Plotsmith, GameStateType::Plotsmith, 1, true);
    // The same two flags are set in updateState when a running state asks for an editor; this path
    // does not pass through there.
    if (g_rigworkGuiSystemManager != nullptr) {
      g_rigworkGuiSystemManager->m_bFixedReferenceHeight = true;
      g_rigworkGuiSystemManager->m_bRebuildPending = true;
    }
  } else if (options.m_bLastSave) {
    params.m_bListenServer = true;
    params.m_uHostSteamId = 0;
    std::string sNewest;
    int64_t iNewestTime = 0;
    FileUtil::findNewestDatabase(g_sSavePath, sNewest, iNewestTime, false);
    FileUtil::findNewestDatabase(g_sSavePath + "/Custom", sNewest, iNewestTime, false);
    const std::string sBeforeSurvival = sNewest;
    // The three searches share sNewest and iNewestTime, so a folder replaces the result when it
    // holds something newer. Survival must be searched last, because a change from sBeforeSurvival
    // is what marks the save as survival. With times 100, 250 in Custom and 300 in Survival,
    // bSurvival is true and the load kind is 0; with 200 in Survival the Custom file stays and the
    // kind is 1.
    FileUtil::findNewestDatabase(g_sSavePath + "/Survival", sNewest, iNewestTime, false);
    const bool bSurvival = sNewest != sBeforeSurvival;
    // With no save found, a default GameInfo goes through the same mode check as one that was
    // read, and the save path is left as it was.
    if (sNewest.empty()) {
      params.m_gameInfo = GameInfo{};
    } else {
      params.m_gameInfo = DatabaseManager::readGameInfo(sNewest);
      params.m_sSavePath = sNewest;
    }
    params.m_gameInfo.m_bModDeveloperMode = g_rigworkDevMode;
    if (params.m_gameInfo.m_eGameMode == GameInfo::kModeError)
      target(GameStateType::Menu, GameStateType::Menu, 4, false);
    else
      target(GameStateType::Game, GameStateType::Menu, bSurvival ? 0 : 1, true);
  } else if (options.m_bUgc) {
    Uuid contentId;
    const bool bParsed = Uuid::tryParse(options.m_strUgcArgument, contentId) && !contentId.isNil();
    // The short circuit keeps prepareNewGame from changing the startup parameters when the id is
    // malformed or nil.
    if (bParsed &&
        params.prepareNewGame(":memory:", kModeCustom, "", UgcIdPair{0, contentId}, UgcIdPair{}, {}))
      target(GameStateType::Game, GameStateType::Menu, 0, true);
    else
      target(GameStateType::Menu, GameStateType::Menu, 4, false);
  } else {
    target(GameStateType::Menu, GameStateType::Menu, 4, false);
  }
}

void Rigwork::createGameStates() {
  // Every state created here gets the same pointer, so what one state writes before requesting a
  // change is what the next one reads. The states must not outlive this object.
  GameStartupParams* pParams = &m_gameStartupParams;
  auto pLoadState = std::make_shared<LoadState>(pParams, m_pLoadingScreen);
  m_vecStates[uint32_t(GameStateType::Load)] = pLoadState;
  m_vecStates[uint32_t(GameStateType::Game)] = std::make_shared<PlayState>(pParams);
  m_vecStates[uint32_t(GameStateType::Menu)] = std::make_shared<MenuState>(pParams);
  m_vecStates[uint32_t(GameStateType::Plotsmith)] = std::make_shared<PlotsmithState>(pParams);
  m_vecStates[uint32_t(GameStateType::Mapwright)] = std::make_shared<MapwrightState>(pParams);
  // Follows the creation of the menu state, since an earlier call would pass an empty pointer.
  pLoadState->setLastResort(m_vecStates[uint32_t(GameStateType::Menu)]);
}

void Rigwork::setGameState(GameStateType eType, std::shared_ptr<GameState> pState) {
  // An out-of-range type is ignored and the passed state is simply released.
  if (uint32_t(eType) < kGameStateCount) m_vecStates[uint32_t(eType)] = std::move(pState);
}

LoadState* Rigwork::getLoadState() const {
  // Gives null both for an empty slot and for a state of another class placed there by
  // setGameState, so callers test the result.
  return dynamic_cast<LoadState*>(m_vecStates[uint32_t(GameStateType::Load)].get());
}

std::shared_ptr<GameState> Rigwork::getState(GameStateType eType) const {
  return uint32_t(eType) < m_vecStates.size() ? m_vecStates[uint32_t(eType)] : nullptr;
}

std::shared_ptr<GameState> Rigwork::getCurrentState() const {
  if (m_eCurrentState >= m_vecStates.size()) return nullptr;
  return m_vecStates[m_eCurrentState];
}

// The old state is stopped while it is still the current one, and the index moves before the new
// state starts, so code that asks for the current state during either call sees the right one. The
// local pointers keep a state alive during its own call.
void Rigwork::changeState(GameStateType eType) {
  if (std::shared_ptr<GameState> pCurrent = getCurrentState()) {
    RW_LOG(UTILS::LogFlag::Default, "Stop state: ", getGameStateName(GameStateType(m_eCurrentState)));
    pCurrent->stop();
  }
  m_eCurrentState = uint32_t(eType);
  // One-shot sounds are off while the load state runs and on again in any other state.
  if (g_rigworkAudioManager != nullptr)
    g_rigworkAudioManager->setOneShotsEnabled(eType != GameStateType::Load);
  if (std::shared_ptr<GameState> pNew = getCurrentState()) {
    RW_LOG(UTILS::LogFlag::Default, "Start state: ", getGameStateName(eType));
    pNew->start();
  }
  // Settings are written at each state change, including the final change to Null.
  if (m_pGameSettings) m_pGameSettings->save();
}

void Rigwork::updateState(float fDt) {
  std::shared_ptr<GameState> pCurrent = getCurrentState();
  if (!pCurrent) return;
  GameStateType eRequested = pCurrent->getRequestedState();
  if (eRequested != GameStateType::Null) {
    const GameStateType eCurrent = GameStateType(m_eCurrentState);
    // A switch takes two steps. When the menu asks for Game, the load state gets Game as its
    // target and becomes current; when it later asks for Game itself, this block is skipped and
    // changeState goes there directly.
    if (eCurrent != GameStateType::Load) {
      bool bHint = true;
      if (isEditorState(eRequested)) {
        if (g_rigworkGuiSystemManager != nullptr) {
          g_rigworkGuiSystemManager->m_bFixedReferenceHeight = true;
          g_rigworkGuiSystemManager->m_bRebuildPending = true;
        }
        bHint = false;
      }
      // The hint is off when entering or leaving an editor, and on for switches between the other
      // states.
      if (isEditorState(eCurrent)) bHint = false;
      uint8_t uKind = 0;
      if (eRequested == GameStateType::Game) {
        // The mode is read from the shared parameters, so the requesting state must have filled
        // them before asking for Game. Mode 3 gives kind 1, mode 5 gives 2, mode 14 gives 0 and
        // mode 16 gives 1.
        const uint32_t eMode = m_gameStartupParams.m_gameInfo.m_eGameMode;
        if (eMode <= 4 || (eMode >= 7 && eMode <= 13) || eMode == 16)
          uKind = 1;
        else if (eMode == 5 || eMode == 6)
          uKind = 2;
        else
          uKind = 0;
      } else if (eRequested == GameStateType::Menu) {
        uKind = 3;
      } else if (isEditorState(eRequested)) {
        uKind = 1;
      }
      RW_LOG(UTILS::LogFlag::Default, "Load state: ", getGameStateName(eRequested));
      // The state being left is passed as the fallback, in the same position where
      // chooseFirstState names the menu.
      if (LoadState* pLoadState = getLoadState())
        pLoadState->requestLoad(m_vecStates[uint32_t(eRequested)], pCurrent, uKind, bHint);
      eRequested = GameStateType::Load;
    }
    changeState(eRequested);
  }
  // The state is fetched again because changeState may have replaced it; a new state gets its
  // first update in this same frame.
  if (std::shared_ptr<GameState> pState = getCurrentState()) {
    pState->update(fDt);
    if (g_rigworkRenderStateManager != nullptr) g_rigworkRenderStateManager->swapDebugDrawLists();
    // The world labels live one frame: last frame's go with the swap, and this frame's characters'
    // debug lines stand over their heads.
    if (rend::DebugDrawer* pDrawer = rend::DebugDrawer::getInstance()) {
      pDrawer->getWorldLabels().destroyAll();
      CharacterDebugText::addLabels(pDrawer->getWorldLabels(), pState->getViewMatrix(),
                                    pState->getProjectionMatrix());
    }
    // Content added or removed since the last frame is handed out after the state's update.
    if (m_pUgcManager) {
      m_pUgcManager->dispatchAddedContent();
      m_pUgcManager->dispatchRemovedContent();
    }
    if (m_pSteamWorkshopManager) m_pSteamWorkshopManager->update(fDt);
    // Clearing the flag lets the frame loop end by itself, after which start stops the state
    // through changeState.
    if (pState->wantsToQuit()) m_bRunning = false;
  }
}

// Members are released with users before the services they use, so a moved line can leave a
// dangling pointer. Pointers are checked or reset because start may have failed at any step, and
// nulling them keeps the destructor from deleting twice.
void shutdownGame() {
  Rigwork* pGame = g_rigwork;
  if (pGame == nullptr) return;
  // The states go first: they hold the loading screen pointer and use the services released below.
  for (auto& pState : pGame->m_vecStates)
    pState.reset();
  pGame->m_eCurrentState = 0;
  // The member is emptied now, but this local keeps the audio manager alive until the resource and
  // render managers are gone.
  std::shared_ptr<AudioManager> pAudio = std::move(pGame->m_pAudioManager);
  if (pGame->m_bLoadingScreenOwned) delete pGame->m_pLoadingScreen;
  pGame->m_pLoadingScreen = nullptr;
  if (pGame->m_pWindow != nullptr) pGame->m_pWindow->restoreDesktopDisplayMode();
  if (pGame->m_pGameSettings) pGame->m_pGameSettings->save();
  if (pGame->m_pPopUpManager) pGame->m_pPopUpManager->clear();
  pGame->m_pPopUpManager.reset();
  // The handler captures the main object, so it is replaced by an empty one before teardown goes
  // further.
  if (g_rigworkSteamApi != nullptr) g_rigworkSteamApi->setJoinRequestedHandler({});
  pGame->m_pFriendsOverlay.reset();
  if (pGame->m_pToolTipGui) pGame->m_pToolTipGui->shutdown();
  pGame->m_pToolTipGui.reset();
  // The input manager is released later than the GUI is shut down, so it must let go of the GUI
  // first.
  if (pGame->m_pInputManager) pGame->m_pInputManager->setGui(nullptr);
  if (pGame->m_pGuiSystemManager) pGame->m_pGuiSystemManager->shutdown();
  if (pGame->m_pCharacterCustomizationManager != nullptr) {
    RW_ASSERT(g_rigworkCharacterCustomizationManager != nullptr);
    delete pGame->m_pCharacterCustomizationManager;
    pGame->m_pCharacterCustomizationManager = nullptr;
  }
  pGame->m_pCustomizationDescriptions.reset();
  // The workshop manager was initialised with a reference to the content manager, so it goes
  // before it.
  pGame->m_pSteamWorkshopManager.reset();
  if (pGame->m_pUgcManager) pGame->m_pUgcManager->saveCache();
  pGame->m_pUgcManager.reset();
  pGame->m_pProgressionManager.reset();
  pGame->m_pInputManager.reset();
  pGame->m_pGuiSystemManager.reset();
  pGame->m_pCreateTextureCallback.reset();
  pGame->m_pCommonGuiAdditions.reset();
  pGame->m_pKeyBindings.reset();
  // The Steam API was given a bare pointer to the settings, so it is cleared before they are
  // released.
  if (g_rigworkSteamApi != nullptr) g_rigworkSteamApi->setSettings(nullptr);
  pGame->m_pGameSettings.reset();
  pGame->m_pDisplayOptions.reset();
  pGame->m_pDebugManager.reset();
  // A manager passed to attachFrameServices belongs to the caller and is just forgotten here.
  if (pGame->m_bDynamicDataManagerOwned) delete pGame->m_pDynamicDataManager;
  pGame->m_pDynamicDataManager = nullptr;
  if (g_rigworkSteamApi != nullptr) g_rigworkSteamApi->shutdown();
  // The render state manager shuts down while the resource manager still exists, but its object is
  // deleted after the resources.
  if (pGame->m_pRenderStateManager != nullptr) pGame->m_pRenderStateManager->shutdown();
  delete pGame->m_pResourceManager;
  pGame->m_pResourceManager = nullptr;
  delete pGame->m_pRenderStateManager;
  pGame->m_pRenderStateManager = nullptr;
  pAudio.reset();
  // The threads stop late, so services released above can still rely on the task manager. One that
  // never started is not stopped.
  if (pGame->m_pTaskManager && pGame->m_bTaskManagerStarted) pGame->m_pTaskManager->stop();
  pGame->m_bTaskManagerStarted = false;
  pGame->m_pTaskManager.reset();
  // Left to the end because the temporary folder is also where crash files are written while the
  // game shuts down.
  removeTemporaryDirectory(g_sTempPath, getStartupLocations().sUserDir);
}
