// Units driven by their own scripts through the script API, headless, on the host: a unit script
// that asks the pathfinder for a way round a wall and walks it step by step with a positioning
// state, and the shipped crawler, which roams, sees a player and goes for it. Each logic tick runs
// as the game runs it: the scripts' fixed updates, the unit step, the characters' physics, the AI
// tick and the script manager's queue.
#include "support/ScriptManagerFixture.h"
#include "support/UnitArena.h"

#include "character/Character.h"
#include "character/CharacterDefinition.h"
#include "character/CharacterManager.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "scriptapi/LuaUnitScriptType.h"
#include "scriptapi/ScriptApiValues.h"
#include "unit/Pathfinder.h"
#include "unit/Unit.h"
#include "unit/UnitManager.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <cmath>
#include <functional>
#include <memory>

namespace unit_script_scenario_test {

namespace {

const Uuid kWalker = Uuid::fromString("3a1e6f20-5c4b-4d7e-8a90-b1c2d3e4f501");
const Uuid kCrawler = Uuid::fromString("7d3f0c4e-2a51-4b8e-9f06-1c2d3e4f5a6b");

class UnitScriptScenario : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    ScriptApi::installCommonNamespaces();
    g_localUserId = 1;
    m_mapTypeOverrides[LuaScriptClassId::Unit] = LuaUnitScript::scriptType();
    start(true);
  }
  void TearDown() override {
    for (const auto& pCharacter : m_characters.getCharacters())
      pCharacter->removeFromWorlds();
    ScriptManagerTest::TearDown();
    LuaVM::setGlobalRegistrationList(nullptr);
    g_localUserId = 0;
  }

  void define(const Uuid& type, const char* szPath, const char* szClass, const Json::Value& data) {
    CharacterDefinition definition;
    definition.uuid = type;
    definition.fFacingRotationSpeed = 6.2831855f;
    definition.bUnit = true;
    definition.sUnitScriptPath = szPath;
    definition.sUnitScriptClass = szClass;
    definition.pUnitData = std::make_shared<const Json::Value>(data);
    m_characters.addCharacterDefinition(definition);
  }
  // A unit of the type at the feet, admitted, standing in the arena, its script set up.
  std::shared_ptr<Unit> makeUnit(const Uuid& type, const Vec3& feet) {
    std::shared_ptr<Unit> pUnit = m_units.createUnit(0, type, feet, 0.0f, 0.0f, BitStream());
    if (!pUnit) return nullptr;
    m_units.tick(1);
    // The game registers the characters units were given before the next tick's tasks.
    m_characters.addPendingCharacters([](uint16_t) { return true; });
    if (std::shared_ptr<Character> pCharacter = pUnit->getCharacter())
      pCharacter->addToWorlds(m_arena.worlds());
    m_pManager->update();
    return pUnit;
  }
  void tick() {
    m_pManager->runFixedUpdateCallbacks();
    m_units.tick(1);
    // The game registers the characters units were given before the next tick's tasks.
    m_characters.addPendingCharacters([](uint16_t) { return true; });
    const std::vector<std::shared_ptr<Character>> vecCharacters = m_characters.getCharacters();
    for (const auto& pCharacter : vecCharacters) {
      pCharacter->tick();
      pCharacter->applyInput(0);
    }
    m_arena.step();
    for (const auto& pCharacter : vecCharacters) {
      pCharacter->updateVelocity();
      pCharacter->updateTumble(0.0, ++m_uTick, 1, 0.0f);
    }
    m_units.tickAi(0);
    m_pManager->update();
  }
  double number(const std::shared_ptr<Unit>& pUnit, const char* szField) {
    const std::string s = field(pUnit->m_iScriptRef, szField);
    return s.empty() ? -1.0 : std::stod(s);
  }

  NetObjManager m_netObjects; // this process hosts
  UniqueIdProvider m_ids;
  CharacterManager m_characters;
  UnitManager m_units;
  Pathfinder m_pathfinder;
  UnitArena m_arena;
  uint32_t m_uTick = 0;
};

TEST_F(UnitScriptScenario, AUnitScriptWalksByThePathRoundAWall) {
  // A wall 0.6 m high across x -3..3 at y = 10, and a graph round its east end.
  m_arena.addBox(btVector3(3, 0.2f, 0.3f), btVector3(0, 10, 0.3f));
  const Vec3 arrNodes[] = {Vec3(0, 0, 0), Vec3(6, 4, 0), Vec3(6, 14, 0), Vec3(0, 18, 0)};
  std::vector<int32_t> vecIds;
  for (const Vec3& p : arrNodes)
    vecIds.push_back(m_pathfinder.createPathNode(0, p, 0.0f));
  m_pathfinder.synchronise();
  for (size_t i = 0; i + 1 < vecIds.size(); ++i) {
    PathLink link;
    link.m_iToNodeId = vecIds[i + 1];
    link.fLength = glm::length(arrNodes[i + 1] - arrNodes[i]);
    m_pathfinder.connect(vecIds[i], link);
  }
  m_pathfinder.synchronise();

  Json::Value target;
  target["x"] = 0.0;
  target["y"] = 18.0;
  target["z"] = 0.0;
  define(kWalker, "$GAME_DATA/Scripts/test/PathWalker.lua", "PathWalker", target);
  std::shared_ptr<Unit> pUnit = makeUnit(kWalker, Vec3(0, 0, 0));
  ASSERT_NE(pUnit, nullptr) << m_log.all();
  ASSERT_GT(pUnit->m_iScriptRef, 0) << m_log.all();
  std::shared_ptr<Character> pBody = pUnit->getCharacter();
  ASSERT_NE(pBody, nullptr);

  bool bCrossedTheWall = false;
  int iTicks = 0;
  while (number(pUnit, "reached") < number(pUnit, "steps") || number(pUnit, "steps") < 0) {
    tick();
    const Vec3 p = pBody->getWorldPosition();
    bCrossedTheWall |= std::fabs(p.y - 10.0f) < 0.5f && std::fabs(p.x) < 3.0f;
    ASSERT_LT(++iTicks, 4000) << "reached " << number(pUnit, "reached") << " of " << number(pUnit, "steps")
                              << " at " << p.x << ", " << p.y << "\n"
                              << m_log.all();
  }
  EXPECT_EQ(number(pUnit, "steps"), 4.0) << "one step to each node, the first where it stands";
  EXPECT_EQ(field(pUnit->m_iScriptRef, "how"), "success");
  EXPECT_FALSE(bCrossedTheWall);
  EXPECT_LT(glm::length(pBody->getWorldPosition() - Vec3(0, 18, pBody->getWorldPosition().z)), 1.5f);
  EXPECT_FALSE(m_log.contains("Error")) << m_log.all();
}

TEST_F(UnitScriptScenario, TheCrawlerRoamsThenGoesForThePlayerItSees) {
  Json::Value data;
  data["sightRange"] = 20.0;
  data["biteDamage"] = 10;
  data["roamRadius"] = 6.0;
  define(kCrawler, "$GAME_DATA/Scripts/units/Crawler.lua", "Crawler", data);
  std::shared_ptr<Unit> pUnit = makeUnit(kCrawler, Vec3(0, 0, 0));
  ASSERT_NE(pUnit, nullptr) << m_log.all();
  ASSERT_GT(pUnit->m_iScriptRef, 0) << m_log.all();
  std::shared_ptr<Character> pBody = pUnit->getCharacter();
  ASSERT_NE(pBody, nullptr);
  for (int i = 0; i < 200; ++i)
    tick();
  const float fRoamed = glm::length(pBody->getWorldPosition() - Vec3(0, 0, pBody->getWorldPosition().z));
  EXPECT_GT(fRoamed, 1.0f) << "it roams";
  EXPECT_LT(fRoamed, 21.0f) << "within the roaming state's tether distance (20 m) of where it was made";

  // A player in front of it, within its sight: it runs there.
  pUnit->m_vecVisionFrustum = {VisionFrustumBand{40.0f, 3.1f, 1.5f}};
  CharacterCreateInfo playerInfo;
  playerInfo.uOwnerUserId = 2;
  playerInfo.position = pBody->getWorldPosition() + Vec3(0, 12, 0.0f);
  std::shared_ptr<Character> pPlayer = m_characters.createCharacter(playerInfo, true);
  pPlayer->setOwner(1, true);
  pPlayer->addToWorlds(m_arena.worlds());
  const float fStart = glm::length(pPlayer->getWorldPosition() - pBody->getWorldPosition());
  for (int i = 0; i < 400; ++i)
    tick();
  EXPECT_LT(glm::length(pPlayer->getWorldPosition() - pBody->getWorldPosition()), std::min(fStart, 4.0f))
      << m_log.all();
  EXPECT_FALSE(m_log.contains("Error")) << m_log.all();
}

} // namespace

} // namespace unit_script_scenario_test
