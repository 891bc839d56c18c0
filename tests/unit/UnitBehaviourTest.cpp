// A unit in a real physics world, driven the way its script drives it (the states' wishes handed
// to the unit each tick, the unit step feeding its character): it roams, sees a player behind a
// low wall it cannot step over, walks there along the path graph around the wall, and attacks it
// in melee and at range. Also the unit's input record, its facing turn and its save record's
// bounds.
#include "unit/AttackStates.h"
#include "unit/MoveStates.h"
#include "unit/Pathfinder.h"
#include "unit/RoamingStates.h"
#include "unit/Unit.h"
#include "unit/UnitManager.h"

#include <json/value.h>

#include "body/CharacterPhysicsProxy.h"
#include "character/Character.h"
#include "character/CharacterDefinition.h"
#include "character/CharacterManager.h"
#include "core/net/SharedCore.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "support/LogCapture.h"
#include "support/UnitArena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace unit_behaviour_test {

namespace {

constexpr float kStep = 0.025f;
const Uuid kCrawler = Uuid::fromString("7d3f0c4e-2a51-4b8e-9f06-1c2d3e4f5a6b");

class UnitBehaviour : public ::testing::Test {
protected:
  UnitBehaviour() {
    g_localUserId = 1;
    CharacterDefinition crawler;
    crawler.uuid = kCrawler;
    crawler.fFacingRotationSpeed = 6.2831855f; // a full turn a second
    crawler.bUnit = true;
    crawler.pUnitData = std::make_shared<const Json::Value>(7);
    m_characters.addCharacterDefinition(crawler);
    std::srand(36);
  }
  ~UnitBehaviour() override {
    for (const auto& pCharacter : m_characters.getCharacters())
      pCharacter->removeFromWorlds();
    g_localUserId = 0;
  }

  std::shared_ptr<Character> placeCharacter(const std::shared_ptr<Character>& pCharacter) {
    pCharacter->addToWorlds(m_arena.worlds());
    return pCharacter;
  }

  // One logic tick: the script's part (wishes), the unit step, the characters' physics step, the
  // AI states' tick.
  void tick(const std::function<void()>& fnScript) {
    if (fnScript) fnScript();
    m_units.tick(1);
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
  }

  // The script's usual step: the state's wishes become the unit's targets.
  static void follow(Unit& unit, AiState& state) {
    state.onFixedUpdate(kStep);
    unit.setMovementDirection(state.getMovementDirection());
    unit.setFacingDirection(state.getFacingDirection());
    unit.setMovementType(state.getMovementType());
  }

  std::shared_ptr<Unit> makeUnit(const Vec3& feet, float fYaw) {
    std::shared_ptr<Unit> pUnit = m_units.createUnit(0, kCrawler, feet, fYaw, 0.0f, BitStream());
    EXPECT_NE(pUnit, nullptr);
    EXPECT_EQ(m_units.getUnit(pUnit->getId()), nullptr) << "pending until the next step";
    EXPECT_EQ(m_units.getPendingUnit(pUnit->getId()), pUnit);
    m_units.tick(1);
    EXPECT_EQ(m_units.getUnit(pUnit->getId()), pUnit);
    // Its character waits until the game registers the tick's new characters.
    EXPECT_EQ(m_characters.getCharacter(pUnit->getCharacterId(), true), nullptr);
    EXPECT_NE(m_characters.getPendingCharacter(pUnit->getCharacterId()), nullptr);
    m_characters.addPendingCharacters([](uint16_t) { return true; });
    std::shared_ptr<Character> pCharacter = pUnit->getCharacter();
    EXPECT_NE(pCharacter, nullptr);
    if (pCharacter) {
      EXPECT_FALSE(pCharacter->isPlayer());
      EXPECT_EQ(pCharacter->getOwnerId(), pUnit->getId());
      placeCharacter(pCharacter);
    }
    return pUnit;
  }

  NetObjManager m_netObjects; // this process hosts
  UniqueIdProvider m_ids;
  CharacterManager m_characters;
  UnitManager m_units;
  Pathfinder m_pathfinder;
  UnitArena m_arena;
  uint32_t m_uTick = 0;
};

TEST_F(UnitBehaviour, AUnitRoamsSeesAPlayerWalksThereByPathAndAttacksIt) {
  // A wall 0.6 m high across x -3..3 at y = 10: no step over it, but an eye sees over it.
  m_arena.addBox(btVector3(3, 0.2f, 0.3f), btVector3(0, 10, 0.3f));
  CharacterCreateInfo playerInfo;
  playerInfo.uOwnerUserId = 2;
  playerInfo.position = Vec3(0, 20, 0.75f);
  std::shared_ptr<Character> pPlayer = placeCharacter(m_characters.createCharacter(playerInfo, true));
  pPlayer->setOwner(1, true);

  // Facing -y, away from the wall.
  std::shared_ptr<Unit> pUnit = makeUnit(Vec3(0, 0, 0), 3.1415927f);
  std::shared_ptr<Character> pBody = pUnit->getCharacter();
  ASSERT_NE(pBody, nullptr);
  for (int i = 0; i < 10; ++i)
    tick(nullptr);

  // Roaming: a target ahead within the ring, reached or timed out.
  auto* pRoam = static_cast<RoamingState*>(pUnit->createState("roam"));
  ASSERT_NE(pRoam, nullptr);
  const Vec3 start = pBody->getWorldPosition();
  pRoam->start();
  const Vec3 target = pRoam->getTarget();
  EXPECT_LT(target.y, start.y) << "the ring lies ahead of the character";
  std::string sEvent;
  int iTicks = 0;
  while (!pRoam->isDone(sEvent) && iTicks++ < 400)
    tick([&] { follow(*pUnit, *pRoam); });
  EXPECT_EQ(sEvent, "arrived");
  EXPECT_GT(glm::length(pBody->getWorldPosition() - start), pRoam->m_fMinMoveDistance - 0.5f);
  pRoam->stop();

  // Seeing: the player beyond the wall, within a wide frustum.
  pUnit->m_vecVisionFrustum = {VisionFrustumBand{40.0f, 3.1f, 1.5f}};
  EXPECT_EQ(pUnit->getClosestVisiblePlayerCharacter(), pPlayer);
  Unit::setAggroEnabled(false);
  EXPECT_EQ(pUnit->getClosestVisiblePlayerCharacter(), nullptr) << "no aggro, no player";
  Unit::setAggroEnabled(true);

  // The straight way is refused by the walk test; the path goes round the wall's east end.
  const float fHalfHeight = AIUtil::currentHalfHeight(*pBody);
  EXPECT_FALSE(AIUtil::isWalkable(pBody->getWorldPosition(), pPlayer->getWorldPosition(),
                                  pBody->getMovementSettings().radius, fHalfHeight, *pBody));
  for (const Vec3& p : {Vec3(0, -6, 0), Vec3(6, 0, 0), Vec3(6, 14, 0), Vec3(0, 18, 0), Vec3(-6, -12, 0)})
    m_pathfinder.createPathNode(0, p, 0.0f);
  m_pathfinder.synchronise();
  const auto nodeAt = [&](const Vec3& p) { return m_pathfinder.getSortedNodes(0, p, 0.0f, 0.1f).front(); };
  const auto connect = [&](const Vec3& a, const Vec3& b) {
    for (auto [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
      PathLink link;
      link.m_iToNodeId = int32_t(nodeAt(to)->getId());
      link.fLength = glm::length(to - from);
      m_pathfinder.connect(int32_t(nodeAt(from)->getId()), link);
    }
  };
  connect(Vec3(-6, -12, 0), Vec3(0, -6, 0));
  connect(Vec3(0, -6, 0), Vec3(6, 0, 0));
  connect(Vec3(6, 0, 0), Vec3(6, 14, 0));
  connect(Vec3(6, 14, 0), Vec3(0, 18, 0));
  m_pathfinder.synchronise();
  const std::vector<PathLink> path = m_pathfinder.getPath(*pBody, pPlayer->getWorldPosition(), false, {});
  ASSERT_GE(path.size(), 3u);
  EXPECT_EQ(m_pathfinder.getNode(path.back().m_iToNodeId)->m_position, Vec3(0, 18, 0));

  // Walking the steps, each by a positioning state; the wall is never crossed.
  auto* pWalk = static_cast<PositioningState*>(pUnit->createState("positioning"));
  ASSERT_NE(pWalk, nullptr);
  pWalk->m_fTolerance = 1.0f;
  pWalk->m_fTimeout = 30.0f;
  bool bCrossedTheWall = false;
  for (const PathLink& step : path) {
    pWalk->m_desiredPosition = m_pathfinder.getNode(step.m_iToNodeId)->m_position + Vec3(0, 0, fHalfHeight);
    pWalk->start();
    iTicks = 0;
    while (pWalk->getMovementType() != MovementType::Stand || pWalk->isAligning()) {
      tick([&] { follow(*pUnit, *pWalk); });
      const Vec3 p = pBody->getWorldPosition();
      bCrossedTheWall |= std::fabs(p.y - 10.0f) < 0.5f && std::fabs(p.x) < 3.0f;
      ASSERT_LT(++iTicks, 1200) << "stuck on the way to step " << step.m_iToNodeId;
    }
  }
  EXPECT_FALSE(bCrossedTheWall);
  EXPECT_LT(glm::length(pBody->getWorldPosition() - pPlayer->getWorldPosition()), 3.0f);
  EXPECT_NEAR(pUnit->m_vPosition.z, 0.0f, 0.1f) << "the unit's feet follow its character";

  // Melee: the swing lands after its delay, along the direction to the player.
  struct Swing {
    Vec3 origin, range;
    int32_t iAttacker;
  };
  std::vector<Swing> vecSwings;
  UnitAttackServices services;
  services.fnMeleeAttack = [&](const Uuid&, int32_t, uint16_t, const Vec3& origin, const Vec3& range,
                               uint8_t uKind, int32_t iAttacker, int32_t, float) {
    EXPECT_EQ(uKind, 1);
    vecSwings.push_back({origin, range, iAttacker});
  };
  setUnitAttackServices(services);
  auto* pMelee = static_cast<MeleeAttackState*>(pUnit->createState("meleeAttack"));
  ASSERT_NE(pMelee, nullptr);
  const Vec3 towards = pPlayer->getWorldPosition() - pBody->getWorldPosition();
  pMelee->setAttackDirection(Vec3(towards.x, towards.y, 0.0f));
  pMelee->start();
  std::vector<std::string> vecStatus;
  for (int i = 0; i < 40; ++i) {
    tick([&] { follow(*pUnit, *pMelee); });
    std::string s;
    pMelee->isDone(s);
    if (vecStatus.empty() || vecStatus.back() != s) vecStatus.push_back(s);
  }
  EXPECT_EQ(vecStatus, (std::vector<std::string>{"started", "attacked", "finished"}));
  ASSERT_EQ(vecSwings.size(), 1u);
  EXPECT_EQ(vecSwings[0].iAttacker, pUnit->getId());
  EXPECT_NEAR(glm::length(vecSwings[0].range), 0.3f + 2.5f, 1e-4f);
  EXPECT_GT(glm::dot(glm::normalize(vecSwings[0].range), glm::normalize(Vec3(towards.x, towards.y, 0))),
            0.999f);
  setUnitAttackServices({});

  // At range: the unit turns to the aim point and fires once its aim time has passed.
  auto* pRanged = static_cast<RangedAttackState*>(pUnit->createState("rangedAttack"));
  ASSERT_NE(pRanged, nullptr);
  pRanged->m_aimPoint = pPlayer->getWorldPosition();
  pRanged->start();
  for (int i = 0; i < 30; ++i)
    tick([&] { follow(*pUnit, *pRanged); });
  EXPECT_EQ(pRanged->getShotsFired(), 0) << "still aiming before its second";
  for (int i = 0; i < 30; ++i)
    tick([&] { follow(*pUnit, *pRanged); });
  EXPECT_EQ(pRanged->getShotsFired(), 1);
}

TEST_F(UnitBehaviour, TheInputRecordFollowsTheTargetsAndTheFacingTurnsAtItsSpeed) {
  std::shared_ptr<Unit> pUnit = makeUnit(Vec3(0, 0, 0), 0.0f);
  struct Row {
    MovementType eType;
    uint8_t uBefore, uAfter;
  } const rows[] = {
      {MovementType::Crouch, 0x00, 0x06}, {MovementType::Sprint, 0x00, 0x0c},
      {MovementType::Stand, 0x0c, 0x08},  {MovementType::Unknown, 0x08, 0x04},
      {MovementType::Walk, 0xf0, 0xf4},
  };
  for (const Row& row : rows) {
    pUnit->setMovementType(row.eType);
    CharacterInput before;
    before.uFlags = row.uBefore;
    const_cast<CharacterInput&>(pUnit->getInput()) = before;
    pUnit->update(kStep);
    EXPECT_EQ(int(pUnit->getInput().uFlags), int(row.uAfter)) << int(row.eType);
  }
  // The movement yaw equal to the facing yaw gives a move angle of a quarter turn.
  pUnit->setMovementDirection(Vec3(0, 1, 0));
  pUnit->update(kStep);
  EXPECT_NEAR(pUnit->getInput().fMoveAngle, 3.1415927f / 2, 1e-5f);
  // A target behind turns counter-clockwise at 2 pi per second: pi/20 in one step.
  pUnit->m_fFacingYaw = 0.0f;
  pUnit->setFacingDirection(Vec3(0, -1, 0));
  pUnit->update(kStep);
  EXPECT_NEAR(pUnit->m_fFacingYaw, 0.15708f, 1e-4f);
  pUnit->m_fFacingYaw = 0.0f;
  pUnit->m_fTargetFacingYaw = -3.1415927f + 0.01f;
  pUnit->update(kStep);
  EXPECT_NEAR(pUnit->m_fFacingYaw, -0.15708f, 1e-4f);
  // Nothing that is not finite reaches the targets.
  const float fBefore = pUnit->m_fTargetMovementYaw;
  pUnit->setMovementDirection(Vec3(std::numeric_limits<float>::quiet_NaN(), 1, 0));
  EXPECT_EQ(pUnit->m_fTargetMovementYaw, fBefore);
  // A straight-up wish is steered to +x.
  EXPECT_EQ(pUnit->avoidObstacles(Vec3(0, 0, 1), true, true).direction, Vec3(1, 0, 0));
}

TEST_F(UnitBehaviour, UnitsTakeTheLeastUsedPhaseAndCreationRefusesWhatItCannotMake) {
  std::vector<uint32_t> vecPhases;
  for (int i = 0; i < 6; ++i)
    vecPhases.push_back(makeUnit(Vec3(float(i) * 3.0f, 0, 0), 0.0f)->m_uTickCounter);
  // Created one at a time, each admitted in its own step: the counters advance in between, so the
  // phases only need to differ for the first five.
  // Admission took the type's turn speeds and unit data.
  const std::shared_ptr<Unit> pLast = m_units.getAllUnits().back();
  EXPECT_FLOAT_EQ(pLast->m_fFacingRotationSpeed, 6.2831855f);
  EXPECT_FLOAT_EQ(pLast->m_fHeadingRotationSpeed, 3.14159265f);
  EXPECT_EQ(pLast->m_data.asInt(), 7);
  std::vector<uint32_t> vecFirst(vecPhases.begin(), vecPhases.begin() + 5);
  std::sort(vecFirst.begin(), vecFirst.end());
  EXPECT_EQ(vecFirst, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
  LogCapture log;
  EXPECT_EQ(m_units.createUnit(0, Uuid::fromString("00000000-0000-0000-0000-000000000001"), Vec3(0.0f), 0, 0,
                               BitStream()),
            nullptr);
  EXPECT_TRUE(log.contains("Unknown character type! {00000000-0000-0000-0000-000000000001}")) << log.all();
  EXPECT_EQ(
      m_units.createUnit(0, kCrawler, Vec3(0, std::numeric_limits<float>::infinity(), 0), 0, 0, BitStream()),
      nullptr);
  EXPECT_TRUE(log.contains("Refused a unit"));
}

TEST(UnitRecord, AStoredUnitWhosePlaceIsNotFiniteIsRefused) {
  Unit unit(12, 3, Vec3(1, 2, 3), kCrawler, 0.5f, 0.0f);
  unit.m_vecRememberedPositions = {Vec3(4, 5, 6)};
  BitStream good;
  unit.writeDatabaseData(good, true);
  Unit loaded(12u);
  ASSERT_TRUE(loaded.readDatabaseData(good, true));
  EXPECT_EQ(loaded.m_vPosition, Vec3(1, 2, 3));
  EXPECT_EQ(loaded.m_fTargetFacingYaw, 0.5f);
  ASSERT_EQ(loaded.m_vecRememberedPositions.size(), 1u);
  unit.m_fFacingYaw = std::numeric_limits<float>::infinity();
  BitStream bad;
  unit.writeDatabaseData(bad, true);
  Unit refused(12u);
  LogCapture log;
  EXPECT_FALSE(refused.readDatabaseData(bad, true));
  EXPECT_TRUE(log.contains("Refused the stored unit 12")) << log.all();
}

} // namespace

} // namespace unit_behaviour_test
