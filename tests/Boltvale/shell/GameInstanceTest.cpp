// The game instance: its staged set-up in the fixed order with its progress values, the teardown
// in its own order, the tick accumulator, and frames of two ticks beside any number of worlds on
// the task manager's frame tasks.
#include "Boltvale/shell/GameInstance.h"
#include "Boltvale/hud/InGameGuiManager.h"
#include "Boltvale/net/CharacterManagerClient.h"
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/shell/LayerRegistrations.h"
#include "body/Joint.h"
#include "body/PhysicsProxy.h"

#include "body/Lift.h"
#include "body/LiftManager.h"
#include "body/RigidBody.h"
#include "character/AnimatedCharacter.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/FrameGlobals.h"
#include "core/GameSettings.h"
#include "core/blob/BlobData.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/BitStream.h"
#include "core/io/DirectoryManager.h"
#include "core/net/SharedCore.h"
#include "core/task/TaskManager.h"
#include "core/task/ThreadContext.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "effect/AudioManager.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "gameplay/BuilderGuide.h"
#include "gameplay/GameScript.h"
#include "gameplay/PictureExporter.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "interactable/ControllerBase.h"
#include "interactable/PartControllers.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "physics/PhysicsBase.h"
#include "physics/ProjectileManager.h"
#include "physics/ProjectileWorld.h"
#include "renderer/RenderStateManager.h"
#include "request/CreationImporter.h"
#include "request/RequestManager.h"
#include "script/LuaCallRecord.h"
#include "script/LuaManager.h"
#include "script/LuaVM.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "support/EffectTestSupport.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "terrain/TerrainScriptEnv.h"
#include "terrain/Visited.h"
#include "ugc/ProgressionManager.h"
#include "ugc/SteamWorkshopManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"
#include "unit/Unit.h"
#include "unit/UnitManager.h"
#include "world/CellFeature.h"
#include "world/SimplePhysicsTerrain.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <gtest/gtest.h>

#include <json/reader.h>
#include <json/value.h>

#include <lua.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace game_instance_test {

namespace {

GameInfo creativeInfo() {
  GameInfo info;
  info.m_eGameMode = 1;
  return info;
}

// The lines that contain any of the fragments, in the order they were logged.
std::vector<std::string> linesStarting(const LogCapture& log, const std::string& sPrefix) {
  std::vector<std::string> vecOut;
  for (const std::string& sLine : log.texts()) {
    const size_t uAt = sLine.find(sPrefix);
    if (uAt != std::string::npos) vecOut.push_back(sLine.substr(uAt));
  }
  return vecOut;
}

class GameInstanceTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    DirectoryManager::addKey("$GAME_DATA", std::string(szData ? szData : "data") + "/Data");
  }
  LogCapture m_log{LogCapture::Asserts::Apart};
};

TEST_F(GameInstanceTest, ManagersComeInSixBatchesInTheirOrderAndOnlyTheHostGetsAChatServer) {
  struct Case {
    bool bServer;
    uint32_t eMode;
  };
  for (const Case& c : {Case{true, 1}, Case{false, 255}}) {
    m_log.clear();
    GameInstance game(c.bServer, [&] {
      GameInfo info;
      info.m_eGameMode = c.eMode;
      return info;
    }());
    std::vector<std::pair<int32_t, float>> vecSteps;
    for (int i = 0; i < 7; ++i) {
      const LoadProgress p = game.initManagers();
      vecSteps.emplace_back(p.eStatus, p.fProgress);
    }
    const std::vector<std::pair<int32_t, float>> vecExpected = {{1, 0.05f}, {1, 0.1f}, {1, 0.2f}, {1, 0.3f},
                                                                {1, 0.8f},  {1, 1.0f}, {2, 1.0f}};
    EXPECT_EQ(vecSteps, vecExpected) << "server " << c.bServer;
    std::vector<std::string> vecExpectedLines = {
        "Initializing MessageManager",     "Initializing ShapeManager",
        "Initializing ContainerManager",   "Initializing ToolManager",
        "Initializing PlayerManager",      "Initializing CreationManager",
        "Initializing CharacterManager",   "Initializing HarvestableManager",
        "Initializing WorldManager",       "Initializing ScriptDataManager",
        "Initializing RequestManager",     "Initializing GenericDataManager",
        "Initializing AreaTriggerManager", "Initializing TerraformingManager",
        "Initializing PortalManager",      "Initializing UnitManager",
        "Initializing Pathfinder"};
    if (c.bServer) vecExpectedLines.push_back("Initializing ChatServer");
    vecExpectedLines.push_back("Initializing InGameGuiManager");
    EXPECT_EQ(linesStarting(m_log, "Initializing "), vecExpectedLines);
    EXPECT_TRUE(m_log.asserts().empty());
    game.cleanup();
  }
}

TEST_F(GameInstanceTest, AHostWithoutAGameModeTripsTheRoleCheck) {
  GameInstance game(true, GameInfo{});
  EXPECT_EQ(m_log.exactAssertCount("m_bIsServer == ( m_gameInfo.m_eGameMode != EGameMode::Error )"), 1u);
}

TEST_F(GameInstanceTest, EffectManagersComeOneACallAndTheDebrisEffectLimitDefaultsTo64) {
  GameInstance game(true, creativeInfo());
  std::vector<float> vecProgress;
  LoadProgress p;
  for (int i = 0; i < 7; ++i) {
    p = game.initEffectManagers();
    vecProgress.push_back(p.fProgress);
    if (i < 6) {
      EXPECT_EQ(p.eStatus, LoadProgress::InProgress);
    }
  }
  EXPECT_EQ(p.eStatus, LoadProgress::Done);
  EXPECT_EQ(vecProgress, (std::vector<float>{0.2f, 0.3f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f}));
  EXPECT_EQ(game.getDebrisEffectId(), EffectManager::hashName("Explosion - Debris"));
  EXPECT_EQ(game.getDebrisEffectLimit(), 64u);
  EXPECT_EQ(linesStarting(m_log, "Initializing "),
            (std::vector<std::string>{"Initializing ParticleSystemManager...",
                                      "Initializing EffectManager...", "Initializing CollisionEffects..."}));
  game.cleanup();
}

TEST_F(GameInstanceTest, TheContentListRunsOnceAndTheLuaManagerOnce) {
  GameInstance game(true, creativeInfo());
  EXPECT_EQ(game.installContent().eStatus, LoadProgress::InProgress);
  const size_t uLines = m_log.size();
  EXPECT_EQ(game.installContent().eStatus, LoadProgress::Done);
  EXPECT_EQ(m_log.size(), uLines);
  const LoadProgress first = game.loadLuaManager();
  EXPECT_EQ(first.eStatus, LoadProgress::InProgress);
  EXPECT_TRUE(m_log.contains("Initializing LuaManager as server..."));
  EXPECT_TRUE(m_log.contains("LuaManager initialized"));
  EXPECT_EQ(game.loadLuaManager().eStatus, LoadProgress::Done);
  game.cleanup();
}

TEST_F(GameInstanceTest, TheHostTakesTheWorldRecipesTheSaveKeptWhenItSetsUpItsWorlds) {
  // A recipe as the save holds it: written by a host's world records, read back from the file
  // (the record is made by a manager of its own).
  NetObjManager host; // the listen server's: this process hosts
  WorldInfo saved;
  saved.iSeed = 77;
  saved.sScriptFile = "$GAME_DATA/Scripts/game/worlds/CreativeWorld.lua";
  saved.sScriptClass = "CreativeFlatWorld";
  BitStream stream;
  saved.write(stream);
  GameInstance game(true, creativeInfo());
  while (game.initManagers().eStatus != LoadProgress::Done) {
  }
  while (game.initEffectManagers().eStatus != LoadProgress::Done) {
  }
  game.loadLuaManager();
  game.initProjectileSystem();
  game.initMeleeManager();
  BlobDataManager writer(1, 2, 3, 4);
  writer.setRawData(BlobDataKey(WorldManager::kStoredWorldInfoChannel, 9), 9, 3, stream.GetData(),
                    (stream.GetNumberOfBitsUsed() + 7) / 8);
  std::vector<BlobDataPtr> vecStored = writer.takeDatabaseUpdates();
  ASSERT_EQ(vecStored.size(), 1u);
  ASSERT_NE(g_rigworkGenericDataManager, nullptr);
  g_rigworkGenericDataManager->setData(vecStored.front(), true); // the start area's keyed data
  WorldInfo info;
  EXPECT_FALSE(g_rigworkWorldManager->getWorldInfo(9, info));
  while (game.initWorld().eStatus != LoadProgress::Done) {
  }
  ASSERT_TRUE(g_rigworkWorldManager->getWorldInfo(9, info));
  EXPECT_EQ(info.iSeed, 77);
  EXPECT_EQ(info.sScriptClass, "CreativeFlatWorld");
  game.cleanupGameObjects();
  game.cleanup();
}

TEST_F(GameInstanceTest, AClassicSaveWithWorld0sTerrainButNoRecipeGetsWorld0Again) {
  struct Case {
    const char* szName;
    uint32_t uMode;
    bool bTerrainData, bRecipe;
    bool bMade;
  };
  const Case arrCases[] = {
      {"classic, terrain data, no recipe", 2, true, false, true},
      {"classic without terrain data", 2, false, false, false},
      {"classic with a recipe", 2, true, true, false},
      {"another mode", 1, true, false, false},
  };
  DirectoryManager directories; // the world script class is read from the default content
  SetUp();
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    NetObjManager host;
    GameInfo info = creativeInfo();
    info.m_eGameMode = c.uMode;
    info.m_uSeed = 4242;
    GameInstance game(true, info);
    while (game.initManagers().eStatus != LoadProgress::Done) {
    }
    while (game.initEffectManagers().eStatus != LoadProgress::Done) {
    }
    game.loadLuaManager();
    game.initProjectileSystem();
    game.initMeleeManager();
    ASSERT_NE(g_rigworkScriptDataManager, nullptr);
    const char value[] = "terrain";
    if (c.bTerrainData)
      g_rigworkScriptDataManager->setRawData(BlobDataKey(terrain::TerrainScriptData::kTerrainDataChannel, 0),
                                             0, 7, value, sizeof(value));
    if (c.bRecipe) g_rigworkWorldManager->storeWorldInfo(0, WorldInfo{});
    while (game.initWorld().eStatus != LoadProgress::Done) {
    }
    const std::shared_ptr<World> pWorld = g_rigworkWorldManager->getPendingWorld(0);
    ASSERT_EQ(bool(pWorld), c.bMade);
    if (pWorld) {
      WorldInfo recipe;
      ASSERT_TRUE(g_rigworkWorldManager->getWorldInfo(0, recipe));
      EXPECT_EQ(recipe.iSeed, 4242);
      EXPECT_EQ(recipe.sScriptFile, "$GAME_DATA/Scripts/game/worlds/ClassicCreativeTerrainWorld.lua");
      EXPECT_EQ(recipe.sScriptClass, "ClassicCreativeTerrainWorld");
      EXPECT_EQ(pWorld->m_worldScriptSettings.sTerrainScript,
                "$GAME_DATA/Scripts/terrain/CreativeTerrain.lua");
    }
    game.cleanupGameObjects();
    game.cleanup();
  }
}

TEST_F(GameInstanceTest, TeardownReleasesWhatExistsInItsOrder) {
  GameInstance game(true, creativeInfo());
  while (game.initManagers().eStatus != LoadProgress::Done) {
  }
  while (game.initEffectManagers().eStatus != LoadProgress::Done) {
  }
  game.loadLuaManager();
  game.initProjectileSystem();
  game.initMeleeManager();
  while (game.initWorld().eStatus != LoadProgress::Done) {
  }
  m_log.clear();
  game.cleanupGameObjects();
  game.cleanup();
  EXPECT_EQ(linesStarting(m_log, "Cleaning up "),
            (std::vector<std::string>{
                "Cleaning up game objects",          "Cleaning up ChatServer",
                "Cleaning up InGameGuiManager",      "Cleaning up HarvestableManager",
                "Cleaning up ProjectileManager",     "Cleaning up MeleeManager",
                "Cleaning up CreationManager",       "Cleaning up Pathfinder",
                "Cleaning up UnitManager",           "Cleaning up CharacterManager",
                "Cleaning up ToolManager",           "Cleaning up CollisionEffects",
                "Cleaning up DebrisManager",         "Cleaning up RagdollManager",
                "Cleaning up ParticleSystemManager", "Cleaning up ClientWorld",
                "Cleaning up PlayerManager",         "Cleaning up WorldManager",
                "Cleaning up ShapeManager",          "Cleaning up ScriptDataManager",
                "Cleaning up RequestManager",        "Cleaning up GenericDataManager",
                "Cleaning up MessageManager",        "Cleaning up EffectManager",
                "Cleaning up AreaTriggerManager",    "Cleaning up TerraformingManager",
                "Cleaning up PortalManager",         "Cleaning up LuaManager and Interfaces"}));
  // A second teardown finds nothing left.
  m_log.clear();
  game.cleanup();
  EXPECT_TRUE(linesStarting(m_log, "Cleaning up ").empty());
  EXPECT_EQ(g_rigworkWorldManager, nullptr);
}

// After the managers, the game's end lets go of the script API's builder guides, the level being
// played and the workshop items the game loaded.
TEST_F(GameInstanceTest, TheEndLetsGoOfBuilderGuidesTheLevelAndTheGamesWorkshopItems) {
  TempDir dir;
  std::filesystem::create_directories(dir / "Workshop" / "100");
  std::ofstream(dir / "Workshop" / "100" / "description.json")
      << R"({ "name": "Hundred", "type": 3, "version": 1, "localId": "6f1b1f0e-8d47-4f4e-9a36-3b2b1c7f0a01" })";
  UgcManager ugc((dir / "ugccache.json").string(), "");
  SteamWorkshopManager workshop((dir / "Workshop").string());
  workshop.init(ugc);
  ProgressionManager progression(dir.str());
  progression.setCurrentLevel(Uuid::generateRandom());

  GameInfo info = creativeInfo();
  info.m_vecUsedUgcIdPairs.push_back(UgcIdPair{100, Uuid()});
  GameInstance game(true, info);
  while (game.initManagers().eStatus != LoadProgress::Done) {
  }
  game.loadLuaManager();
  EXPECT_NE(g_rigworkBuilderGuideManager, nullptr);
  ASSERT_EQ(game.installContent().eStatus, LoadProgress::InProgress);
  EXPECT_EQ(workshop.getItemsInUse(), (std::set<uint64_t>{100}));
  game.cleanupGameObjects();
  game.cleanup();
  EXPECT_EQ(g_rigworkBuilderGuideManager, nullptr);
  EXPECT_TRUE(progression.getCurrentLevel().isNil());
  EXPECT_TRUE(workshop.getItemsInUse().empty());
  EXPECT_EQ(ugc.getContent(UgcIdPair{100, Uuid()}), nullptr);
}

TEST_F(GameInstanceTest, AHalfLoadedInstanceReleasesOnlyWhatItMade) {
  GameInstance game(false, GameInfo{});
  game.initManagers();
  game.initManagers();
  game.cleanup();
  EXPECT_EQ(linesStarting(m_log, "Cleaning up "),
            (std::vector<std::string>{"Cleaning up ShapeManager", "Cleaning up MessageManager"}));
}

TEST(GameInstanceProgress, RemapPutsAStepIntoItsBand) {
  struct Case {
    LoadProgress step;
    int32_t iStatus;
    float fProgress;
  };
  for (const Case& c : {Case{LoadProgress::done(), 1, 0.1f}, Case{LoadProgress::inProgress(0.5f), 1, 0.075f},
                        Case{LoadProgress{LoadProgress::Failed, 0.7f}, 0, 0.0f}}) {
    const LoadProgress p = GameInstance::remapProgress(c.step, 0.05f, 0.1f);
    EXPECT_EQ(p.eStatus, c.iStatus);
    EXPECT_NEAR(p.fProgress, c.fProgress, 1e-6f);
  }
  LogCapture log(LogCapture::Asserts::Apart);
  GameInstance::remapProgress(LoadProgress::done(), 0.5f, 0.5f);
  EXPECT_EQ(log.exactAssertCount("fDiff > 0"), 1u);
}

TEST(GameInstanceTicks, FrameTimeTurnsIntoAtMostTwoTicksAndSkipsTheRest) {
  struct Case {
    float fStart;
    float fDt;
    uint32_t uTicks;
    uint32_t uSkipped;
    float fLeft;
  };
  for (const Case& c : {Case{0.0f, 0.024f, 0, 0, 0.024f}, Case{0.024f, 0.002f, 1, 0, 0.001f},
                        Case{0.02f, 0.075f, 2, 1, 0.02f}, Case{0.0f, 0.025f, 1, 0, 0.0f},
                        Case{0.0f, 0.21f, 2, 6, 0.01f}, Case{0.0f, 0.0f, 0, 0, 0.0f}}) {
    GameInstance::Ticks ticks;
    ticks.m_fTickTime = c.fStart;
    ticks.m_uTick = 100;
    ticks.m_uTickCount = 2;
    GameInstance::accumulateTicks(ticks, c.fDt);
    EXPECT_EQ(ticks.m_uTickCount, c.uTicks) << c.fStart << " + " << c.fDt;
    EXPECT_EQ(ticks.m_uSkippedTicks, c.uSkipped) << c.fStart << " + " << c.fDt;
    EXPECT_NEAR(ticks.m_fTickTime, c.fLeft, 1e-5f) << c.fStart << " + " << c.fDt;
    EXPECT_EQ(ticks.m_uTick, 100 + c.uTicks);
    EXPECT_EQ(ticks.m_uPrevTickCount, 2u);
  }
}

// Frames of two ticks on the real frame tasks: every world's physics task and the logic task meet
// between the ticks, whatever the number of worlds.
TEST_F(GameInstanceTest, TwoTickFramesMeetBesideAnyNumberOfWorlds) {
  TaskManager tasks;
  ASSERT_EQ(tasks.start(), 0);
  for (uint16_t uWorlds : {uint16_t(1), uint16_t(3), uint16_t(12)}) {
    GameInstance game(true, creativeInfo());
    while (game.initManagers().eStatus != LoadProgress::Done) {
    }
    while (game.initEffectManagers().eStatus != LoadProgress::Done) {
    }
    game.loadLuaManager();
    for (uint16_t w = 1; w <= uWorlds; ++w) {
      auto pWorld = std::make_shared<World>(w);
      pWorld->m_pPhysics = std::make_shared<PhysicsBase>();
      pWorld->m_pPhysics->createWorlds(w);
      game.getWorldManager()->addWorld(pWorld);
    }
    game.start();
    uint32_t uSynced = 0;
    for (int iFrame = 0; iFrame < 10; ++iFrame) {
      g_uSyncedTicks = 0;
      GameInstance::accumulateTicks(game.getTicks(), 0.05f);
      g_uTickCount = game.getTicks().m_uTickCount;
      ASSERT_EQ(g_uTickCount, 2u);
      game.update(0.05f);
      game.startWorldTasks(tasks);
      game.frameUpdate(0.05f);
      tasks.runInCollection(&game);
      tasks.waitForCollection();
      game.tick(0.05f);
      uSynced += g_uSyncedTicks;
    }
    EXPECT_EQ(uSynced, 10u) << uWorlds << " worlds";
    game.cleanupGameObjects();
    game.cleanup();
  }
  tasks.stop();
}

// A part that records every call the frame makes of it, from whichever thread makes it.
class RecordingController : public ControllerBase {
public:
  explicit RecordingController(uint32_t uId) : ControllerBase(uId, 0) {}
  void updateTick(uint32_t uTicks) override { note("updateTick " + std::to_string(uTicks)); }
  void tick() override { note("tick"); }
  void prePhysicsTick() override { note("prePhysicsTick"); }
  void postTick() override { note("postTick"); }
  void frameUpdate(uint32_t uTicks) override { note("frameUpdate " + std::to_string(uTicks)); }
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::exchange(m_vecCalls, {});
  }

private:
  void note(std::string s) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_vecCalls.push_back(std::move(s));
  }
  std::mutex m_mutex;
  std::vector<std::string> m_vecCalls;
};

// One caller for each controller call: the creation manager's passes before the tasks, around
// each physics step and after the tasks, the logic task's tick and the end of every tick. A frame
// without ticks only updates; a frame of two ticks steps the physics twice.
TEST_F(GameInstanceTest, EveryFrameCallsEachControllerOnceInEachOfItsPlaces) {
  TaskManager tasks;
  ASSERT_EQ(tasks.start(), 0);
  GameInstance game(true, creativeInfo());
  while (game.initManagers().eStatus != LoadProgress::Done) {
  }
  while (game.initEffectManagers().eStatus != LoadProgress::Done) {
  }
  game.loadLuaManager();
  game.getWorldManager()->addWorld(std::make_shared<World>(1)); // its physics comes with the update
  CreationManager& creations = *g_rigworkCreationManager;
  auto pBody = std::make_shared<StaticBody>(1u);
  pBody->setWorldId(1);
  NetObj::setSelf(pBody);
  creations.addBody(pBody, nullptr);
  auto pShape = std::make_shared<ChildShape>(2, Uuid(), Vec3i(0, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                             Vec3i(1, 1, 1), 0xFFFFFFFFu);
  NetObj::setSelf(pShape);
  creations.addChildShape(pShape);
  creations.mergeIntoBody(pShape, pBody);
  auto pPart = std::make_shared<RecordingController>(3);
  NetObj::setSelf(pPart);
  pPart->bumpRevision();
  pPart->m_pHostShape = pShape;
  pPart->m_uHostType = ControllerHost::ChildShape;
  pPart->m_uHostId = pShape->getId();
  pShape->m_uControllerId = pPart->getId();
  ASSERT_TRUE(creations.addController(pPart->getId(), pPart));
  game.start();

  struct Frame {
    float fDt;
    std::vector<std::string> vecCalls;
  };
  const std::vector<Frame> vecFrames = {
      {0.025f, {"updateTick 1", "tick", "prePhysicsTick", "postTick", "frameUpdate 1"}},
      {0.01f, {"frameUpdate 0"}},
      {0.06f,
       {"updateTick 2", "tick", "prePhysicsTick", "postTick", "tick", "prePhysicsTick", "postTick",
        "frameUpdate 2"}},
  };
  for (size_t i = 0; i < vecFrames.size(); ++i) {
    g_uSyncedTicks = 0;
    GameInstance::accumulateTicks(game.getTicks(), vecFrames[i].fDt);
    g_uTickCount = game.getTicks().m_uTickCount;
    g_uCurrentTick = game.getTicks().m_uTick;
    game.update(vecFrames[i].fDt);
    game.startWorldTasks(tasks);
    game.frameUpdate(vecFrames[i].fDt);
    tasks.runInCollection(&game);
    tasks.waitForCollection();
    game.tick(vecFrames[i].fDt);
    std::vector<std::string> vecCalls = pPart->take();
    // The logic task and the physics task run side by side: within a tick only the counts are
    // fixed, so each tick's calls are compared as a set.
    std::vector<std::string> vecExpected = vecFrames[i].vecCalls;
    auto sortTicks = [](std::vector<std::string>& v) {
      for (size_t a = 0; a < v.size(); ++a)
        if (v[a] == "tick") {
          const size_t b = size_t(std::find(v.begin() + long(a), v.end(), "postTick") - v.begin());
          std::sort(v.begin() + long(a), v.begin() + long(std::min(b, v.size())));
          a = b;
        }
    };
    sortTicks(vecCalls);
    sortTicks(vecExpected);
    EXPECT_EQ(vecCalls, vecExpected) << "frame " << i;
  }
  game.cleanupGameObjects();
  game.cleanup();
  tasks.stop();
}

// A line the host's player types goes through the host's chat service and comes back into the
// host's own chat window under the player's name, a frame later; the HUD and chat are ticked every
// frame, with or without ticks, and shut down with the instance.
TEST_F(GameInstanceTest, TheHostsChatLineComesBackUnderItsPlayersName) {
  NetObjManager host;
  const uint64_t uPreviousUser = g_localUserId;
  g_localUserId = 42;
  GameInstance game(true, creativeInfo());
  while (game.initManagers().eStatus != LoadProgress::Done) {
  }
  game.loadLuaManager();
  game.start();
  std::shared_ptr<Player> pPlayer = game.getPlayerManager()->addPlayer(1);
  pPlayer->m_uUserId = 42;
  pPlayer->m_sName = "Ann";
  InGameGuiManager& guis = *game.getInGameGuiManager();
  guis.getChatGui().sendLine("hello");
  for (float fDt : {0.01f, 0.01f}) { // frames without ticks
    GameInstance::accumulateTicks(game.getTicks(), fDt);
    g_uTickCount = game.getTicks().m_uTickCount;
    game.update(fDt);
    game.frameUpdate(fDt);
    game.tick(fDt);
  }
  EXPECT_EQ(guis.getTickCount(), 2u);
  ASSERT_EQ(guis.getChatGui().getMessages().size(), 1u);
  EXPECT_EQ(guis.getChatGui().getMessages().back().m_sSender, "#ff8000Ann");
  EXPECT_EQ(guis.getChatGui().getMessages().back().m_sText, "hello");
  game.cleanupGameObjects();
  game.cleanup();
  EXPECT_EQ(g_rigworkInGameGuiManager, nullptr);
  g_localUserId = uPreviousUser;
}

// Which built-in shape sets a game reads: by its mode, and a custom game's by the content it builds
// on (outside custom games that content is not looked at).
TEST_F(GameInstanceTest, AGamesModeAndBaseContentChooseItsBuiltInShapeSets) {
  using Sets = GameInstance::BuiltInShapeSets;
  const struct {
    uint32_t eMode, eBase;
    Sets eExpected;
  } kCases[] = {
      {0, 0, Sets::Creative},   {1, 0, Sets::Creative},  {2, 3, Sets::Creative},  {4, 0, Sets::Creative},
      {7, 0, Sets::Creative},   {8, 0, Sets::Creative},  {16, 0, Sets::Creative}, {3, 0, Sets::None},
      {9, 0, Sets::None},       {13, 0, Sets::None},     {255, 0, Sets::None},    {5, 0, Sets::Challenge},
      {6, 1, Sets::Challenge},  {14, 0, Sets::Survival}, {15, 0, Sets::None},     {15, 1, Sets::Creative},
      {15, 2, Sets::Challenge}, {15, 3, Sets::Survival}, {15, 4, Sets::None},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(GameInstance::builtInShapeSetsFor(c.eMode, c.eBase), c.eExpected)
        << "mode " << c.eMode << " base " << c.eBase;
}

// The shapes of the content installed for a game are read once, after the built-in sets and before
// the shapes are registered; content that is only present on this machine brings none of its own.
TEST_F(GameInstanceTest, AGameReadsTheShapesOfItsInstalledContentAfterItsBuiltInSets) {
  TempDir dir;
  const std::filesystem::path root = dir.path();
  auto write = [&](const std::filesystem::path& path, const std::string& sText) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << sText;
  };
  const char* const kBuiltIn = "aaaaaaaa-0000-4000-8000-000000000001";
  const char* const kInstalled = "bbbbbbbb-0000-4000-8000-000000000002";
  const char* const kPresent = "cccccccc-0000-4000-8000-000000000003";
  write(root / "Data/Objects/Database/rotationsets.json",
        R"({"rotationSet": [{"name": "Default", "rotation": [{"up": "Z", "east": "X"}]}]})");
  write(root / "Data/Objects/Database/shapesets.json",
        R"({"shapeSetList": ["$GAME_DATA/Objects/Database/ShapeSets/game.json"]})");
  write(root / "Data/Objects/Database/ShapeSets/game.json",
        std::string(R"({"blockList": [{"uuid": ")") + kBuiltIn + R"("}]})");
  const struct {
    const char* szFolder;
    const char* szLocalId;
    const char* szBlock;
  } kMods[] = {{"Installed", "0c000000-0000-4000-8000-000000000001", kInstalled},
               {"Present", "0c000000-0000-4000-8000-000000000002", kPresent}};
  for (const auto& mod : kMods) {
    const std::filesystem::path folder = root / "Mods" / mod.szFolder;
    write(folder / "description.json",
          std::string(R"({"name": "N", "type": "Blocks and Parts", "localId": ")") + mod.szLocalId + R"("})");
    write(folder / "Objects/Database/shapesets.shapedb",
          R"({"shapeSetList": ["$CONTENT_DATA/Objects/Database/ShapeSets/mod.json"]})");
    write(folder / "Objects/Database/ShapeSets/mod.json",
          std::string(R"({"blockList": [{"uuid": ")") + mod.szBlock + R"("}]})");
  }
  DirectoryManager directories;
  DirectoryManager::addKey("$GAME_DATA", (root / "Data").string());
  UgcManager content((root / "ugccache.json").string(), "");
  content.registerContentFolder((root / "Mods").string());
  ASSERT_EQ(content.installContents({UgcIdPair{0, Uuid::fromString(kMods[0].szLocalId)}}), 0);

  GameInstance game(true, creativeInfo());
  while (game.initManagers().eStatus != LoadProgress::Done) {
  }
  m_log.clear();
  std::vector<std::pair<int32_t, float>> vecSteps;
  for (int i = 0; i < 5; ++i) {
    const LoadProgress p = game.initShapeSets();
    vecSteps.emplace_back(p.eStatus, p.fProgress);
  }
  const std::vector<std::pair<int32_t, float>> vecExpected = {
      {1, 0.4f}, {1, 0.85f}, {1, 1.0f}, {2, 1.0f}, {2, 1.0f}};
  EXPECT_EQ(vecSteps, vecExpected);
  EXPECT_EQ(linesStarting(m_log, "Loaded "),
            (std::vector<std::string>{"Loaded creative blocks and parts...",
                                      "Loaded content blocks and parts..."}));
  EXPECT_TRUE(m_log.errors().empty()) << m_log.errors().front();
  ASSERT_NE(g_rigworkShapeManager, nullptr);
  EXPECT_TRUE(g_rigworkShapeManager->exists(Uuid::fromString(kBuiltIn)));
  EXPECT_TRUE(g_rigworkShapeManager->exists(Uuid::fromString(kInstalled)));
  EXPECT_FALSE(g_rigworkShapeManager->exists(Uuid::fromString(kPresent)));
}

// Before a game starts its content is checked with every dependency: an item that arrives in the
// workshop folder is installed on the way and then with the rest; a dependency that cannot be had
// fails the load, naming it and the content that needs it, and installs nothing.
TEST_F(GameInstanceTest, AGamesContentIsCheckedWithItsDependenciesBeforeItIsInstalled) {
  const char* const kMod = "0d000000-0000-4000-8000-000000000001";
  const char* const kLibrary = "0d000000-0000-4000-8000-000000000002";
  const struct {
    const char* szName;
    uint64_t uDependencyFileId;
    bool bArrives; // the dependency appears in the workshop folder after start-up
    bool bStarts;
    const char* szMessage;
  } kCases[] = {
      {"arrives in the workshop", 21, true, true, ""},
      {"published, never arrives", 22, false, false,
       "#{UGC_CANNOT_FIND_FILE_ID} 22.\n#{UGC_AFFECTED_ITEMS}:\nGears"},
      {"never published", 0, false, false,
       "#{UGC_UNPUBLISHED_DEPENDENCY}: 0d000000-0000-4000-8000-000000000002.\n#{UGC_AFFECTED_ITEMS}:\nGears"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.szName);
    TempDir dir;
    const std::filesystem::path root = dir.path();
    auto write = [&](const std::filesystem::path& path, const std::string& sText) {
      std::filesystem::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary) << sText;
    };
    write(root / "Mods/Gears/description.json",
          std::string(R"({"name": "Gears", "type": "Blocks and Parts", "localId": ")") + kMod +
              R"(", "dependencies": [{"fileId": )" + std::to_string(c.uDependencyFileId) +
              R"(, "localId": ")" + kLibrary + R"("}]})");
    DirectoryManager directories;
    UgcManager content((root / "ugccache.json").string(), "");
    content.registerContentFolder((root / "Mods").string());
    SteamWorkshopManager workshop((root / "Workshop").string());
    workshop.init(content);
    if (c.bArrives)
      write(root / "Workshop" / std::to_string(c.uDependencyFileId) / "description.json",
            std::string(R"({"name": "Library", "type": "Blocks and Parts", "localId": ")") + kLibrary +
                "\"}");
    GameInfo info = creativeInfo();
    info.m_vecUsedUgcIdPairs = {UgcIdPair{0, Uuid::fromString(kMod)}};
    GameInstance game(true, info);
    m_log.clear();
    LoadProgress p = game.downloadContent();
    for (int i = 0; i < 3 && p.eStatus == LoadProgress::InProgress; ++i) {
      // The check asked for the item: the workshop's frame installs it.
      EXPECT_FLOAT_EQ(p.fProgress, 0.5f);
      workshop.update(0.0f);
      p = game.downloadContent();
    }
    ASSERT_EQ(p.eStatus, c.bStarts ? LoadProgress::Done : LoadProgress::Failed) << p.eStatus;
    if (!c.bStarts) {
      // One line, after the source location: the missing item and the content that needs it.
      const std::vector<std::string> vecErrors = m_log.errors();
      ASSERT_EQ(vecErrors.size(), 1u);
      const std::string sMessage = c.szMessage;
      EXPECT_GE(vecErrors[0].size(), sMessage.size());
      EXPECT_EQ(vecErrors[0].substr(vecErrors[0].size() - std::min(vecErrors[0].size(), sMessage.size())),
                sMessage);
      EXPECT_TRUE(content.getInstalledContents().empty());
      continue;
    }
    EXPECT_TRUE(m_log.errors().empty()) << m_log.errors().front();
    while (game.installContent().eStatus != LoadProgress::Done) {
    }
    std::vector<std::string> vecInstalled;
    for (const auto& pContent : content.getInstalledContents())
      vecInstalled.push_back(pContent->m_sName);
    EXPECT_EQ(vecInstalled, (std::vector<std::string>{"Gears", "Library"}));
    content.uninstallAll();
  }
}

Json::Value cellAt(int32_t iX, int32_t iY, int32_t iZ) {
  Json::Value v;
  v["x"] = iX;
  v["y"] = iY;
  v["z"] = iZ;
  return v;
}

// The default content's engine, on a plate of blocks, turns a wheel on a bearing in the game's own
// physics: the creation manager builds the proxies and the constraint, the logic task ticks the
// engine, the end of tick hands its command to the bearing, and each physics step drives the hinge
// and reads its speed back.
TEST_F(GameInstanceTest, AnEngineTurnsItsBearingInTheGamesPhysics) {
  registerLayerHooks();
  // The shape sets are read through the data roots.
  DirectoryManager directories;
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  DirectoryManager::addKey("$GAME_DATA", std::string(szData ? szData : "data") + "/Data");
  TaskManager tasks;
  ASSERT_EQ(tasks.start(), 0);
  NetObjManager host;
  GameInstance game(true, creativeInfo());
  while (game.initManagers().eStatus != LoadProgress::Done) {
  }
  while (game.initEffectManagers().eStatus != LoadProgress::Done) {
  }
  game.loadLuaManager();
  while (game.initShapeSets().eStatus != LoadProgress::Done) {
  }
  game.getWorldManager()->addWorld(std::make_shared<World>(1));
  auto named = [](const std::string& sName) {
    for (const auto& [uuid, definition] : g_rigworkShapeManager->m_shapeMap)
      if (definition.m_name == sName) return uuid;
    return Uuid();
  };
  Json::Value root;
  root["version"] = 4;
  Json::Value plate;
  plate["type"] = 1;
  for (int iX = 0; iX < 4; ++iX) {
    Json::Value block;
    block["shapeId"] = named("Wood block").toString();
    block["pos"] = cellAt(iX, 0, 0);
    block["bounds"] = cellAt(1, 1, 1);
    plate["childs"].append(block);
  }
  Json::Value hosted;
  hosted["id"] = 1;
  plate["childs"][3]["joints"].append(hosted);
  Json::Value engine;
  engine["shapeId"] = named("Electric engine").toString();
  engine["pos"] = cellAt(0, 0, 1);
  engine["controller"]["id"] = 1;
  engine["controller"]["gear"] = 1;
  Json::Value driven;
  driven["id"] = 1;
  driven["reverse"] = 0;
  engine["controller"]["joints"].append(driven);
  plate["childs"].append(engine);
  Json::Value wheelBody;
  wheelBody["type"] = 0;
  Json::Value wheel;
  wheel["shapeId"] = named("Wheel").toString();
  wheel["pos"] = cellAt(4, -2, -2);
  wheel["joints"].append(hosted);
  wheelBody["childs"].append(wheel);
  root["bodies"].append(plate);
  root["bodies"].append(wheelBody);
  Json::Value bearing;
  bearing["id"] = 1;
  bearing["shapeId"] = named("Bearing").toString();
  bearing["childA"] = 3;
  bearing["childB"] = 5;
  bearing["posA"] = bearing["posB"] = cellAt(4, 0, 0);
  bearing["zaxisA"] = bearing["zaxisB"] = 1;
  bearing["xaxisA"] = bearing["xaxisB"] = 2;
  root["joints"].append(bearing);
  CreationImporter importer(1, 0xFF, *g_rigworkUniqueIdProvider);
  CreationImport import;
  ASSERT_TRUE(importer.importFromJson(root, Vec3(0.0f, 0.0f, 10.0f), Quat(1, 0, 0, 0), import))
      << int(import.resultCode) << " " << import.failedShapeUuid.toString() << " of "
      << g_rigworkShapeManager->m_shapeMap.size();
  addImportedCreation(import);
  ASSERT_EQ(import.vecJoints.size(), 1u);
  auto pBearing = std::dynamic_pointer_cast<RotationalJoint>(import.vecJoints[0]);
  ASSERT_NE(pBearing, nullptr);
  game.start();
  for (int iFrame = 0; iFrame < 40; ++iFrame) {
    g_uSyncedTicks = 0;
    GameInstance::accumulateTicks(game.getTicks(), 0.025f);
    g_uTickCount = game.getTicks().m_uTickCount;
    g_uCurrentTick = game.getTicks().m_uTick;
    game.update(0.025f);
    game.startWorldTasks(tasks);
    game.frameUpdate(0.025f);
    tasks.runInCollection(&game);
    tasks.waitForCollection();
    game.tick(0.025f);
  }
  EXPECT_NE(g_rigworkCreationManager->getJointProxy(pBearing->getId()), nullptr);
  // The blueprint's gear goes the settings path, which no host flushes here: the engine runs in its
  // first gear, half a turn a second.
  EXPECT_NEAR(std::fabs(pBearing->m_fAngularVelocity), 3.1415927f, 0.05f);
  game.cleanupGameObjects();
  game.cleanup();
  tasks.stop();
}

// One frame of the play state's cycle: the ticks, update, the world tasks beside frameUpdate and
// the logic task, then tick.
void runFrame(GameInstance& game, TaskManager& tasks, float fDt) {
  g_uSyncedTicks = 0;
  GameInstance::accumulateTicks(game.getTicks(), fDt);
  g_uTickCount = game.getTicks().m_uTickCount;
  g_uCurrentTick = game.getTicks().m_uTick;
  game.update(fDt);
  game.startWorldTasks(tasks);
  game.frameUpdate(fDt);
  tasks.runInCollection(&game);
  tasks.waitForCollection();
  game.tick(fDt);
}

void startHost(GameInstance& game) {
  while (game.initManagers().eStatus != LoadProgress::Done) {
  }
  while (game.initEffectManagers().eStatus != LoadProgress::Done) {
  }
  game.loadLuaManager();
  game.getWorldManager()->addWorld(std::make_shared<World>(1)); // its physics comes with the update
}

// The calls of the logic side and the main thread in the order they were made (the physics
// tasks' calls are left out: they run beside the logic task).
class CycleLog {
public:
  void note(std::string s) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_vecCalls.push_back(std::move(s));
  }
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::exchange(m_vecCalls, {});
  }

private:
  std::mutex m_mutex;
  std::vector<std::string> m_vecCalls;
};

class LoggingController : public ControllerBase {
public:
  LoggingController(uint32_t uId, CycleLog& log) : ControllerBase(uId, 0), m_log(log) {}
  void updateTick(uint32_t uTicks) override { m_log.note("creation tick " + std::to_string(uTicks)); }
  void tick() override { m_log.note("controller tick"); }
  void postTick() override { m_log.note("sync"); }
  void frameUpdate(uint32_t uTicks) override { m_log.note("post-frame " + std::to_string(uTicks)); }

private:
  CycleLog& m_log;
};

// A seated character's ragdoll bodies join its world's physics in the frame's update, before the
// world tasks step that world: a character seated in a world that is not shown gets its ragdoll
// record and seat pose there too, never beside the steps.
TEST_F(GameInstanceTest, ASeatedCharactersRagdollIsPlacedBeforeTheWorldTasksStart) {
  NetObjManager host;
  TaskManager tasks;
  ASSERT_EQ(tasks.start(), 0);
  GameInstance game(true, creativeInfo());
  startHost(game);
  game.getWorldManager()->addWorld(std::make_shared<World>(2));
  game.start();
  runFrame(game, tasks, 0.025f);
  auto pSeat = std::make_shared<SeatController>(9);
  NetObj::setSelf(pSeat);
  g_rigworkCreationManager->addController(9, pSeat);
  Json::Value description;
  ASSERT_TRUE(Json::Reader().parse(R"({"bones": [{"name": "Hand", "offset": {"x": 4}}]})", description));
  ASSERT_TRUE(pSeat->loadDefinition(description));
  auto pSitter = std::make_shared<Character>(40);
  pSitter->m_uWorldId = 2;
  g_rigworkCharacterManager->addCharacter(pSitter);
  pSeat->m_seat.seat(pSitter);
  ASSERT_NE(g_rigworkCharacterManagerClient, nullptr);
  EXPECT_NE(g_rigworkCharacterManagerClient->getVisibleWorld(), 2u);

  GameInstance::accumulateTicks(game.getTicks(), 0.025f);
  g_uTickCount = game.getTicks().m_uTickCount;
  game.update(0.025f);
  const AnimatedCharacter* pAnimated = g_rigworkCharacterManagerClient->getAnimatedCharacter(40);
  ASSERT_NE(pAnimated, nullptr) << "the record is made before the tasks";
  EXPECT_TRUE(pAnimated->hasActiveRagdoll());
  game.startWorldTasks(tasks);
  game.frameUpdate(0.025f);
  tasks.runInCollection(&game);
  tasks.waitForCollection();
  game.tick(0.025f);
  pSeat->releaseInteraction();
  runFrame(game, tasks, 0.025f);
  EXPECT_FALSE(g_rigworkCharacterManagerClient->getAnimatedCharacter(40)->hasActiveRagdoll());
  game.cleanupGameObjects();
  game.cleanup();
  tasks.stop();
}

// A world queued for removal on the host goes with the next frame that has ticks: its body is let
// go first, then the world with its projectile world and its request manager record; the other
// worlds stay.
TEST_F(GameInstanceTest, AWorldQueuedForRemovalGoesWithItsBodyAndProjectiles) {
  NetObjManager host;
  TaskManager tasks;
  ASSERT_EQ(tasks.start(), 0);
  GameInstance game(true, creativeInfo());
  while (game.initManagers().eStatus != LoadProgress::Done) {
  }
  while (game.initEffectManagers().eStatus != LoadProgress::Done) {
  }
  game.loadLuaManager();
  // The projectile system comes before the worlds, as the play state loads them.
  while (game.initProjectileSystem().eStatus != LoadProgress::Done) {
  }
  game.getWorldManager()->addWorld(std::make_shared<World>(1));
  game.getWorldManager()->addWorld(std::make_shared<World>(2));
  game.start();
  runFrame(game, tasks, 0.025f);
  ASSERT_TRUE(game.getWorldManager()->getWorld(1));
  ASSERT_NE(g_rigworkProjectileManager->findWorld(1), nullptr);
  // The physics a world gets with the update is the one its projectiles fly through.
  ASSERT_TRUE(game.getWorldManager()->getWorld(1)->m_pPhysics);
  EXPECT_EQ(g_rigworkProjectileManager->findWorld(1)->m_pPhysics,
            game.getWorldManager()->getWorld(1)->m_pPhysics.get());
  auto pBody = std::make_shared<StaticBody>(5u);
  pBody->setWorldId(1);
  NetObj::setSelf(pBody);
  g_rigworkCreationManager->addBody(pBody, nullptr);
  auto pShape = std::make_shared<ChildShape>(6, Uuid(), Vec3i(0, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                             Vec3i(1, 1, 1), 0xFFFFFFFFu);
  NetObj::setSelf(pShape);
  g_rigworkCreationManager->addChildShape(pShape);
  g_rigworkCreationManager->mergeIntoBody(pShape, pBody);
  pBody.reset();
  pShape.reset();
  ASSERT_NE(game.getRequestManager()->getWorldInstance(1), nullptr);
  game.getWorldManager()->queueWorldRemoval(1);
  // A frame without ticks removes nothing.
  runFrame(game, tasks, 0.01f);
  EXPECT_TRUE(game.getWorldManager()->getWorld(1, true));
  for (int i = 0; i < 3; ++i)
    runFrame(game, tasks, 0.025f);
  EXPECT_FALSE(game.getWorldManager()->getWorld(1, true));
  EXPECT_EQ(g_rigworkProjectileManager->findWorld(1), nullptr);
  EXPECT_EQ(g_rigworkCreationManager->getBody(5, true), nullptr);
  EXPECT_TRUE(game.getWorldManager()->getWorld(2));
  EXPECT_NE(g_rigworkProjectileManager->findWorld(2), nullptr);
  EXPECT_EQ(game.getRequestManager()->getWorldInstance(1), nullptr) << "the request manager kept the world";
  EXPECT_NE(game.getRequestManager()->getWorldInstance(2), nullptr);
  game.cleanupGameObjects();
  game.cleanup();
  tasks.stop();
}

// Leaving the game, the host keeps each player's last place from its character; a joined client
// stores nothing.
TEST_F(GameInstanceTest, LeavingTheGameKeepsWhereTheHostsPlayersStand) {
  for (const bool bHost : {true, false}) {
    SCOPED_TRACE(bHost ? "host" : "client");
    std::optional<NetObjManager> host;
    if (bHost) host.emplace();
    GameInfo info = creativeInfo();
    if (!bHost) info.m_eGameMode = EGameMode::Error;
    GameInstance game(bHost, info);
    while (game.initManagers().eStatus != LoadProgress::Done) {
    }
    game.getWorldManager()->addWorld(std::make_shared<World>(1, TerrainInfo::fromGameMode(1)));
    std::shared_ptr<Player> pPlayer = game.getPlayerManager()->createPlayer(5);
    ASSERT_TRUE(pPlayer);
    auto pCharacter = std::make_shared<Character>(3);
    g_rigworkCharacterManager->addCharacter(pCharacter);
    pPlayer->m_iCharacterId = 3;
    pCharacter->m_uWorldId = 1;
    pCharacter->m_position = Vec3(12.0f, -7.0f, 3.0f);
    pPlayer->m_position = Vec3(0.0f);
    game.cleanupGameObjects();
    EXPECT_EQ(pPlayer->m_position, bHost ? Vec3(12.0f, -7.0f, 3.0f) : Vec3(0.0f));
    EXPECT_EQ(
        game.getGenericDataManager()->hasData(BlobDataKey(Player::kServerRecordChannel, pPlayer->m_iId)),
        bHost);
    game.cleanup();
  }
}

// A joined player's draw distance, sent by its machine, sets how far around its character the
// host's world wants its cells: the area the host hands its world follows the upload.
TEST_F(GameInstanceTest, TheHostWantsAJoinedPlayersCellsAsFarAsItsUploadedDrawDistance) {
  NetObjManager host;
  GameInstance game(true, creativeInfo());
  while (game.initManagers().eStatus != LoadProgress::Done) {
  }
  auto pWorld = std::make_shared<World>(1, TerrainInfo::fromGameMode(1));
  game.getWorldManager()->addWorld(pWorld);
  game.setPlayerUsers([] { return std::vector<uint64_t>{5}; });
  std::shared_ptr<Player> pPlayer = game.getPlayerManager()->createPlayer(5);
  ASSERT_TRUE(pPlayer);
  auto pCharacter = std::make_shared<Character>(3);
  g_rigworkCharacterManager->addCharacter(pCharacter);
  pPlayer->m_iCharacterId = 3;
  pCharacter->m_uWorldId = 1;
  auto areaDistance = [&] {
    std::vector<PlayerArea> vecAreas;
    if (pWorld->m_playerAreaSource) pWorld->m_playerAreaSource(1, vecAreas);
    return vecAreas.size() == 1 ? vecAreas[0].iDrawDistance : -1;
  };
  EXPECT_EQ(areaDistance(), 2) << "until the machine tells";
  BitStream stream;
  stream.Write(int32_t(4));
  EXPECT_EQ(game.getPlayerManager()->applyDrawDistanceUpload(5, pPlayer->m_iId, stream.GetData(),
                                                             stream.GetNumberOfBytesUsed()),
            PlayerManager::UploadResult::Taken);
  EXPECT_EQ(areaDistance(), 4);
  EXPECT_EQ(WantedRadii::forDrawDistance(areaDistance()).iNodesAndTags, 21);
  // Another user's upload for the player changes nothing.
  EXPECT_EQ(game.getPlayerManager()->applyDrawDistanceUpload(6, pPlayer->m_iId, stream.GetData(),
                                                             stream.GetNumberOfBytesUsed()),
            PlayerManager::UploadResult::NotTheSender);
  EXPECT_EQ(areaDistance(), 4);
  game.cleanup();
}

// Leaving the game stops every world's cell work before anything leaves the worlds: a cell still
// being made is finished and the visited cells stored before the host stores its players.
TEST_F(GameInstanceTest, LeavingTheGameStopsTheCellWorkBeforeThePlayersAreStored) {
  DirectoryManager directories; // the world script classes are read from the default content
  SetUp();
  TaskManager tasks;
  ASSERT_EQ(tasks.start(), 0);
  {
    NetObjManager host;
    GameInstance game(true, creativeInfo());
    while (game.initManagers().eStatus != LoadProgress::Done) {
    }
    game.loadLuaManager();
    WorldInfo info;
    info.sScriptFile = "$GAME_DATA/Scripts/test/Worlds.lua";
    info.sScriptClass = "DynamicGround";
    std::shared_ptr<World> pWorld = game.getWorldManager()->makeWorld(1, info);
    ASSERT_NE(pWorld, nullptr);
    game.getWorldManager()->addWorld(pWorld, info);
    ASSERT_NE(pWorld->getPhysicsTerrain(), nullptr);
    ASSERT_FALSE(pWorld->m_terrainInfo.m_bStatic);
    std::shared_ptr<Player> pPlayer = game.getPlayerManager()->createPlayer(5);
    ASSERT_TRUE(pPlayer);
    auto pCharacter = std::make_shared<Character>(3);
    pCharacter->m_uWorldId = 1;
    pCharacter->m_position = Vec3(20.0f, 20.0f, 1.0f);
    g_rigworkCharacterManager->addCharacter(pCharacter);
    pPlayer->m_iCharacterId = 3;
    ASSERT_TRUE(pWorld->getPhysicsTerrain()->requestCellFeatures({0, 0}, CellFeature::Surface, 0));
    game.getGenericDataManager()->takeDatabaseUpdates(); // what the set-up stored
    game.cleanupGameObjects();
    const Uuid visitedChannel = Uuid::fromString(terrain::Visited::kChannel);
    std::vector<std::string> vecStored;
    for (const BlobDataPtr& pData : game.getGenericDataManager()->takeDatabaseUpdates()) {
      if (pData->m_key.getChannel() == visitedChannel) vecStored.push_back("visited cells");
      if (pData->m_key.getChannel() == Player::kServerRecordChannel) vecStored.push_back("player");
    }
    EXPECT_EQ(vecStored, (std::vector<std::string>{"visited cells", "player"}));
    game.cleanup();
  }
  tasks.stop();
}

// In developer mode the logic task counts the script reload interval down by each frame's time and
// looks for changed script files whenever it runs out; otherwise it never looks.
TEST_F(GameInstanceTest, DeveloperModeLooksForChangedScriptsEveryHalfSecond) {
  TaskManager tasks;
  ASSERT_EQ(tasks.start(), 0);
  for (const bool bDev : {false, true}) {
    SCOPED_TRACE(bDev ? "developer mode" : "normal");
    g_bDevMode = bDev;
    GameInfo info = creativeInfo();
    info.m_bModDeveloperMode = bDev;
    GameInstance game(true, info);
    startHost(game);
    game.start();
    LuaVM& vm = *g_rigworkLuaManager->getLuaVM();
    ASSERT_FLOAT_EQ(vm.m_fReloadInterval, 0.5f);
    vm.m_fReloadCountdown = 0.0f;
    // Countdown after each frame: a frame that empties it restarts it from the interval.
    const struct {
      float fDt;
      float fCountdown;
    } arrFrames[] = {{0.03f, 0.5f}, {0.25f, 0.25f}, {0.125f, 0.125f}, {0.125f, 0.5f}, {0.0f, 0.5f}};
    for (const auto& frame : arrFrames) {
      tasks.setFrameTime(frame.fDt);
      runFrame(game, tasks, frame.fDt);
      EXPECT_NEAR(vm.m_fReloadCountdown, bDev ? frame.fCountdown : 0.0f, 1e-5f) << "after " << frame.fDt;
    }
    game.cleanupGameObjects();
    game.cleanup();
  }
  g_bDevMode = false;
  tasks.stop();
}

class LoggingAiState : public AiState {
public:
  explicit LoggingAiState(CycleLog& log) : AiState(nullptr), m_log(log) {}
  void frameUpdate() override { m_log.note("ai frame"); }
  void tick(uint32_t uTickIndex) override { m_log.note("ai tick " + std::to_string(uTickIndex)); }

private:
  CycleLog& m_log;
};

// A unit's AI takes its frame step after the creation manager's tick in update, and its tick after
// the controllers' tick of the same logic tick and before that tick's synchronised step; a frame
// without ticks still takes the frame step.
TEST_F(GameInstanceTest, UnitAiStepsRunInTheirPlacesOfTheCycle) {
  TaskManager tasks;
  ASSERT_EQ(tasks.start(), 0);
  GameInstance game(true, creativeInfo());
  startHost(game);
  CycleLog log;
  CreationManager& creations = *g_rigworkCreationManager;
  auto pBody = std::make_shared<StaticBody>(1u);
  pBody->setWorldId(1);
  NetObj::setSelf(pBody);
  creations.addBody(pBody, nullptr);
  auto pShape = std::make_shared<ChildShape>(2, Uuid(), Vec3i(0, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                             Vec3i(1, 1, 1), 0xFFFFFFFFu);
  NetObj::setSelf(pShape);
  creations.addChildShape(pShape);
  creations.mergeIntoBody(pShape, pBody);
  auto pPart = std::make_shared<LoggingController>(3, log);
  NetObj::setSelf(pPart);
  pPart->bumpRevision();
  pPart->m_pHostShape = pShape;
  pPart->m_uHostType = ControllerHost::ChildShape;
  pPart->m_uHostId = pShape->getId();
  pShape->m_uControllerId = pPart->getId();
  ASSERT_TRUE(creations.addController(pPart->getId(), pPart));
  auto pUnit = std::make_shared<Unit>(4, -1);
  pUnit->m_vecAiStates.push_back(std::make_unique<LoggingAiState>(log));
  game.getUnitManager()->addUnit(pUnit);
  game.start();

  struct Frame {
    float fDt;
    std::vector<std::string> vecCalls;
  };
  const std::vector<Frame> vecFrames = {
      {0.025f, {"creation tick 1", "ai frame", "controller tick", "ai tick 0", "sync", "post-frame 1"}},
      {0.01f, {"ai frame", "post-frame 0"}},
      {0.06f,
       {"creation tick 2", "ai frame", "controller tick", "ai tick 0", "sync", "controller tick", "ai tick 1",
        "sync", "post-frame 2"}},
  };
  for (size_t i = 0; i < vecFrames.size(); ++i) {
    runFrame(game, tasks, vecFrames[i].fDt);
    EXPECT_EQ(log.take(), vecFrames[i].vecCalls) << "frame " << i;
  }
  game.cleanupGameObjects();
  game.cleanup();
  tasks.stop();
}

// Every fifth logic tick of a unit's own count, a unit with a script whose class has the callback
// gets "server_onUnitUpdate" with the time of five ticks; the others only count.
TEST_F(GameInstanceTest, AUnitsScriptGetsItsUpdateEveryFifthTick) {
  DirectoryManager directories;
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  DirectoryManager::addKey("$GAME_DATA", std::string(szData ? szData : "data") + "/Data");
  TaskManager tasks;
  ASSERT_EQ(tasks.start(), 0);
  GameInstance game(true, creativeInfo());
  startHost(game);
  struct Case {
    const char* szName;
    bool bScript;
    bool bFlag;
    uint32_t uStartCounter;
    size_t uExpectedUpdates; // after 11 ticks
  };
  const std::vector<Case> cases = {
      {"script with the callback", true, true, 0, 2}, // ticks 5 and 10
      {"counter already at 4", true, true, 4, 3},     // ticks 1, 6 and 11
      {"script without the callback", true, false, 0, 0},
      {"no script", false, true, 0, 0},
  };
  std::vector<std::shared_ptr<Unit>> vecUnits;
  for (size_t i = 0; i < cases.size(); ++i) {
    auto pUnit = std::make_shared<Unit>(int32_t(10 + i), -1);
    pUnit->m_uTickCounter = cases[i].uStartCounter;
    pUnit->m_scriptClass.arrHas[0] = cases[i].bFlag ? 1 : 0;
    game.getUnitManager()->addUnit(pUnit);
    if (cases[i].bScript) {
      ThreadContextScope scope(ThreadContext::Logic);
      pUnit->m_iScriptRef = game.getLuaManager()->createScriptInstanceNow(
          LuaScriptClassId::Unit, int32_t(10 + i), UWorldId_NoWorld, "$GAME_DATA/Scripts/test/UnitUpdate.lua",
          "UnitUpdate");
      ASSERT_GT(pUnit->m_iScriptRef, 0) << cases[i].szName << "\n" << m_log.all();
    }
    vecUnits.push_back(pUnit);
  }
  game.start();
  // 11 ticks: frames of one, two and no ticks.
  for (float fDt : {0.025f, 0.05f, 0.01f, 0.015f, 0.05f, 0.025f, 0.05f, 0.05f, 0.025f})
    runFrame(game, tasks, fDt);
  lua_State* L = game.getLuaManager()->getLuaVM()->getState();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].szName);
    EXPECT_LE(vecUnits[i]->m_uTickCounter, 4u);
    std::vector<double> vecUpdates;
    if (cases[i].bScript) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, vecUnits[i]->m_iScriptRef);
      lua_getfield(L, -1, "updates");
      if (lua_istable(L, -1))
        for (int k = 1; k <= int(lua_objlen(L, -1)); ++k) {
          lua_rawgeti(L, -1, k);
          vecUpdates.push_back(lua_tonumber(L, -1));
          lua_pop(L, 1);
        }
      lua_settop(L, 0);
    }
    EXPECT_EQ(vecUpdates, std::vector<double>(cases[i].uExpectedUpdates, double(0.125f)));
  }
  game.cleanupGameObjects();
  game.cleanup();
  tasks.stop();
}

// The host shares changed game settings only at the end of a frame that had ticks.
TEST_F(GameInstanceTest, TheHostSharesChangedGameSettingsAfterAFrameWithTicks) {
  TaskManager tasks;
  ASSERT_EQ(tasks.start(), 0);
  NetObjManager host; // the listen server's: this process hosts
  GameSettings settings(testing::TempDir() + "/play-cycle-settings.json");
  GameInstance game(true, creativeInfo());
  startHost(game);
  game.start();
  settings.setInt("Difficulty", 3);
  ASSERT_NE(settings.getDirtyFlags() & GameSettings::Group_Game, 0u);
  runFrame(game, tasks, 0.01f); // no tick
  EXPECT_NE(settings.getDirtyFlags() & GameSettings::Group_Game, 0u);
  runFrame(game, tasks, 0.025f);
  EXPECT_EQ(settings.getDirtyFlags() & GameSettings::Group_Game, 0u);
  const uint8_t* pData = nullptr;
  uint32_t uSize = 0;
  EXPECT_EQ(game.getGenericDataManager()->getData(
                BlobDataKey(Uuid::parse("44ac020c-aec7-4f8b-b230-34d2e3bd23eb"), 0), pData, uSize),
            BlobDataManager::Result::Success);
  game.cleanupGameObjects();
  game.cleanup();
  tasks.stop();
}

// What a tick gathers of an explosion's impulses waits for the synchronised step after that tick,
// which hands it to the world's next physics step; that step applies it once.
TEST_F(GameInstanceTest, AnExplosionsImpulsesReachTheStepAfterTheirTickOnce) {
  TaskManager tasks;
  ASSERT_EQ(tasks.start(), 0);
  NetObjManager host;
  GameInstance game(true, creativeInfo());
  startHost(game);
  game.start();
  runFrame(game, tasks, 0.025f);
  RequestManager& requests = *game.getRequestManager();
  if (!requests.getWorldInstance(1)) requests.addWorld(1);
  WorldInstance& instance = *requests.getWorldInstance(1);
  instance.gatheredImpulses[3].push_back({});
  runFrame(game, tasks, 0.01f); // no tick, no synchronised step
  EXPECT_EQ(instance.gatheredImpulses.count(3), 1u);
  EXPECT_TRUE(instance.pendingImpulses.empty());
  runFrame(game, tasks, 0.025f);
  EXPECT_TRUE(instance.gatheredImpulses.empty());
  EXPECT_EQ(instance.pendingImpulses.count(3), 1u) << "for the next step";
  runFrame(game, tasks, 0.025f);
  EXPECT_TRUE(instance.pendingImpulses.empty()) << "applied by that step, and not again";
  game.cleanupGameObjects();
  game.cleanup();
  tasks.stop();
}

// Only the challenge builder's mode gets a picture exporter, once; every frame, with or without
// ticks, the queued picture requests go to it and the queue is left empty (also without one).
TEST_F(GameInstanceTest, PictureRequestsGoToTheExporterEveryFrame) {
  struct Case {
    uint32_t uMode;
    bool bExporter;
  };
  for (const Case& test : {Case{1, false}, Case{6, true}}) {
    SCOPED_TRACE(test.uMode);
    TaskManager tasks;
    ASSERT_EQ(tasks.start(), 0);
    GameInfo info;
    info.m_eGameMode = test.uMode;
    GameInstance game(true, info);
    startHost(game);
    EXPECT_EQ(game.createPictureExporter(), test.bExporter);
    EXPECT_FALSE(game.createPictureExporter());
    ASSERT_EQ(g_rigworkPictureExporter != nullptr, test.bExporter);
    game.start();
    PictureExportQueue& queue = *game.getPictureExportQueue();
    queue.push({1, 0.5f, {{115, 90, 8, "$TEMP/a.png"}}});
    queue.push({2, 1.0f, {}});
    runFrame(game, tasks, 0.01f); // no tick
    if (test.bExporter) {
      EXPECT_EQ(g_rigworkPictureExporter->getJobCount(), 2u);
    }
    EXPECT_TRUE(queue.take().empty());
    game.cleanupGameObjects();
    game.cleanup();
    EXPECT_EQ(g_rigworkPictureExporter, nullptr);
    tasks.stop();
  }
}

} // namespace

namespace {
TEST_F(GameInstanceTest, TheGameStartsTheSceneSoundAndMusicOfItsModeAndLetsThemGoAtTheEnd) {
  struct Case {
    uint32_t eMode;
    int32_t iScene; // 7: left as it was
    const char* szAmbience;
    const char* szReverb;
    bool bMenuMusicStopped;
    bool bCreativeMusic;
  };
  const Case cases[] = {
      {EGameMode::FlatTerrain, 0, "OutdoorAmbience", "Reverb - Field", true, true},
      {EGameMode::Development, 0, "OutdoorAmbience", "Reverb - Field", true, true},
      {EGameMode::Challenge, 1, "ChallengeAmbience", "Reverb - Challenge", true, false},
      {EGameMode::Survival, 0, nullptr, "Reverb - Field", true, false},
      {EGameMode::Custom, 7, nullptr, nullptr, true, false},
      {EGameMode::CreatedTerrain_Test, 7, nullptr, nullptr, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.eMode);
    RenderStateManager render;
    render.setSceneMode(7);
    AudioManager audio;
    audio.getOrCreateNamedEvent("Music", "event:/music/menu");
    audio.getOrCreateNamedEvent("CreativeMusic", "event:/music/creative");
    audio.getNamedEvent("Music")->start(); // the menu's music plays on into the game
    GameInfo info;
    info.m_eGameMode = c.eMode;
    GameInstance game(true, info);
    while (game.initEffectManagers().eStatus != LoadProgress::Done) {
    }
    defineEffects(*g_rigworkEffectManager, {"OutdoorAmbience", "ChallengeAmbience"});
    game.start();
    EXPECT_EQ(render.getSceneMode(), c.iScene);
    const std::shared_ptr<Effect> pAmbience = game.getAmbienceEffect();
    ASSERT_EQ(pAmbience != nullptr, c.szAmbience != nullptr);
    if (pAmbience) {
      EXPECT_EQ(pAmbience->getName(), c.szAmbience);
      EXPECT_TRUE(pAmbience->isPlaying());
    }
    const std::shared_ptr<AudioEvent> pReverb = game.getReverbEvent();
    ASSERT_EQ(pReverb != nullptr, c.szReverb != nullptr);
    if (pReverb) {
      EXPECT_EQ(pReverb->getName(), c.szReverb);
      EXPECT_TRUE(pReverb->isStarting());
    }
    EXPECT_EQ(audio.getNamedEvent("Music")->isStopping(), c.bMenuMusicStopped);
    EXPECT_EQ(audio.getNamedEvent("CreativeMusic")->isStarting(), c.bCreativeMusic);

    game.cleanupGameObjects();
    game.cleanup();
    EXPECT_FALSE(game.getAmbienceEffect());
    EXPECT_FALSE(game.getReverbEvent());
    if (pAmbience) {
      EXPECT_TRUE(pAmbience->isDestroyed());
    }
    if (pReverb) {
      EXPECT_TRUE(pReverb->isStopping());
    }
  }
}

TEST_F(GameInstanceTest, LeavingTheGameLetsTheHostsUnitsAndLiftsGoWhileAClientKeepsThem) {
  for (const bool bHost : {true, false}) {
    SCOPED_TRACE(bHost ? "host" : "client");
    std::optional<NetObjManager> host;
    if (bHost) host.emplace();
    GameInfo info = creativeInfo();
    if (!bHost) info.m_eGameMode = EGameMode::Error;
    GameInstance game(bHost, info);
    game.loadLuaManager();
    while (game.initManagers().eStatus != LoadProgress::Done) {
    }
    auto pUnit = std::make_shared<Unit>(uint32_t(12));
    NetObj::setSelf(pUnit);
    pUnit->m_iScriptRef = 5;
    game.getUnitManager()->addUnit(pUnit);
    auto pLift = std::make_shared<Lift>(30, 1, 77);
    ASSERT_NE(g_rigworkLiftManager, nullptr);
    ASSERT_TRUE(g_rigworkLiftManager->addLift(pLift));
    m_log.clear();
    game.cleanupGameObjects();
    EXPECT_EQ(game.getUnitManager()->getUnit(12) == nullptr, bHost);
    EXPECT_EQ(pLift->wantsDestruction(), bHost);
    game.cleanup();
    // A unit the client still holds is reported and its script told to go.
    EXPECT_EQ(m_log.exactAssertCount("m_idUnitMap.empty()"), bHost ? 0u : 1u);
    EXPECT_EQ(pUnit->m_iScriptRef, bHost ? 5 : -2);
    EXPECT_EQ(m_log.exactAssertCount("m_mapCellHarvestables.empty()"), 0u);
  }
}

TEST_F(GameInstanceTest, TheGameScriptsInstanceIsAskedToGoAtTheEndAndANeverMadeOneNeedsNoCall) {
  struct Case {
    int32_t iScriptRef;
    size_t uErrors; // "pushDestroy - Invalid script ref: "
  };
  for (const Case& c : {Case{-2, 0}, Case{-1, 1}, Case{7, 0}}) {
    SCOPED_TRACE(c.iScriptRef);
    NetObjManager host;
    GameInfo info;
    info.m_eGameMode = EGameMode::CreatedTerrain_Test; // a mode without a game script
    GameInstance game(true, info);
    game.loadLuaManager();
    game.initGameScript();
    ASSERT_NE(game.getGameScript(), nullptr);
    game.getGameScript()->m_scriptRef = c.iScriptRef;
    m_log.clear();
    game.cleanup();
    EXPECT_EQ(m_log.count("pushDestroy - Invalid script ref: " + std::to_string(c.iScriptRef)), c.uErrors);
    EXPECT_EQ(game.getGameScript(), nullptr);
  }
}

} // namespace

// A joining client makes its managers before it knows the game's mode; the worlds the host then
// publishes are made by the game's mode and build their ground into the client's own physics: all
// of a static world at once, a dynamic one around the players' characters (the local player's by
// its view distance, another's only the cells next to it).
TEST_F(GameInstanceTest, AJoinedClientsWorldsHaveTheirGroundInItsPhysics) {
  struct Case {
    const char* szFile;
    const char* szClass;
    bool bStatic;
  };
  const Case arrCases[] = {
      {"$GAME_DATA/Scripts/game/worlds/CreativeWorld.lua", "CreativeFlatWorld", true},
      {"$GAME_DATA/Scripts/test/Worlds.lua", "DynamicGround", false},
  };
  DirectoryManager directories; // the world script classes are read from the default content
  SetUp();
  TaskManager tasks;
  ASSERT_EQ(tasks.start(), 0);
  const uint64_t uPreviousUser = g_localUserId;
  g_localUserId = 42;
  for (const Case& c : arrCases) {
    m_log.clear();
    ASSERT_FALSE(SharedCore::isServer());
    GameInstance game(false, GameInfo{});
    while (game.initManagers().eStatus != LoadProgress::Done) {
    }
    game.loadLuaManager();
    game.setGameInfo(creativeInfo()); // the host's information arrived
    struct Someone {
      int32_t iPlayer;
      uint64_t uUser;
      int32_t iCharacter;
      Vec3 position;
    };
    for (const Someone& s : {Someone{1, 42, 40, Vec3(20.0f, 20.0f, 1.0f)},
                             Someone{2, 7, 41, Vec3(10.0f * 64.0f + 5.0f, 20.0f, 1.0f)}}) {
      auto pCharacter = std::make_shared<Character>(s.iCharacter);
      pCharacter->m_uWorldId = 1;
      pCharacter->m_position = s.position;
      g_rigworkCharacterManager->addCharacter(pCharacter);
      std::shared_ptr<Player> pPlayer = game.getPlayerManager()->addPlayer(s.iPlayer);
      pPlayer->m_uUserId = s.uUser;
      pPlayer->m_iCharacterId = s.iCharacter;
      // The host's public record of the player arrived: the player is in the game.
      BlobData record(BlobDataKey(Player::kPublicRecordChannel, s.iPlayer));
      record.m_u16WorldId = Player::kRecordWorld;
      record.m_u8Flags = BlobDataFlag::Networked;
      const uint8_t uByte = 1;
      ASSERT_TRUE(record.setBlob(&uByte, 1));
      BitStream stream;
      record.write(stream);
      g_rigworkGenericDataManager->receiveFromServer(stream);
      g_rigworkGenericDataManager->discardReceived(Player::kPublicRecordChannel);
    }
    WorldInfo info;
    info.sScriptFile = c.szFile;
    info.sScriptClass = c.szClass;
    std::shared_ptr<World> pWorld = g_rigworkWorldManager->createWorldWithId(1, info);
    ASSERT_NE(pWorld, nullptr);
    EXPECT_EQ(m_log.count("Unimplemented terrain type"), 0u) << c.szClass;
    EXPECT_EQ(pWorld->m_terrainInfo.m_bStatic, c.bStatic) << c.szClass;
    EXPECT_EQ(pWorld->m_terrainInfo.iCellMinX, -16) << c.szClass;
    EXPECT_EQ(pWorld->m_terrainInfo.iCellMaxX, 15) << c.szClass;
    ASSERT_NE(pWorld->m_pPhysics, nullptr) << c.szClass;
    ASSERT_NE(pWorld->getPhysicsTerrain(), nullptr) << c.szClass;
    pWorld->updateWantedCells();
    pWorld->getPhysicsTerrain()->waitAll();
    pWorld->update();
    pWorld->m_pPhysics->updateInterpolatedWorld();
    struct Probe {
      float fX, fY;
      bool bGround;
    };
    // Around the local character (cell 0, 0) three cells each way; around the other one (cell
    // 10, 0) one; nothing between them unless the world was made whole.
    const Probe arrProbes[] = {
        {20.0f, 20.0f, true},
        {3.0f * 64.0f + 5.0f, 20.0f, true},
        {4.0f * 64.0f + 5.0f, 20.0f, c.bStatic},
        {9.0f * 64.0f + 5.0f, 20.0f, true},
        {11.0f * 64.0f + 5.0f, 20.0f, true},
        {7.0f * 64.0f + 5.0f, 20.0f, c.bStatic},
        {12.0f * 64.0f + 5.0f, 20.0f, c.bStatic},
    };
    for (const Probe& p : arrProbes) {
      const RaycastResult hit =
          MyPlayer::raycast(Vec3(p.fX, p.fY, 50.0f), Vec3(0.0f, 0.0f, -100.0f), 1, nullptr);
      EXPECT_EQ(bool(hit.valid), p.bGround) << c.szClass << " at " << p.fX;
      if (!hit.valid || !p.bGround) continue;
      EXPECT_EQ(hit.type, PhysicsProxyType::TerrainSurface) << c.szClass << " at " << p.fX;
      // The build field around the spawn is flat; the hills begin 160 m out.
      if (p.fX < 160.0f) {
        EXPECT_NEAR(hit.pointWorld.z(), -0.02f, 0.01f) << c.szClass << " at " << p.fX;
      }
    }
    game.cleanupGameObjects();
    game.cleanup();
  }
  g_localUserId = uPreviousUser;
  tasks.stop();
}

// The local player's view distance comes from the "DrawDistance" setting: 1 without it, 2 for a
// value outside 1 to 4.
TEST_F(GameInstanceTest, TheLocalViewDistanceFollowsTheDrawDistanceSetting) {
  GameSettings settings(testing::TempDir() + "/view-distance-settings.json");
  EXPECT_EQ(GameInstance::localViewDistance(), 1);
  const std::pair<int32_t, int32_t> arrCases[] = {{0, 2}, {1, 1}, {3, 3}, {4, 4}, {5, 2}, {-1, 2}};
  for (const auto& [iSetting, iExpected] : arrCases) {
    settings.setInt("DrawDistance", iSetting);
    EXPECT_EQ(GameInstance::localViewDistance(), iExpected) << iSetting;
  }
}

} // namespace game_instance_test
