// bv.ai's crop, tree and breach queries as a host world script calls them: the harvestables the
// units' view of the harvestable manager lists (a tree of the script's world or of a named one),
// the way ahead of a unit's character on a real ground (clear, walled off, or through a lift it
// may break), the straight walk to a point (open, walled off, up a step or off a ledge), and their
// argument and world errors.
#include "support/NetworkFakes.h"
#include "support/ScriptManagerFixture.h"
#include "support/UnitArena.h"

#include "body/Lift.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "network/UniqueIdProvider.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiValues.h"
#include "unit/AiHarvestables.h"
#include "unit/Unit.h"
#include "unit/UnitManager.h"
#include "world/WorldManager.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <gtest/gtest.h>
#include <lua.hpp>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ai_queries_script_test {

namespace {

constexpr int32_t kWorldObject = 40;
constexpr int32_t kNoWorldObject = 42;
const Uuid kCrawler = Uuid::fromString("7d3f0c4e-2a51-4b8e-9f06-1c2d3e4f5a6b");
uint16_t s_uWorld = 0;

uint16_t worldOfObject(int32_t iObjectId, uint16_t uDefault) {
  return iObjectId == kWorldObject ? s_uWorld : uDefault;
}

class ListedHarvestables : public AiHarvestables {
public:
  ListedHarvestables() { setAiHarvestables(this); }
  ~ListedHarvestables() override { setAiHarvestables(nullptr); }
  const std::vector<AiCropRecord>& getCropRecords() const override { return m_vecCrops; }
  const std::vector<AiTreeRecord>& getTreeRecords() const override { return m_vecTrees; }
  bool getHarvestableTarget(int32_t iId, AiHarvestableTarget& out) const override {
    for (const AiTreeRecord& tree : m_vecTrees)
      if (tree.iHarvestableId == iId) {
        out = AiHarvestableTarget{tree.uWorldId, tree.position};
        return true;
      }
    return false;
  }
  std::vector<AiCropRecord> m_vecCrops;
  std::vector<AiTreeRecord> m_vecTrees;
};

class AiQueriesScriptTest : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    ScriptApi::installCommonNamespaces();
    g_rigworkUniqueIdProvider = &m_ids;
    m_pWorld = m_worlds.createWorld(WorldInfo{});
    m_pOtherWorld = m_worlds.createWorld(WorldInfo{});
    ASSERT_TRUE(m_pWorld && m_pOtherWorld);
    s_uWorld = m_pWorld->getWorldId();
    CharacterDefinition crawler;
    crawler.uuid = kCrawler;
    crawler.bUnit = true;
    m_characters.addCharacterDefinition(crawler);
    m_mapTypeOverrides[LuaScriptClassId::World] = {LuaScriptClassId::World, FakeObjects::setup,
                                                   FakeObjects::getRef, worldOfObject,
                                                   LuaClassCallbacks::getTable(LuaScriptClassId::World)};
    start(true);
    m_iRef = createChunkRunner(LuaScriptClassId::World, kWorldObject);
    m_iNoWorldRef = createChunkRunner(LuaScriptClassId::World, kNoWorldObject);
    ASSERT_GT(m_iRef, 0) << m_log.all();
    m_pUnit = landedUnit(Vec3(0, 0, 0.75f), "u");
    ASSERT_NE(m_pUnit, nullptr) << m_log.all();
    m_pCharacter = m_pUnit->getCharacter();
    lua_getglobal(L, "bv");
    ScriptApi::pushIdUserdata(L, "World", m_pOtherWorld->getWorldId());
    lua_setfield(L, -2, "other");
    lua_pop(L, 1);
  }
  void TearDown() override {
    for (btCollisionObject* p : m_vecDrawnObjects)
      m_drawn.removeCollisionObject(p);
    for (const std::shared_ptr<Character>& p : m_vecLanded)
      p->removeFromWorlds();
    g_rigworkUniqueIdProvider = nullptr;
    ScriptManagerTest::TearDown();
    LuaVM::setGlobalRegistrationList(nullptr);
  }
  // A unit whose character has come down onto the ground under the position and stands still
  // there, published to the scripts as bv.<name>; null when it never settles.
  std::shared_ptr<Unit> landedUnit(const Vec3& position, const char* szName) {
    std::shared_ptr<Unit> pUnit = m_units.createUnit(s_uWorld, kCrawler, position, 0.0f, 0.0f, BitStream());
    if (!pUnit) return nullptr;
    m_units.tick(1);
    // The game registers the characters units were given before the next tick's tasks.
    m_characters.addPendingCharacters([](uint16_t) { return true; });
    std::shared_ptr<Character> pCharacter = pUnit->getCharacter();
    if (!pCharacter) return nullptr;
    CharacterWorlds worlds = m_arena.worlds();
    worlds.pInterpolatedRaycast = &m_drawn;
    pCharacter->addToWorlds(worlds);
    m_vecLanded.push_back(pCharacter);
    int iStill = 0;
    for (int i = 0; i < 800 && iStill < 4; ++i) {
      const float fBefore = pCharacter->getWorldPosition().z;
      pCharacter->tick();
      pCharacter->applyInput(0);
      m_arena.step();
      pCharacter->updateVelocity();
      const bool bStill =
          pCharacter->m_bOnGround && std::fabs(pCharacter->getWorldPosition().z - fBefore) < 1e-4f;
      iStill = bStill ? iStill + 1 : 0;
    }
    if (iStill < 4) return nullptr;
    lua_getglobal(L, "bv");
    ScriptApi::pushUnit(L, int32_t(pUnit->getId()));
    lua_setfield(L, -2, szName);
    lua_pop(L, 1);
    return pUnit;
  }
  std::string call(const std::string& sChunk, bool bInWorld = true) {
    const int iTop = lua_gettop(L);
    std::string s = runChunk(bInWorld ? m_iRef : m_iNoWorldRef, "local unit = bv.u " + sChunk, true);
    EXPECT_EQ(lua_gettop(L), iTop) << sChunk;
    return s;
  }
  // The three results of a breach query toward +y as text.
  std::string breach(float fDistance, int iLevel = 0) {
    return call("local ok, at, what = bv.ai.getBreachablePosition(unit, bv.vec3.new(0, 10, 0.75), " +
                std::to_string(fDistance) + ", " + std::to_string(iLevel) +
                ") return tostring(ok) .. ' ' .. (at and string.format('%.2f', at.y) or 'nil') .. ' ' .. "
                "(what and type(what) .. (what == bv.expected and ' as expected' or ' another') or 'nil')");
  }
  // A wall across +y at the distance, in both ray-cast worlds.
  void wall(float fY) {
    m_arena.addBox(btVector3(3, 0.2f, 3), btVector3(0, fY, 0));
    m_vecShapes.push_back(std::make_unique<btBoxShape>(btVector3(3, 0.2f, 3)));
    m_vecObjects.push_back(std::make_unique<btCollisionObject>());
    m_vecObjects.back()->setCollisionShape(m_vecShapes.back().get());
    m_vecObjects.back()->getWorldTransform().setOrigin(btVector3(0, fY, 0));
    m_drawn.addCollisionObject(m_vecObjects.back().get(), 2, -1);
    m_vecDrawnObjects.push_back(m_vecObjects.back().get());
  }

  ScopedRole m_host{ScopedRole::Host, 1};
  UniqueIdProvider m_ids;
  WorldManager m_worlds;
  std::shared_ptr<World> m_pWorld, m_pOtherWorld;
  CharacterManager m_characters;
  UnitManager m_units;
  UnitArena m_arena;
  btDefaultCollisionConfiguration m_drawnConfig;
  btCollisionDispatcher m_drawnDispatcher{&m_drawnConfig};
  btDbvtBroadphase m_drawnBroadphase;
  btCollisionWorld m_drawn{&m_drawnDispatcher, &m_drawnBroadphase, &m_drawnConfig};
  std::vector<std::unique_ptr<btCollisionShape>> m_vecShapes;
  std::vector<std::unique_ptr<btCollisionObject>> m_vecObjects;
  std::vector<btCollisionObject*> m_vecDrawnObjects;
  std::shared_ptr<Unit> m_pUnit;
  std::shared_ptr<Character> m_pCharacter;
  std::vector<std::shared_ptr<Character>> m_vecLanded;
  int32_t m_iRef = -1;
  int32_t m_iNoWorldRef = -1;
};

TEST_F(AiQueriesScriptTest, TreesAndCropsComeFromTheListsOfTheScriptsOrTheNamedWorld) {
  EXPECT_EQ(call("return tostring(bv.ai.getClosestTree(bv.vec3.zero(), nil))"), "nil") << "no lists at all";
  ListedHarvestables harvestables;
  harvestables.m_vecTrees = {AiTreeRecord{31, s_uWorld, Vec3(5, 0, 0)},
                             AiTreeRecord{32, m_pOtherWorld->getWorldId(), Vec3(1, 0, 0)},
                             AiTreeRecord{33, s_uWorld, Vec3(0, 3, 0)}};
  const auto tree = [&](const std::string& sArguments) {
    return call("local h = bv.ai.getClosestTree(" + sArguments + ") return type(h) .. ' ' .. h.id");
  };
  EXPECT_EQ(tree("bv.vec3.zero(), nil"), "Harvestable 33");
  EXPECT_EQ(tree("bv.vec3.new(6, 0, 0), nil"), "Harvestable 31");
  EXPECT_EQ(tree("bv.vec3.zero(), bv.other"), "Harvestable 32");
  // No crop listed, and none seen without a frustum.
  EXPECT_EQ(call("return tostring(bv.ai.getClosestVisibleCrop(unit))"), "nil");
  m_pUnit->m_vecVisionFrustum.clear();
  EXPECT_EQ(call("return tostring(bv.ai.getClosestVisibleCrop(unit))"), "nil");

  const struct {
    const char* szChunk;
    bool bInWorld;
    const char* szError;
  } rows[] = {
      {"return bv.ai.getClosestTree(bv.vec3.zero())", true, "Expected 2 arguments (got 1)"},
      {"return bv.ai.getClosestTree(5, nil)", true, "Vec3 expected"},
      {"return bv.ai.getClosestTree(bv.vec3.zero(), 5)", true, "World expected"},
      {"return bv.ai.getClosestTree(bv.vec3.zero(), nil)", false,
       "Calling world dependent functions in a no world script!"},
      {"return bv.ai.getClosestTree(bv.vec3.zero(), bv.other)", false,
       "Calling world dependent functions in a no world script!"},
      {"return bv.ai.getClosestVisibleCrop()", true, "Expected 1 arguments (got 0)"},
      {"return bv.ai.getClosestVisibleCrop(bv.vec3.zero())", true, "Unit expected"},
      {"return bv.ai.getBreachablePosition(unit, bv.vec3.zero(), 1)", true, "Expected 4 arguments (got 3)"},
      {"return bv.ai.getBreachablePosition(unit, 1, 1, 1)", true, "Vec3 expected"},
      {"return bv.ai.getBreachablePosition(unit, bv.vec3.zero(), 0 / 0, 1)", true, "finite number expected"},
      {"return bv.ai.getBreachablePosition(unit, bv.vec3.zero(), 1, 'x')", true,
       "integer expected, got string"},
  };
  for (const auto& row : rows) {
    const std::string sResult = call(row.szChunk, row.bInWorld);
    EXPECT_NE(sResult.find(row.szError), std::string::npos) << row.szChunk << " gave " << sResult;
  }
}

TEST_F(AiQueriesScriptTest, TheWayAheadIsClearBlockedOrThroughALiftTheUnitBreaks) {
  EXPECT_EQ(breach(0.0f), "true nil nil") << "a distance of 0 sweeps 0.05";
  EXPECT_EQ(breach(5.0f), "true nil nil") << "nothing in the way";
  // A wall 2 m ahead that nothing may break: blocked where the capsule meets it.
  wall(2.0f);
  const std::string sBlocked = breach(5.0f, 10);
  EXPECT_EQ(sBlocked.substr(0, 6), "false ") << sBlocked;
  EXPECT_EQ(sBlocked.substr(sBlocked.size() - 4), " nil") << sBlocked;
  EXPECT_NEAR(std::stof(sBlocked.substr(6, sBlocked.find(' ', 6) - 6)), 1.8f, 0.06f) << sBlocked;
  // Short of the wall (the body's own reach taken off the distance): clear.
  EXPECT_EQ(breach(1.0f), "true nil nil");

  // A lift's platform in front of the wall: it may always be broken through.
  LiftPhysicsProxy lift(s_uWorld, 77, 1);
  ASSERT_TRUE(lift.addChild(new btBoxShape(btVector3(2, 0.2f, 2)), Vec3(0.0f)));
  ASSERT_TRUE(lift.createObjects());
  for (btCollisionObject* p :
       {lift.m_pTickRaycastCollisionObject, lift.m_pInterpolatedRaycastCollisionObject})
    p->getWorldTransform().setOrigin(btVector3(0, 1.2f, 0.5f));
  m_arena.addTickObject(lift.m_pTickRaycastCollisionObject, lift.getCollisionGroup(), -1);
  m_drawn.addCollisionObject(lift.m_pInterpolatedRaycastCollisionObject, lift.getCollisionGroup(), -1);
  lua_getglobal(L, "bv");
  ScriptApi::pushLift(L, 77);
  lua_setfield(L, -2, "expected");
  lua_pop(L, 1);
  const std::string sLift = breach(5.0f);
  EXPECT_EQ(sLift.substr(0, 5), "true ") << sLift;
  EXPECT_EQ(sLift.substr(sLift.size() - 17), " Lift as expected") << sLift;
  const float fMet = std::stof(sLift.substr(5, sLift.find(' ', 5) - 5));
  EXPECT_NEAR(fMet, 1.0f, 0.06f) << "where the capsule meets the platform's face: " << sLift;
  m_arena.removeTickObject(lift.m_pTickRaycastCollisionObject);
  m_drawn.removeCollisionObject(lift.m_pInterpolatedRaycastCollisionObject);
}

// The straight walk of a unit's character standing on the ground: open over flat ground at any
// distance and up a low step; shut by a wall, a step too high to climb, a drop off a ledge and a
// slope of 45 degrees or more; within a metre past the radius it is open without looking.
TEST_F(AiQueriesScriptTest, AStraightWalkIsOpenOnFlatGroundAndShutByAWallAStepALedgeOrASteepSlope) {
  m_arena.addBox(btVector3(0.2f, 3, 3), btVector3(2.5f, 0, 0));    // a wall across +x
  m_arena.addBox(btVector3(1, 2, 0.25f), btVector3(-4, 0, 0.25f)); // a step 0.5 m high toward -x
  m_arena.addBox(btVector3(2, 2, 0.1f), btVector3(0, 4, 0.1f));    // a step 0.2 m high toward +y
  m_arena.addBox(btVector3(3, 3, 0.5f), btVector3(30, 0, 0.5f));   // a ledge 1 m high, far off
  ASSERT_NE(landedUnit(Vec3(30, 0, 1.1f), "ledge"), nullptr) << m_log.all();

  const struct {
    const char* szCall;
    bool bOpen;
    const char* szWhy;
  } rows[] = {
      {"bv.ai.isReachable(unit, bv.vec3.new(0, -5, 0))", true, "flat ground 5 m ahead"},
      {"bv.ai.isReachable(unit, bv.vec3.new(0, -40, 0))", true, "flat ground 40 m ahead: no distance limit"},
      {"bv.ai.isReachable(unit, bv.vec3.new(0, -8, 6))", true, "37 degrees up, walked over the ground"},
      {"bv.ai.isReachable(unit, bv.vec3.new(0, -6, 8))", false, "53 degrees up"},
      {"bv.ai.isReachable(unit, bv.vec3.new(5, 0, 0))", false, "the wall between"},
      {"bv.ai.isReachable(unit, bv.vec3.new(1.2, 0, 0))", true, "in reach short of the wall"},
      {"bv.ai.isReachable(unit, bv.vec3.new(-4, 0, 0.5))", false, "onto a step 0.5 m high"},
      {"bv.ai.isReachable(unit, bv.vec3.new(0, 5, 0.2))", true, "onto a step 0.2 m high"},
      {"bv.ai.isReachable(bv.ledge, bv.vec3.new(30, -2, 1))", true, "along the ledge's top"},
      {"bv.ai.isReachable(bv.ledge, bv.vec3.new(30, -6, 0))", false, "down off the ledge"},
      {"bv.ai.directPathAvailable(unit, bv.vec3.new(0, -5, 0.7), 10)", true, "flat ground, within 10 m"},
      {"bv.ai.directPathAvailable(unit, bv.vec3.new(0, -5, 0), 10)", true, "the ground point itself"},
      {"bv.ai.directPathAvailable(unit, bv.vec3.new(5, 0, 0.7), 10)", false, "the wall between"},
      {"bv.ai.directPathAvailable(unit, bv.vec3.new(-4, 0, 1.2), 10)", false, "onto the high step"},
      {"bv.ai.directPathAvailable(bv.ledge, bv.vec3.new(30, -6, 0.7), 10)", false, "down off the ledge"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(call(std::string("return tostring(") + row.szCall + ")"), row.bOpen ? "true" : "false")
        << row.szWhy << ": " << row.szCall;
}

// The nearest character of a type that the unit sees: one behind it is not seen however near, one
// hidden behind a wall gives way to a farther one in the open, and another type is never the answer.
TEST_F(AiQueriesScriptTest, TheClosestVisibleCharacterOfATypeIsTheNearestOneInSight) {
  const std::shared_ptr<Unit> pNear = landedUnit(Vec3(0, 5, 0.75f), "nearUnit");
  const std::shared_ptr<Unit> pFar = landedUnit(Vec3(3, 9, 0.75f), "farUnit");
  const std::shared_ptr<Unit> pBehind = landedUnit(Vec3(0, -3, 0.75f), "behindUnit");
  ASSERT_TRUE(pNear && pFar && pBehind) << m_log.all();
  const std::string sType = "bv.uuid.new('" + kCrawler.toString() + "')";
  const std::string sSeen = "local c = bv.ai.getClosestVisibleCharacterType(unit, " + sType +
                            ") return c and tostring(c.id) or 'nil'";
  EXPECT_EQ(call(sSeen), std::to_string(pNear->getCharacterId())) << "the nearest in front";
  // A narrow wall hides the near one; the line to the far one passes beside it.
  m_arena.addBox(btVector3(0.6f, 0.2f, 3), btVector3(0, 2.5f, 0));
  EXPECT_EQ(call(sSeen), std::to_string(pFar->getCharacterId())) << "the near one is hidden";
  EXPECT_EQ(call("return tostring(bv.ai.getClosestVisibleCharacterType(unit, bv.uuid.new()))"), "nil")
      << "no character of that type";
  m_pUnit->m_vecVisionFrustum.clear();
  EXPECT_EQ(call(sSeen), "nil") << "without a frustum nothing is seen";

  const std::pair<std::string, const char*> arrErrors[] = {
      {"bv.ai.getClosestVisibleCharacterType(unit)", "Expected 2 arguments (got 1)"},
      {"bv.ai.getClosestVisibleCharacterType(unit, " + sType + ", 1)", "Expected 2 arguments (got 3)"},
      {"bv.ai.getClosestVisibleCharacterType(unit, 'crawler')", "Uuid expected"},
      {"bv.ai.getClosestVisibleCharacterType(bv.vec3.zero(), " + sType + ")", "Unit expected"},
  };
  for (const auto& [sCall, szError] : arrErrors) {
    const std::string sResult = call("return " + sCall);
    EXPECT_NE(sResult.find(szError), std::string::npos) << sCall << " gave " << sResult;
  }
  m_pUnit->setWantsDestroy();
  m_units.removeUnit(int32_t(m_pUnit->getId()));
  EXPECT_NE(call(sSeen).find("Unit does not exist"), std::string::npos);
}

// A direct path ends at its distance (none given: nothing is near enough), before any sweep; bad
// arguments and a gone unit raise.
TEST_F(AiQueriesScriptTest, ADirectPathEndsAtItsDistanceAndBadArgumentsRaise) {
  const auto ask = [&](const std::string& sCall) { return call("return tostring(" + sCall + ")"); };
  for (const char* szCall : {"bv.ai.directPathAvailable(unit, bv.vec3.new(0, -5, 0.75), 4)",
                             "bv.ai.directPathAvailable(unit, bv.vec3.new(0, -5, 0.75))",
                             "bv.ai.directPathAvailable(unit, bv.vec3.new(0, -5, 0.75), nil)"})
    EXPECT_EQ(ask(szCall), "false") << szCall;

  const std::pair<const char*, const char*> arrErrors[] = {
      {"bv.ai.isReachable(unit)", "Expected 2 arguments (got 1)"},
      {"bv.ai.isReachable(unit, bv.vec3.zero(), 1)", "Expected 2 arguments (got 3)"},
      {"bv.ai.isReachable(nil, bv.vec3.zero())", "Unit expected"},
      {"bv.ai.isReachable(unit, 1)", "Vec3 expected"},
      {"bv.ai.directPathAvailable(unit)", "Expected at least 2 arguments (got 1)"},
      {"bv.ai.directPathAvailable(unit, bv.vec3.zero(), 1, 2)", "Expected at most 3 arguments (got 4)"},
      {"bv.ai.directPathAvailable(bv.vec3.zero(), bv.vec3.zero())", "Unit expected"},
      {"bv.ai.directPathAvailable(unit, bv.vec3.zero(), 0 / 0)", "finite number expected"},
      {"bv.ai.directPathAvailable(unit, bv.vec3.zero(), 'far')", "number expected"},
  };
  for (const auto& [szCall, szError] : arrErrors) {
    const std::string sResult = ask(szCall);
    EXPECT_NE(sResult.find(szError), std::string::npos) << szCall << " gave " << sResult;
  }
  // A unit gone since raises in both.
  m_pUnit->setWantsDestroy();
  m_units.removeUnit(int32_t(m_pUnit->getId()));
  for (const char* szCall :
       {"bv.ai.isReachable(unit, bv.vec3.zero())", "bv.ai.directPathAvailable(unit, bv.vec3.zero(), 10)"}) {
    const std::string sResult = ask(szCall);
    EXPECT_NE(sResult.find("Unit does not exist"), std::string::npos) << szCall << " gave " << sResult;
  }
}

} // namespace

} // namespace ai_queries_script_test
