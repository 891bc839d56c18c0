// A world script of a hosted creative game drives a short scene through the script API, headless:
// it makes two dynamic wood blocks, casts a ray down onto the first, pushes its body up and reads
// the body's velocity before and after, puts a bearing on it with a block on its free side and
// keeps what it found in the world's storage (Scripts/test/Scenario.lua). The game runs its frames as the
// play state does.
#include "Boltvale/HeadlessGameFrame.h"
#include "Boltvale/shell/GameInstance.h"
#include "Boltvale/shell/LayerRegistrations.h"
#include "core/FrameGlobals.h"
#include "core/io/DirectoryManager.h"
#include "core/task/TaskManager.h"
#include "effect/EffectManager.h"
#include "gameplay/ChatCommandManager.h"
#include "network/NetObjManager.h"
#include "physics/PhysicsBase.h"
#include "script/LuaManager.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "support/LogCapture.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <gtest/gtest.h>
#include <json/value.h>
#include <lua.hpp>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace script_scenario_test {

namespace {

class ScriptScenario : public ::testing::Test {
protected:
  void SetUp() override {
    registerLayerHooks();
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data");
    ASSERT_EQ(m_tasks.start(), 0);
    GameInfo info;
    info.m_eGameMode = 1;
    m_pGame = std::make_unique<GameInstance>(true, info);
    while (m_pGame->initManagers().eStatus != LoadProgress::Done) {
    }
    while (m_pGame->initEffectManagers().eStatus != LoadProgress::Done) {
    }
    while (m_pGame->initShapeSets().eStatus != LoadProgress::Done) {
    }
    m_pGame->loadLuaManager();
  }
  void TearDown() override {
    if (m_pGame) {
      m_pGame->cleanupGameObjects();
      m_pGame->cleanup();
    }
    m_pGame.reset();
    m_tasks.stop();
  }
  void frame() { playHeadlessFrame(*m_pGame, m_tasks); }
  static std::string named(const std::string& sName) {
    const Uuid uuid = shapeNamed(sName);
    return uuid.isNil() ? std::string() : uuid.toString();
  }
  // A field of the script instance as text ("" for nil).
  std::string field(int32_t iRef, const char* szName) {
    lua_State* L = g_rigworkLuaManager->vm().getState();
    if (iRef <= 0) return "";
    lua_rawgeti(L, LUA_REGISTRYINDEX, iRef);
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      return "";
    }
    lua_getfield(L, -1, szName);
    std::string s;
    if (lua_isboolean(L, -1))
      s = lua_toboolean(L, -1) ? "true" : "false";
    else if (lua_isstring(L, -1))
      s = lua_tostring(L, -1);
    else if (lua_istable(L, -1))
      s = "table";
    lua_pop(L, 2);
    return s;
  }
  double number(int32_t iRef, const char* szName) {
    const std::string s = field(iRef, szName);
    return s.empty() ? std::nan("") : std::stod(s);
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  DirectoryManager m_directories;
  TaskManager m_tasks;
  NetObjManager m_host;
  std::unique_ptr<GameInstance> m_pGame;
};

TEST_F(ScriptScenario, AWorldScriptMakesACreationCastsAtItPushesItAndKeepsWhatItFound) {
  const std::string sWood = named("Wood block"), sBearing = named("Bearing");
  ASSERT_FALSE(sWood.empty());
  ASSERT_FALSE(sBearing.empty());
  auto pWorld = std::make_shared<World>(77);
  pWorld->applyRecipe(1, 0, "$GAME_DATA/Scripts/test/Scenario.lua", "Scenario", "");
  pWorld->m_data["wood"] = sWood;
  pWorld->m_data["bearing"] = sBearing;
  m_pGame->start();
  m_pGame->getWorldManager()->addWorld(pWorld);
  for (int i = 0; i < 60 && !(number(pWorld->m_iScriptRef, "step") >= 13); ++i)
    frame();
  const int32_t iRef = pWorld->m_iScriptRef;
  ASSERT_GT(iRef, 0) << m_log.all();
  ASSERT_GE(number(iRef, "step"), 13.0) << m_log.all();

  EXPECT_EQ(field(iRef, "hit"), "true") << m_log.all();
  EXPECT_EQ(field(iRef, "hitType"), "body");
  EXPECT_EQ(field(iRef, "hitFirst"), "true");
  EXPECT_EQ(field(iRef, "sphereHitFirst"), "true");
  // From 5 m above the block's centre down 10 m: its top, half a metre below its centre's height,
  // lies 4.5 m along.
  EXPECT_NEAR(number(iRef, "probeFraction"), 0.45, 0.01);
  EXPECT_EQ(field(iRef, "missIgnoring"), "true") << "a cast that ignores the block's shape passes through it";
  // An impulse of 20 m/s times the mass, less the two ticks of gravity (10 m/s^2) between the
  // reads (each read gives the motion of the last finished tick); the bodies' damping takes a
  // little more.
  const double dGain = number(iRef, "after") - number(iRef, "before");
  EXPECT_NEAR(dGain, 20.0 - 2 * 10.0 * 0.025, 0.15)
      << "before " << number(iRef, "before") << ", after " << number(iRef, "after");
  EXPECT_GT(number(iRef, "mass"), 0.0);
  EXPECT_EQ(field(iRef, "joint"), "true");
  EXPECT_EQ(field(iRef, "jointed"), "true") << m_log.all();
  EXPECT_EQ(field(iRef, "stored"), "table") << "the storage gives back what the script saved";
  EXPECT_EQ(field(iRef, "jointType"), "bearing");
  EXPECT_EQ(field(iRef, "joinedShape"), "true") << m_log.all();
  EXPECT_EQ(field(iRef, "twoBodies"), "true") << "the free side's block is a body of its own";
  EXPECT_EQ(number(iRef, "secondBodyJoints"), 1.0) << m_log.all();
  // Written out and read back: both bodies and their two blocks, joined again.
  EXPECT_EQ(number(iRef, "creationBodies"), 2.0);
  EXPECT_EQ(number(iRef, "exportedBodies"), 2.0) << m_log.all();
  EXPECT_EQ(number(iRef, "importedCount"), 2.0) << m_log.all();
  EXPECT_EQ(number(iRef, "importedShapes"), 2.0) << m_log.all();
  EXPECT_EQ(number(iRef, "importedJoined"), 2.0) << m_log.all();
  EXPECT_FALSE(m_log.contains("Error")) << m_log.all();
}

// Two static blocks, a target and a wall in front of it: the queries of the physics world as a
// world script asks them (Scripts/test/PhysicsQueries.lua).
TEST_F(ScriptScenario, AWorldScriptsCastsAndContactTestsFindWhatStandsWhere) {
  const std::string sWood = named("Wood block");
  ASSERT_FALSE(sWood.empty());
  auto pWorld = std::make_shared<World>(78);
  pWorld->applyRecipe(1, 0, "$GAME_DATA/Scripts/test/PhysicsQueries.lua", "PhysicsQueries", "");
  pWorld->m_data["wood"] = sWood;
  m_pGame->start();
  m_pGame->getWorldManager()->addWorld(pWorld);
  for (int i = 0; i < 60 && !(number(pWorld->m_iScriptRef, "step") >= 4); ++i)
    frame();
  const int32_t iRef = pWorld->m_iScriptRef;
  ASSERT_GT(iRef, 0) << m_log.all();
  ASSERT_GE(number(iRef, "step"), 4.0) << m_log.all();

  EXPECT_EQ(field(iRef, "rayMeetsWall"), "true") << m_log.all();
  EXPECT_EQ(field(iRef, "targetHit"), "true") << "a target cast passes what stands in front of its target";
  // From 10 m beyond the target's centre back 15 m: its near face, half a metre out, lies 9.5 m along.
  EXPECT_NEAR(number(iRef, "targetFraction"), 9.5 / 15.0, 0.01);
  EXPECT_EQ(number(iRef, "castCount"), 4.0);
  EXPECT_EQ(field(iRef, "castDown"), "true");
  EXPECT_EQ(field(iRef, "sphereDown"), "true");
  EXPECT_EQ(field(iRef, "boxCast"), "false false") << "a cast of a kind it does not know hits nothing";
  EXPECT_EQ(field(iRef, "ignoredCast"), "false") << "a batch cast ignores the shape it names";
  EXPECT_GT(number(iRef, "contactCount"), 0.0);
  EXPECT_EQ(number(iRef, "farContactCount"), 0.0);
  EXPECT_EQ(number(iRef, "contactBodies"), 1.0) << "the sphere reaches the target, not the wall";
  EXPECT_EQ(field(iRef, "contactIsTarget"), "true");
  EXPECT_EQ(number(iRef, "contactCharacters"), 0.0);
  EXPECT_EQ(field(iRef, "groundMaterial"), "string");
  EXPECT_FALSE(m_log.contains("Error")) << m_log.all();
}

// A client script's effect calls the methods the script bound to its script event, through the
// program's effect hooks (Scripts/test/EffectEvents.lua).
TEST_F(ScriptScenario, AnEffectsScriptEventCallsTheMethodsItsClientScriptBound) {
  Json::Value set;
  Json::Value part;
  part["type"] = "luaEvent";
  part["event"] = "ping";
  set["Scenario - Event"]["effectList"].append(part);
  g_rigworkEffectManager->readEffectSet(set, "test/events.json", false, 0);
  ASSERT_TRUE(g_rigworkEffectManager->hasEffect("Scenario - Event"));
  auto pWorld = std::make_shared<World>(79);
  pWorld->applyRecipe(1, 0, "$GAME_DATA/Scripts/test/EffectEvents.lua", "EffectEvents", "");
  m_pGame->start();
  m_pGame->getWorldManager()->addWorld(pWorld);
  for (int i = 0; i < 40 && field(pWorld->m_iScriptRef, "calls").empty(); ++i)
    frame();
  for (int i = 0; i < 3; ++i)
    frame();
  const int32_t iRef = pWorld->m_iScriptRef;
  ASSERT_GT(iRef, 0) << m_log.all();
  EXPECT_EQ(field(iRef, "started"), "true") << m_log.all();
  EXPECT_EQ(field(iRef, "calls"), "ping:first;ping:nil;") << m_log.all();
}

// The creative game's chat commands reach its world: the gravity changes, and an explosion goes off
// there (one with a radius beyond the command's limit does not) without a script error.
TEST_F(ScriptScenario, TheCreativeGamesChatCommandsSetGravityAndSetOffExplosions) {
  while (m_pGame->initGameScript().eStatus != LoadProgress::Done) {
  }
  m_pGame->start();
  for (int i = 0; i < 10; ++i)
    frame();
  ASSERT_NE(g_rigworkChatCommandManager, nullptr);
  ASSERT_TRUE(g_rigworkChatCommandManager->hasCommand("/gravity")) << m_log.all();
  ASSERT_TRUE(g_rigworkChatCommandManager->hasCommand("/explode"));
  std::shared_ptr<World> pWorld;
  for (uint16_t uId : m_pGame->getWorldManager()->getWorldIds())
    if (std::shared_ptr<World> p = m_pGame->getWorldManager()->getWorld(uId); p && p->m_pPhysics) pWorld = p;
  ASSERT_TRUE(pWorld) << "the creative game makes its world";
  EXPECT_NEAR(pWorld->m_pPhysics->getGravity(), 10.0f, 1e-3f);
  std::string sReply;
  ASSERT_TRUE(g_rigworkChatCommandManager->execute("/gravity 4", sReply));
  for (int i = 0; i < 3; ++i)
    frame();
  EXPECT_NEAR(pWorld->m_pPhysics->getGravity(), 4.0f, 1e-3f) << m_log.all();
  // A radius beyond what the command allows sets off nothing; none of it is an error.
  ASSERT_TRUE(g_rigworkChatCommandManager->execute("/explode 0 0 5 40", sReply));
  ASSERT_TRUE(g_rigworkChatCommandManager->execute("/explode 0 0 5", sReply));
  for (int i = 0; i < 3; ++i)
    frame();
  EXPECT_FALSE(m_log.contains("Error")) << m_log.all();
}

} // namespace

} // namespace script_scenario_test
