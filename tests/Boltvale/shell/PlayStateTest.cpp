// The play state over a loopback network: a host loads a new creative save in its resumable steps
// (each step's line in the log, the progress never going back), plays frames at 40 ticks a second
// and leaves with the save written; a client whose host never answers ends in the connection
// time-out; a host without a game mode, or with a save that cannot be opened, fails its load and
// leaves the file as it was.
#include "Boltvale/shell/PlayState.h"
#include "Boltvale/hud/InGameGuiManager.h"
#include "Boltvale/options/KeyBindings.h"
#include "scriptapi/ScriptApiValues.h"

#include "Boltvale/game/GameStartupParams.h"
#include "Boltvale/hud/NameTagGui.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/net/ListenServer.h"
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/shell/GameInstance.h"
#include "Boltvale/shell/Rigwork.h"
#include "Resources/ResourceManager.h"
#include "body/BodyPhysicsProxy.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/FrameGlobals.h"
#include "core/GameSettings.h"
#include "core/RigworkException.h"
#include "core/blob/BlobDataManager.h"
#include "core/input/InputEvent.h"
#include "core/input/KeyCodes.h"
#include "core/io/DirectoryManager.h"
#include "core/io/FileCache.h"
#include "core/task/TaskManager.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/GameScript.h"
#include "gameplay/HarvestableManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "gui/GuiInterface.h"
#include "network/GameInfo.h"
#include "network/LoopbackTransport.h"
#include "network/NetObjReceiver.h"
#include "network/SteamNetworkClient.h"
#include "network/SteamNetworkServer.h"
#include "physics/PhysicsBase.h"
#include "physics/TickDynamicsWorld.h"
#include "renderer/RenderStateManager.h"
#include "savedb/DatabaseManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "world/Cell.h"
#include "world/CellFeature.h"
#include "world/SimplePhysicsTerrain.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace play_state_test {

namespace {

// An exclusive window with a search field that counts what reaches it.
struct SearchGui : GuiBase {
  bool hasSearchField() const override { return true; }
  void focusSearchField() override { ++iFocused; }
  bool onKeyEvent(const InputEvent&) override {
    ++iKeys;
    return false;
  }
  int iFocused = 0, iKeys = 0;
};

constexpr uint64_t kHostId = 76561198000000101ull;
constexpr uint64_t kClientId = 76561198000000102ull;

// The host receives without the client's data managers, as it would in its own process.
void receiveAsHostAlone(LoopbackTransport& transport, SteamNetworkServer& host) {
  transport.runCallbacks();
  ScriptDataManager* pScript = g_rigworkScriptDataManager;
  GenericDataManager* pGeneric = g_rigworkGenericDataManager;
  g_rigworkScriptDataManager = nullptr;
  g_rigworkGenericDataManager = nullptr;
  host.receive();
  g_rigworkScriptDataManager = pScript;
  g_rigworkGenericDataManager = pGeneric;
}

// A host of a creative game (the classic terrain) on the transport, taking joins with the passphrase "x" and
// answering the transport's connection changes; false when it cannot start or listen.
bool hostCreativeGame(SteamNetworkServer& host, LoopbackTransport& transport, bool bDeveloperMode = false) {
  if (!host.start() || !host.listen()) return false;
  host.m_passphrase = "x";
  host.m_gameInfo.m_eGameMode = 2;
  host.m_gameInfo.m_bModDeveloperMode = bDeveloperMode;
  calculateFileChecksums(host.m_gameInfo);
  host.setGameInfo(&host.m_gameInfo);
  transport.setStatusCallback(
      [&host](const NetConnectionStatusChanged& status) { host.onConnectionStatusChanged(status); });
  return true;
}

class PlayStateTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    m_pDirs = std::make_unique<DirectoryManager>();
    DirectoryManager::addKey("$GAME_DATA", std::string(szData ? szData : "data") + "/Data");
    // The game scripts use the value namespaces (bv.vec3 and the rest), as the program gives them.
    ScriptApi::installCommonNamespaces();
  }

  // Loads until done or failed (at most many calls); the progress values seen.
  LoadProgress loadToEnd(PlayState& state, std::vector<float>* pProgress = nullptr) {
    LoadProgress p;
    for (int i = 0; i < 2000; ++i) {
      p = state.load();
      if (pProgress != nullptr) pProgress->push_back(p.fProgress);
      if (p.eStatus != LoadProgress::InProgress) return p;
    }
    return p;
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  std::unique_ptr<DirectoryManager> m_pDirs;
  TempDir m_dir;
  LoopbackNetwork m_network;
};

TEST_F(PlayStateTest, AHostLoadsANewCreativeSavePlaysAndLeavesWithTheSaveWritten) {
  LoopbackTransport transport(m_network, kHostId);
  GameStartupParams params;
  const std::string sSave = (m_dir / "Creative.db").string();
  ASSERT_TRUE(params.prepareNewGame(sSave, 1, "", UgcIdPair{}, UgcIdPair{}, {}));
  params.m_bListenServer = true;
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  DirectoryManager::addKey("$SURVIVAL_DATA", std::string(szData ? szData : "data") + "/Survival");
  PlayState state(&params);
  state.setTransport(&transport);
  std::vector<float> vecProgress;
  const LoadProgress result = loadToEnd(state, &vecProgress);
  ASSERT_EQ(result.eStatus, LoadProgress::Done) << result.fProgress << "\n" << m_log.all();
  // The shipped content is every content file the host hashes, and it hashes as the build found.
  EXPECT_EQ(m_log.count("for CRC validation"), 0u) << m_log.all();
  EXPECT_TRUE(m_log.contains("Game files are not modified"));
  for (size_t i = 1; i + 1 < vecProgress.size(); ++i)
    EXPECT_GE(vecProgress[i], vecProgress[i - 1]) << "step " << i;

  size_t uAt = 0;
  const std::vector<std::string> vecTexts = m_log.texts();
  for (const char* szLine :
       {"Initializing ListenServer...", "ListenServer initialized", "Initializing NetworkClient...",
        "NetworkClient initialized", "Initializing LuaManager as server...", "Initializing InGameGuiManager",
        "Starting server...", "Server started", "Connecting to server...",
        "Initializing ParticleSystemManager...", "Initializing ProjectileSystem...",
        "Initializing MeleeManager...", "Gui layouts initialized", "Joining game...",
        "Join request accepted"}) {
    while (uAt < vecTexts.size() && vecTexts[uAt].find(szLine) == std::string::npos)
      ++uAt;
    EXPECT_LT(uAt, vecTexts.size()) << "missing or out of order: " << szLine << "\n" << m_log.all();
  }
  ASSERT_NE(state.getGameInstance(), nullptr);
  ASSERT_NE(state.getGameInstance()->getLocalPlayer(), nullptr) << "the host's own player joined";
  // The creative mode's character sets were read: the type every player gets is defined.
  ASSERT_NE(g_rigworkCharacterManager, nullptr);
  EXPECT_NE(g_rigworkCharacterManager->getCharacterDefinition(Uuid()), nullptr);

  TaskManager tasks;
  ASSERT_EQ(tasks.start(), 0);
  TaskManager* pPrevious = g_rigworkTaskManager;
  g_rigworkTaskManager = &tasks;
  int64_t iCalendar = 1000;
  state.setCalendarClock([&iCalendar] { return iCalendar; });
  state.start();
  const uint32_t uStart = state.getGameInstance()->getTicks().m_uTick;
  // Two seconds of frames of 1/60 s: 80 ticks, never more than two in a frame.
  for (int iFrame = 0; iFrame < 120; ++iFrame) {
    state.update(1.0f / 60.0f);
    state.startWorldTasks();
    state.frameUpdate(1.0f / 60.0f);
    state.startGameTask();
    tasks.waitForCollection();
    state.postRender(1.0f / 60.0f);
    EXPECT_LE(g_uTickCount, 2u);
  }
  const uint32_t uTicks = state.getGameInstance()->getTicks().m_uTick - uStart;
  EXPECT_GE(uTicks, 79u);
  EXPECT_LE(uTicks, 80u);

  // The host's own player builds a block on the ground in front of it through the input routing.
  MyPlayer* pPlayer = state.getGameInstance()->getLocalPlayer();
  ASSERT_GE(pPlayer->getCharacterId(), 0) << "the host's player has a character\n" << m_log.all();
  pPlayer->setView(0.0f, -0.6f);
  InputEvent press;
  press.eKind = InputEventKind::MouseButton;
  press.button.iButton = 0;
  EXPECT_TRUE(state.onMousePressed(press));
  auto frame = [&] {
    state.update(1.0f / 60.0f);
    state.startWorldTasks();
    state.frameUpdate(1.0f / 60.0f);
    state.startGameTask();
    tasks.waitForCollection();
    state.postRender(1.0f / 60.0f);
  };
  for (int i = 0; i < 4; ++i)
    frame();
  InputEvent release = press;
  release.button.iReleased = 1;
  EXPECT_TRUE(state.onMouseReleased(release));
  for (int i = 0; i < 10; ++i)
    frame();
  // The Chat key (Enter) opens the chat, which then holds the keys; its own Enter closes it again.
  {
    KeyBindings bindings(std::string("/nonexistent/keybinds.json"));
    bindings.setDefaults();
    InputEvent enter;
    enter.eKind = InputEventKind::Key;
    enter.key = KeyEventData{0, VirtualKey::Return, ScanCode::Enter, '\r', 0};
    InGameGuiManager* pGuis = state.getGameInstance()->getInGameGuiManager();
    ASSERT_NE(pGuis, nullptr);
    EXPECT_TRUE(state.onKeyPressed(enter));
    EXPECT_EQ(pGuis->getExclusiveGui(), &pGuis->getChatGui());
    EXPECT_TRUE(pGuis->getChatGui().isOpen());
    EXPECT_TRUE(state.onKeyPressed(enter));
    EXPECT_EQ(pGuis->getExclusiveGui(), nullptr);
    EXPECT_FALSE(pGuis->getChatGui().isOpen());

    // Ctrl+F, and only Ctrl, focuses the search field of an exclusive window that has one; the key
    // goes no further.
    SearchGui search;
    ASSERT_TRUE(pGuis->openGui(&search));
    struct FRow {
      const char* szName;
      int iModifiers;
      int iFocused, iKeys;
    };
    for (const FRow& row :
         {FRow{"Ctrl+F", InputModifier::Control, 1, 0},
          FRow{"Shift+Ctrl+F", InputModifier::Shift | InputModifier::Control, 0, 1}, FRow{"F", 0, 0, 1}}) {
      SCOPED_TRACE(row.szName);
      search.iFocused = search.iKeys = 0;
      InputEvent f;
      f.eKind = InputEventKind::Key;
      f.key = KeyEventData{0, 'F', 0x21, 'f', row.iModifiers};
      const bool bTaken = state.onKeyPressed(f);
      if (row.iFocused != 0) {
        EXPECT_TRUE(bTaken);
      }
      EXPECT_EQ(search.iFocused, row.iFocused);
      EXPECT_EQ(search.iKeys, row.iKeys);
    }
    search.close();
    pGuis->setExclusiveGui(nullptr);

    // The GUI actions come from keys, mouse buttons and wheel steps alike: HideGui toggles the
    // interface, and the chat does not open while it is hidden.
    bindings.bindMouseButton(KeyBindings::kActionHideGui, InputModifier::Shift, 3);
    bindings.bindScroll(KeyBindings::kActionHideGui, InputModifier::Control, 1);
    InputEvent hideKey;
    hideKey.eKind = InputEventKind::Key;
    hideKey.key = KeyEventData{0, 'Z', 0x2C, 'z', InputModifier::Alt};
    InputEvent hideButton;
    hideButton.eKind = InputEventKind::MouseButton;
    hideButton.button = MouseButtonEventData{0, 3, InputModifier::Shift};
    InputEvent hideWheel;
    hideWheel.eKind = InputEventKind::Wheel;
    hideWheel.wheel = WheelEventData{kWheelDeltaPerNotch, InputModifier::Control};
    struct ARow {
      const char* szName;
      const InputEvent* pEvent;
      bool bHidden, bChat;
    };
    for (const ARow& row :
         {ARow{"the key hides", &hideKey, true, false}, ARow{"the button shows", &hideButton, false, false},
          ARow{"the wheel hides", &hideWheel, true, false}, ARow{"no chat while hidden", &enter, true, false},
          ARow{"the key shows", &hideKey, false, false}, ARow{"the chat", &enter, false, true}}) {
      SCOPED_TRACE(row.szName);
      const InputEvent& event = *row.pEvent;
      const bool bTaken = event.eKind == InputEventKind::Key           ? state.onKeyPressed(event)
                          : event.eKind == InputEventKind::MouseButton ? state.onMousePressed(event)
                                                                       : state.onMouseWheel(event);
      if (row.pEvent != &enter || row.bChat) {
        EXPECT_TRUE(bTaken);
      }
      EXPECT_EQ(pGuis->isHiddenByPlayer(), row.bHidden);
      EXPECT_EQ(pGuis->getChatGui().isOpen(), row.bChat);
    }
    EXPECT_TRUE(state.onKeyPressed(enter)) << "the chat closes on its Enter";
    EXPECT_EQ(pGuis->getExclusiveGui(), nullptr);

    // What the frame's logic asks of a window reaches it once the frame was presented: a name tag
    // made before a frame is built by its frame update; a text and an opening queued beside the
    // frame's logic task are not run before its post-render step, and are run by it.
    std::shared_ptr<GuiInterface> pTag = pGuis->createNameTagGui({});
    ASSERT_TRUE(pTag);
    const auto* pTagWindow = static_cast<const NameTagGui*>(pTag->getWindow().get());
    state.update(1.0f / 60.0f);
    state.startWorldTasks();
    state.frameUpdate(1.0f / 60.0f);
    EXPECT_EQ(pGuis->getPendingInterfaceCount(), 0u) << "built by the frame update";
    state.startGameTask();
    pTag->setText(NameTagGui::kTextWidget, "Host");
    pTag->open();
    tasks.waitForCollection();
    EXPECT_EQ(pTagWindow->getText(), "");
    EXPECT_FALSE(pTagWindow->isActive());
    state.postRender(1.0f / 60.0f);
    EXPECT_EQ(pTagWindow->getText(), "Host");
    EXPECT_TRUE(pTagWindow->isActive());
    pTag.reset();
    frame();
    EXPECT_EQ(pGuis->getInterfaceCount(), 0u) << "let go of, it goes at the next update";
  }
  // The render state's loading-screen flag: down as a load begins, up once the screen is gone.
  {
    RenderStateManager render;
    render.setLoadingScreenFlag(true);
    state.prepareLoad();
    EXPECT_FALSE(render.getLoadingScreenFlag());
    state.onLoadingScreenHidden();
    EXPECT_TRUE(render.getLoadingScreenFlag());
  }
  // The loading screen goes once the shown world stands, more than 40 ticks ran since the start
  // and, until 5 seconds have passed, the resources are idle and more than a second has passed;
  // idle resources after a second raise the render state's loading-screen flag.
  {
    GameInstance::Ticks& ticks = state.getGameInstance()->getTicks();
    const GameInstance::Ticks saved = ticks;
    LoadingScreen screen;
    RenderStateManager render;
    struct Row {
      const char* szName;
      uint32_t uTicks;
      int64_t iSeconds;
      bool bResources;
      bool bHides, bFlag;
    };
    for (const Row& row : {Row{"40 ticks, however long", 40, 100, true, false, true},
                           Row{"41 ticks after 2 s", 41, 2, true, true, true},
                           Row{"41 ticks after 1 s", 41, 1, true, false, false},
                           Row{"no resource manager after 3 s", 41, 3, false, false, false},
                           Row{"no resource manager after 6 s", 41, 6, false, true, false},
                           Row{"a clock that went back", 41, -10, true, false, false}}) {
      SCOPED_TRACE(row.szName);
      std::unique_ptr<ResourceManager> pResources =
          row.bResources ? std::make_unique<ResourceManager>(0) : nullptr;
      render.setLoadingScreenFlag(false);
      ticks.m_uTick = ticks.m_uStartTick + row.uTicks;
      iCalendar = 1000 + row.iSeconds;
      EXPECT_EQ(state.canHideLoadingScreen(screen), row.bHides);
      EXPECT_EQ(render.getLoadingScreenFlag(), row.bFlag);
    }
    ticks = saved;
    iCalendar = 1000;
  }
  // The game script's outdoor lighting and world render settings reach the frame's settings; the
  // two values the game does not own keep the state's.
  {
    GameScript* pScript = state.getGameInstance()->getGameScript();
    ASSERT_NE(pScript, nullptr);
    pScript->m_outdoorLighting = 0.8f;
    pScript->m_worldRender.arrValues1[0] = 0.5f;
    pScript->m_worldRender.bFlag1 = true;
    frame();
    const FrameSettings& settings = state.getFrameSettings();
    EXPECT_FLOAT_EQ(settings.m_fLastValue, 0.8f);
    EXPECT_FLOAT_EQ(settings.m_arrValues1[0], 0.5f);
    EXPECT_TRUE(settings.m_bFlag1);
    EXPECT_FLOAT_EQ(settings.m_arrValues1[14], 200.0f);
    pScript->m_outdoorLighting = 0.5f;
    pScript->m_worldRender = GameScript::WorldRenderSettings{};
    // The far plane is the draw distance of the game's mode.
    ASSERT_EQ(g_rigworkGameSettings, nullptr);
    {
      GameSettings gameSettings;
      gameSettings.setInt("DrawDistance", 3);
      state.frameUpdate(1.0f / 60.0f);
      EXPECT_FLOAT_EQ(state.getFrameSettings().m_fFarPlane, 1500.0f);
    }
    frame();
  }
  // While the loading screen is up no input reaches the player; once it is gone input does again.
  {
    Rigwork shell;
    LoadingScreen screen;
    shell.attachForFrames(nullptr, nullptr, &screen);
    Rigwork* pPreviousGame = g_rigwork;
    g_rigwork = &shell;
    InputEvent still;
    still.eKind = InputEventKind::MouseMove;
    InputEvent letter;
    letter.eKind = InputEventKind::Key;
    letter.key = KeyEventData{0, '3', 0x04, '3', 0};
    screen.show(LoadingScreen::Kind_Creative, false);
    EXPECT_FALSE(state.onMouseMoved(still));
    EXPECT_FALSE(state.onKeyPressed(letter));
    EXPECT_FALSE(state.onMousePressed(press));
    EXPECT_FALSE(state.onMouseReleased(release));
    for (int i = 0; i < 4; ++i)
      frame();
    screen.hide(false);
    EXPECT_TRUE(state.onMouseMoved(still));
    g_rigwork = pPreviousGame;
  }
  const std::shared_ptr<Character> pCharacter =
      g_rigworkCharacterManager->getCharacter(pPlayer->getCharacterId());
  const uint16_t uWorld = pCharacter->getWorldId();
  // The flat world's ground, made whole when the world was, holds the host's character up.
  const std::shared_ptr<World> pWorld = g_rigworkWorldManager->getWorld(uWorld);
  ASSERT_TRUE(pWorld && pWorld->getPhysicsTerrain());
  EXPECT_EQ(pWorld->getPhysicsTerrain()->getSurfaceCells().size(), 32u * 32u);
  EXPECT_NEAR(pCharacter->getWorldPosition().z, 0.0f, 1.0f) << "standing, not falling";
  // Flat to its edges: far out, where the creative terrain raises hills, the ground stays level.
  for (auto [iX, iY] : {std::pair{15, 15}, std::pair{-16, 7}, std::pair{6, 0}}) {
    const Cell* pCell = pWorld->getCell(iX, iY, CellFeature::Surface);
    ASSERT_TRUE(pCell && pCell->getSurface()) << iX << "," << iY;
    for (int i = 0; i < 33 * 33; i += 7)
      EXPECT_EQ(pCell->getSurface()->getVertexHeight(i % 33, i / 33), 0.0f) << iX << "," << iY;
  }
  size_t uShapes = 0;
  for (const auto& pBody : g_rigworkCreationManager->getBodiesInWorld(uWorld))
    uShapes += g_rigworkCreationManager->getBodyChildShapes(pBody->getBodyId()).size();
  EXPECT_EQ(uShapes, 1u) << "validity " << pPlayer->getConstruction().getValidity() << " state "
                         << pPlayer->getConstruction().getState() << " hit " << int(pPlayer->raycast().type)
                         << m_log.all();
  // What was built, to be found again when the save is opened.
  std::shared_ptr<ChildShape> pBuilt;
  for (const auto& pBody : g_rigworkCreationManager->getBodiesInWorld(uWorld))
    for (const auto& pShape : g_rigworkCreationManager->getBodyChildShapes(pBody->getBodyId()))
      pBuilt = pShape;
  ASSERT_TRUE(pBuilt);
  const uint32_t uBuiltId = pBuilt->getId();
  const Uuid builtUuid = pBuilt->getUuid();
  const Vec3i builtCell = pBuilt->getPosition();
  const uint32_t uBuiltColour = pBuilt->getColor();
  const Vec3 builtOrigin = pBuilt->getBody()->getGridOrigin();
  pBuilt.reset();
  // A box dropped on the flat ground comes to rest on it.
  btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
  box.initializePolyhedralFeatures();
  pWorld->m_pPhysics->getDynamicsWorld()->getDispatchInfo().m_enableSatConvex = true;
  btCompoundShape shape;
  shape.addChildShape(btTransform::getIdentity(), &box);
  btTransform start = btTransform::getIdentity();
  start.setOrigin(btVector3(40.0f, 40.0f, 6.0f));
  auto pBox =
      std::make_shared<BodyPhysicsProxy>(uWorld, 9001, &shape, 10.0f, start, BodyPhysicsProxyFlags::Dynamic);
  pWorld->m_pPhysics->addBodyProxyPair(pBox);
  for (int i = 0; i < 420; ++i)
    frame();
  EXPECT_NEAR(pBox->m_pDynamicsWorldRigidBody->getWorldTransform().getOrigin().z(), 0.5f, 0.25f);
  EXPECT_LT(pBox->m_pDynamicsWorldRigidBody->getLinearVelocity().length(), 0.05f);
  pWorld->m_pPhysics->removeBodyProxyPair(pBox);
  EXPECT_NEAR(pCharacter->getWorldPosition().z, 0.0f, 1.0f) << "still standing";
  const Vec3 standing = pCharacter->getWorldPosition();
  ASSERT_NE(g_rigworkPlayerManager, nullptr);
  const int32_t iHostPlayerId = g_rigworkPlayerManager->getPlayerByUserId(g_localUserId)->m_iId;

  state.stop();
  g_rigworkTaskManager = pPrevious;
  tasks.stop();
  EXPECT_TRUE(m_log.contains("Forcing a save"));
  EXPECT_TRUE(m_log.contains("Cleaning up ListenServer"));
  EXPECT_EQ(state.getGameInstance(), nullptr);
  // The game's clean-up stopped the world's cell work before its terrain shut down; every cell
  // went.
  for (const char* szCheck : {"m_bShutdown || SharedCore::isChallengeMode()", "m_vecUpdatedCells.empty()",
                              "m_mapCells.empty()", "m_vecNodeCells.empty() && m_mapSurfaceCells.empty()"})
    EXPECT_FALSE(m_log.asserted(szCheck)) << szCheck;

  // The save holds the game: its mode reads back.
  ASSERT_TRUE(std::filesystem::exists(sSave));
  EXPECT_EQ(DatabaseManager::readGameInfo(sSave).m_eGameMode, 1u);

  // Opened again, the save gives the host back its own player, standing where it stood.
  GameStartupParams reopened;
  reopened.m_bListenServer = true;
  reopened.m_gameInfo = DatabaseManager::readGameInfo(sSave);
  reopened.m_sSavePath = sSave;
  PlayState again(&reopened);
  again.setTransport(&transport);
  const LoadProgress reload = loadToEnd(again);
  ASSERT_EQ(reload.eStatus, LoadProgress::Done) << reload.fProgress << "\n" << m_log.all();
  ASSERT_NE(g_rigworkPlayerManager, nullptr);
  const std::shared_ptr<Player> pBack = g_rigworkPlayerManager->getPlayerByUserId(g_localUserId);
  ASSERT_TRUE(pBack);
  EXPECT_EQ(pBack->m_iId, iHostPlayerId) << "a new player was made for the returning host";
  // ... once the game runs, its character back where it stood (made when its saved cell is in,
  // not at the spawn), and the block it built, read back whole by the static world's one request
  // for all its stored objects, in the body it stood in.
  TaskManager tasksAgain;
  ASSERT_EQ(tasksAgain.start(), 0);
  g_rigworkTaskManager = &tasksAgain;
  again.start();
  // The cell and the save's task are read in the background, on a shared machine maybe slowly:
  // frames for up to thirty seconds.
  const auto waitUntil = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((!g_rigworkCreationManager->getChildShape(uBuiltId) || !pBack->getCharacter()) &&
         std::chrono::steady_clock::now() < waitUntil) {
    again.update(1.0f / 60.0f);
    again.startWorldTasks();
    again.frameUpdate(1.0f / 60.0f);
    again.startGameTask();
    tasksAgain.waitForCollection();
    again.postRender(1.0f / 60.0f);
  }
  const std::shared_ptr<Character> pBackCharacter = pBack->getCharacter();
  ASSERT_TRUE(pBackCharacter) << m_log.all();
  EXPECT_NEAR(pBackCharacter->getWorldPosition().x, standing.x, 0.05f);
  EXPECT_NEAR(pBackCharacter->getWorldPosition().y, standing.y, 0.05f);
  EXPECT_NEAR(pBackCharacter->getWorldPosition().z, standing.z, 0.05f);
  const std::shared_ptr<World> pBackWorld = g_rigworkWorldManager->getWorld(uWorld);
  ASSERT_TRUE(pBackWorld);
  EXPECT_NE(pBackWorld->getPresentFeatures(0, 0) & CellFeature::Creations, 0u);
  EXPECT_TRUE(pBackWorld->getPendingDatabaseRequests(0, 0).empty()) << "the whole-world load finished";
  const std::shared_ptr<ChildShape> pBackShape = g_rigworkCreationManager->getChildShape(uBuiltId);
  ASSERT_TRUE(pBackShape) << m_log.all();
  EXPECT_EQ(pBackShape->getUuid(), builtUuid);
  EXPECT_EQ(pBackShape->getPosition(), builtCell);
  EXPECT_EQ(pBackShape->getColor(), uBuiltColour);
  ASSERT_TRUE(pBackShape->getBody());
  EXPECT_EQ(pBackShape->getBody()->getWorldId(), uWorld);
  EXPECT_LT(glm::length(pBackShape->getBody()->getGridOrigin() - builtOrigin), 1e-4f);
  again.stop();
  g_rigworkTaskManager = pPrevious;
  tasksAgain.stop();
}

// The texts read during a game are cached while the play state exists: a load that finishes drops
// the texts marked for dropping and keeps the others, leaving the game empties the cache, and the
// cache goes with the state.
TEST_F(PlayStateTest, TheTextCacheDropsMarkedTextsWhenALoadFinishesAndEmptiesWhenTheGameIsLeft) {
  ASSERT_FALSE(FileCache::exists());
  const std::string sKept = (m_dir / "kept.json").string();
  const std::string sMarked = (m_dir / "marked.json").string();
  auto write = [](const std::string& sPath, const char* szText) {
    std::ofstream(sPath, std::ios::binary) << szText;
  };
  auto read = [](const std::string& sPath, uint32_t uFlags = FileReadFlags::UseCache) {
    const FileCache::Text text = FileCache::readFile(sPath, uFlags);
    return text ? *text : std::string("<null>");
  };
  {
    LoopbackTransport transport(m_network, kHostId);
    GameStartupParams params;
    ASSERT_TRUE(params.prepareNewGame((m_dir / "Cached.db").string(), 1, "", UgcIdPair{}, UgcIdPair{}, {}));
    params.m_bListenServer = true;
    PlayState state(&params);
    state.setTransport(&transport);
    ASSERT_TRUE(FileCache::exists());
    write(sKept, "old kept");
    write(sMarked, "old marked");
    const uint32_t uStore = FileReadFlags::UseCache | FileReadFlags::StoreInCache;
    EXPECT_EQ(read(sKept, uStore), "old kept");
    EXPECT_EQ(read(sMarked, uStore), "old marked");
    EXPECT_EQ(read(sMarked, FileReadFlags::UseCache | FileReadFlags::Mark), "old marked");
    write(sKept, "new kept");
    write(sMarked, "new marked");
    EXPECT_EQ(read(sKept), "old kept");
    EXPECT_EQ(read(sMarked), "old marked");

    const LoadProgress result = loadToEnd(state);
    ASSERT_EQ(result.eStatus, LoadProgress::Done) << m_log.all();
    EXPECT_EQ(read(sKept), "old kept");
    EXPECT_EQ(read(sMarked), "new marked");

    state.stop();
    EXPECT_EQ(read(sKept), "new kept");
    EXPECT_TRUE(FileCache::exists());
  }
  EXPECT_FALSE(FileCache::exists());
}

// A transport from outside serves one state after another: a state that stopped takes its status
// callback back and leaves the next state's alone, even when it is destroyed after that one loaded.
TEST_F(PlayStateTest, AStoppedStateLeavesTheNextStatesStatusCallbackOnASharedTransport) {
  LoopbackTransport transport(m_network, kHostId);
  GameStartupParams params;
  ASSERT_TRUE(params.prepareNewGame((m_dir / "Shared.db").string(), 1, "", UgcIdPair{}, UgcIdPair{}, {}));
  params.m_bListenServer = true;
  auto pFirst = std::make_unique<PlayState>(&params);
  pFirst->setTransport(&transport);
  ASSERT_EQ(loadToEnd(*pFirst).eStatus, LoadProgress::Done) << m_log.all();
  EXPECT_TRUE(transport.hasStatusCallback());
  pFirst->stop();
  EXPECT_FALSE(transport.hasStatusCallback()) << "taken back when the game is left";

  GameStartupParams reopened;
  reopened.m_bListenServer = true;
  reopened.m_gameInfo = DatabaseManager::readGameInfo(params.m_sSavePath);
  reopened.m_sSavePath = params.m_sSavePath;
  PlayState second(&reopened);
  second.setTransport(&transport);
  ASSERT_EQ(loadToEnd(second).eStatus, LoadProgress::Done) << m_log.all();
  ASSERT_TRUE(transport.hasStatusCallback());
  pFirst.reset();
  EXPECT_TRUE(transport.hasStatusCallback()) << "the first state's end leaves the second's callback";
  second.stop();
  EXPECT_FALSE(transport.hasStatusCallback());
}

TEST_F(PlayStateTest, AHostWithoutAGameModeFailsAtOnceWithoutAListenServer) {
  LoopbackTransport transport(m_network, kHostId);
  GameStartupParams params;
  params.m_bListenServer = true;
  PlayState state(&params);
  state.setTransport(&transport);
  EXPECT_EQ(state.load().eStatus, LoadProgress::Failed);
  EXPECT_TRUE(m_log.contains("Invalid game mode"));
  EXPECT_EQ(state.getListenServer(), nullptr);
}

TEST_F(PlayStateTest, ASaveThatCannotBeOpenedFailsTheLoadAndIsLeftAsItWas) {
  LoopbackTransport transport(m_network, kHostId);
  const std::string sSave = (m_dir / "Broken.db").string();
  const std::string sBytes = "this is not a save database, but it must survive the attempt";
  std::ofstream(sSave, std::ios::binary) << sBytes;
  GameStartupParams params;
  params.m_bListenServer = true;
  params.m_gameInfo.m_eGameMode = 1;
  params.m_sSavePath = sSave;
  PlayState state(&params);
  state.setTransport(&transport);
  bool bFailed = false;
  try {
    bFailed = loadToEnd(state).eStatus == LoadProgress::Failed;
  } catch (const RigworkException&) {
    bFailed = true;
  }
  EXPECT_TRUE(bFailed);
  state.stop();
  std::ifstream in(sSave, std::ios::binary);
  const std::string sAfter((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(sAfter, sBytes);
}

// A host that takes the connection but never answers: the connecting stage runs out after 60
// seconds with the time-out, never a wait forever.
TEST_F(PlayStateTest, AJoinWhoseHostNeverAnswersEndsInTheConnectionTimeOut) {
  LoopbackTransport hostTransport(m_network, kHostId);
  LoopbackTransport clientTransport(m_network, kClientId);
  SteamNetworkServer silentHost(hostTransport);
  ASSERT_TRUE(silentHost.start());
  ASSERT_TRUE(silentHost.listen());
  auto now = std::chrono::steady_clock::now();
  GameStartupParams params;
  params.m_uHostSteamId = kHostId;
  params.m_sPassphrase = "x";
  PlayState state(&params);
  state.setTransport(&clientTransport);
  state.setClock([&now] { return now; });
  for (int i = 0; i < 20; ++i)
    ASSERT_EQ(state.load().eStatus, LoadProgress::InProgress) << m_log.all();
  EXPECT_EQ(state.getConnectionTimeoutIndex(), 1);
  now += std::chrono::seconds(59);
  EXPECT_EQ(state.load().eStatus, LoadProgress::InProgress);
  now += std::chrono::seconds(2);
  EXPECT_THROW(state.load(), ConnectionTimeoutException);
  EXPECT_TRUE(m_log.contains("Timeout exception triggered"));
  state.stop();
  EXPECT_EQ(state.getNetworkClient(), nullptr);
  silentHost.shutdown();
}

// A host that accepts the join but never sends the world it lists in the game's initial data: the
// client waits in the initialisation-data stage and runs out after 60 seconds with the time-out.
// The host runs without the client's data managers, as it would in its own process.
TEST_F(PlayStateTest, AJoinWhoseWorldNeverArrivesEndsInTheTimeOut) {
  LoopbackTransport hostTransport(m_network, kHostId);
  LoopbackTransport clientTransport(m_network, kClientId);
  SteamNetworkServer host(hostTransport);
  ASSERT_TRUE(hostCreativeGame(host, hostTransport));
  auto hostReceive = [&host, &hostTransport] { receiveAsHostAlone(hostTransport, host); };
  // The world record of world 1, listed but never sent.
  host.m_gameInfo.m_initializationGenericDataKeys.push_back(
      BlobDataKey(Uuid::fromString("3ff36c8b-93f7-4428-ae4d-429a6f0cf77d"), 1));
  auto now = std::chrono::steady_clock::now();
  GameStartupParams params;
  params.m_uHostSteamId = kHostId;
  params.m_sPassphrase = "x";
  PlayState state(&params);
  state.setTransport(&clientTransport);
  state.setClock([&now] { return now; });
  for (int i = 0; i < 200 && state.getConnectionTimeoutIndex() != 2; ++i) {
    hostReceive();
    ASSERT_EQ(state.load().eStatus, LoadProgress::InProgress) << m_log.all();
  }
  ASSERT_EQ(state.getConnectionTimeoutIndex(), 2)
      << m_log.all().substr(m_log.all().size() > 3000 ? m_log.all().size() - 3000 : 0);
  EXPECT_TRUE(m_log.contains("Receiving initialization data..."));
  for (int i = 0; i < 20; ++i) {
    hostReceive();
    ASSERT_EQ(state.load().eStatus, LoadProgress::InProgress);
  }
  now += std::chrono::seconds(59);
  EXPECT_EQ(state.load().eStatus, LoadProgress::InProgress);
  EXPECT_FALSE(m_log.contains("Gui layouts initialized"));
  now += std::chrono::seconds(2);
  EXPECT_THROW(state.load(), ConnectionTimeoutException);
  EXPECT_TRUE(m_log.contains("Timeout exception triggered"));
  state.stop();
  host.shutdown();
}

// A client's frame with ticks hands the object tick data it buffered to the objects once, so the
// buffer never grows from frame to frame; a frame without a tick leaves it for the next one.
TEST_F(PlayStateTest, AClientsFrameWithTicksAppliesTheBufferedObjectTickData) {
  LoopbackTransport hostTransport(m_network, kHostId);
  LoopbackTransport clientTransport(m_network, kClientId);
  SteamNetworkServer host(hostTransport);
  ASSERT_TRUE(hostCreativeGame(host, hostTransport));
  GameStartupParams params;
  params.m_uHostSteamId = kHostId;
  params.m_sPassphrase = "x";
  PlayState state(&params);
  state.setTransport(&clientTransport);
  for (int i = 0; i < 200 && state.getConnectionTimeoutIndex() != 2; ++i) {
    receiveAsHostAlone(hostTransport, host);
    ASSERT_EQ(state.load().eStatus, LoadProgress::InProgress) << m_log.all();
  }
  ASSERT_NE(state.getNetworkClient(), nullptr);
  NetObjReceiver* pReceiver = state.getNetworkClient()->getNetObjReceiver();
  ASSERT_NE(pReceiver, nullptr);
  auto buffer = [pReceiver] {
    BitStream message;
    message.Write(uint32_t(100)); // the host's tick
    message.Write(uint32_t(90));  // the client tick it echoes
    pReceiver->receiveLowPriority(message);
  };
  struct Row {
    const char* szName;
    float fDt;
    int iBuffered;
    size_t uLeft;
  };
  for (const Row& row : {Row{"a frame without a tick keeps them", 0.01f, 2, 2},
                         Row{"a frame with a tick applies them all", 0.03f, 1, 0},
                         Row{"and the next one what came since", 0.03f, 1, 0}}) {
    SCOPED_TRACE(row.szName);
    for (int i = 0; i < row.iBuffered; ++i)
      buffer();
    state.update(row.fDt);
    EXPECT_EQ(pReceiver->getQueuedLowPriorityCount(), row.uLeft);
  }
  state.stop();
  host.shutdown();
}

// A joining client makes its managers before the host has told it the game: it takes the host's
// game mode for its harvestable definitions (mode 2 reads the game data's sets) and refuses a
// host whose developer mode is not its own.
TEST_F(PlayStateTest, AJoiningClientTakesTheHostsModeAndRefusesAnotherDeveloperMode) {
  const struct {
    bool bHostDev;
    bool bClientDev;
    bool bRefused;
  } arrCases[] = {{false, false, false}, {true, true, false}, {true, false, true}, {false, true, true}};
  for (const auto& c : arrCases) {
    SCOPED_TRACE(std::string("host ") + (c.bHostDev ? "dev" : "plain") + ", client " +
                 (c.bClientDev ? "dev" : "plain"));
    LoopbackNetwork network;
    LoopbackTransport hostTransport(network, kHostId);
    LoopbackTransport clientTransport(network, kClientId);
    SteamNetworkServer host(hostTransport);
    ASSERT_TRUE(hostCreativeGame(host, hostTransport, c.bHostDev));
    GameStartupParams params;
    params.m_uHostSteamId = kHostId;
    params.m_sPassphrase = "x";
    params.m_gameInfo.m_bModDeveloperMode = c.bClientDev;
    PlayState state(&params);
    state.setTransport(&clientTransport);
    bool bThrown = false;
    try {
      // The client waits for the initialisation data the host never sends once it is past the
      // content and manager steps.
      for (int i = 0; i < 200 && state.getConnectionTimeoutIndex() != 2; ++i) {
        receiveAsHostAlone(hostTransport, host);
        ASSERT_EQ(state.load().eStatus, LoadProgress::InProgress) << m_log.all();
      }
    } catch (const ModDeveloperFlagMismatch& e) {
      bThrown = true;
      EXPECT_STREQ(e.what(), "Server started with mismatching developer mode flags.");
    }
    EXPECT_EQ(bThrown, c.bRefused);
    if (!c.bRefused) {
      ASSERT_EQ(state.getConnectionTimeoutIndex(), 2);
      EXPECT_EQ(state.getGameInstance()->getGameInfo().m_eGameMode, 2u);
      ASSERT_NE(g_rigworkHarvestableManager, nullptr);
      EXPECT_TRUE(g_rigworkHarvestableManager->areDefinitionsLoaded());
      EXPECT_GT(g_rigworkHarvestableManager->getHarvestableDataCount(), 0u);
    }
    state.stop();
    host.shutdown();
  }
}

} // namespace

} // namespace play_state_test
