// The AI's team and aim queries on a real ground with walls: unpainted and painted teams, a farther
// visible unit preferred over a nearer player, a wall hiding the unit, and an aim point that a wall
// or the range takes away.
#include "body/BodyPhysicsProxy.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "character/CharacterSeatHooks.h"
#include "creation/CreationManager.h"
#include "support/UnitArena.h"
#include "unit/AIUtil.h"

#include <BulletCollision/CollisionShapes/btSphereShape.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace ai_queries_test {

namespace {

class AiQueries : public ::testing::Test {
protected:
  ~AiQueries() override {
    for (const auto& pCharacter : m_characters.getCharacters())
      pCharacter->removeFromWorlds();
  }
  // A character standing at (x, y) on the ground (its centre 0.75 up), facing +y.
  std::shared_ptr<Character> stand(int32_t iId, float x, float y, bool bPlayer, const Color& color) {
    auto pCharacter = std::make_shared<Character>(iId);
    pCharacter->m_position = Vec3(x, y, 0.75f);
    pCharacter->m_bIsPlayer = bPlayer;
    pCharacter->m_color = color;
    // With both ray-cast worlds the characters' body parts are in the tick world the sweeps meet.
    CharacterWorlds worlds = m_arena.worlds();
    worlds.pInterpolatedRaycast = &m_drawn;
    pCharacter->addToWorlds(worlds);
    m_characters.addCharacter(pCharacter);
    return pCharacter;
  }
  // A few ticks: the characters take their stance (and with it their places in the worlds).
  void settle() {
    for (int i = 0; i < 4; ++i) {
      const std::vector<std::shared_ptr<Character>> vecCharacters = m_characters.getCharacters();
      for (const auto& pCharacter : vecCharacters) {
        pCharacter->tick();
        pCharacter->applyInput(0);
      }
      m_arena.step();
      for (const auto& pCharacter : vecCharacters)
        pCharacter->updateVelocity();
    }
  }

  UnitArena m_arena;
  btDefaultCollisionConfiguration m_drawnConfig;
  btCollisionDispatcher m_drawnDispatcher{&m_drawnConfig};
  btDbvtBroadphase m_drawnBroadphase;
  btCollisionWorld m_drawn{&m_drawnDispatcher, &m_drawnBroadphase, &m_drawnConfig};
  CharacterManager m_characters;
  const std::vector<VisionFrustumBand> m_frustum{VisionFrustumBand{}};
  const Color m_unpainted{};
  const Color m_red{1.0f, 0.0f, 0.0f, 1.0f};
};

TEST_F(AiQueries, ATeamOpponentIsAnotherColourAndAUnitGoesBeforeAPlayer) {
  const std::shared_ptr<Character> pViewer = stand(1, 0, 0, false, m_unpainted);
  const std::shared_ptr<Character> pMate = stand(2, 0, 3, false, m_unpainted);
  const std::shared_ptr<Character> pPlayer = stand(3, 0.5f, 5, true, m_unpainted);
  const std::shared_ptr<Character> pRed = stand(4, -0.5f, 10, false, m_red);
  settle();
  EXPECT_TRUE(AIUtil::onSameTeam(*pViewer, *pMate)) << "two unpainted units";
  EXPECT_FALSE(AIUtil::onSameTeam(*pViewer, *pPlayer)) << "an unpainted player is no mate of a unit";
  EXPECT_FALSE(AIUtil::onSameTeam(*pViewer, *pRed));
  EXPECT_TRUE(AIUtil::onSameTeam(*pRed, *pRed));

  EXPECT_EQ(AIUtil::getClosestVisibleTeamOpponent(*pViewer, 1.6f, m_frustum, 0.05f, false), pRed)
      << "the farther unit before the nearer player";
  EXPECT_EQ(AIUtil::getClosestVisibleTeamOpponent(*pViewer, 1.6f, m_frustum, 0.05f, true), pRed);
  // A wall in front of the red unit: the player is the one seen.
  m_arena.addBox(btVector3(3, 0.2f, 3), btVector3(-0.5f, 8, 0));
  EXPECT_EQ(AIUtil::getClosestVisibleTeamOpponent(*pViewer, 1.6f, m_frustum, 0.05f, false), pPlayer);
  EXPECT_EQ(AIUtil::getClosestVisibleTeamOpponent(*pViewer, 1.6f, m_frustum, 0.05f, true), nullptr);
}

TEST_F(AiQueries, TheAimPointIsTheFirstPointAShotReaches) {
  const std::shared_ptr<Character> pShooter = stand(1, 0, 0, false, m_unpainted);
  const std::shared_ptr<Character> pTarget = stand(2, 0, 6, true, m_unpainted);
  settle();
  const std::vector<Vec3> vecPoints = AIUtil::getTargetPoints(*pTarget);
  ASSERT_EQ(vecPoints.size(), 2u);
  struct Row {
    const char* szWhat;
    float fRange;
    bool bWall;
    bool bAimed;
  } const rows[] = {
      {"in the open", 20.0f, false, true},
      {"out of range", 5.5f, false, false},
      {"behind a wall", 20.0f, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szWhat);
    if (row.bWall) m_arena.addBox(btVector3(3, 0.2f, 4), btVector3(0, 3, 0));
    Vec3 aim(0.0f);
    EXPECT_EQ(AIUtil::getAimPositionAtCharacter(*pShooter, *pTarget, row.fRange, 0.2f, aim), row.bAimed);
    if (row.bAimed) {
      // The head point lies above the default body box, so that shot passes over it: the centre.
      EXPECT_EQ(aim, vecPoints[1]);
    }
  }
}

// A target seated in a creation is seen through the creation that carries it (a closed cab hides
// neither its head nor its middle), not through another creation, and not standing in that place.
TEST_F(AiQueries, ASeatedTargetIsSeenThroughItsOwnCreation) {
  const std::shared_ptr<Character> pViewer = stand(1, 0, 0, false, m_unpainted);
  const std::shared_ptr<Character> pTarget = stand(2, 0, 6, true, m_unpainted);
  settle();
  // Two creations' bodies: a cab about the target (creation 3) and a wall before it (creation 4).
  CreationManager creations;
  btBoxShape cab(btVector3(1.0f, 1.0f, 1.5f)), wall(btVector3(2.0f, 0.2f, 2.0f));
  struct Placed {
    std::shared_ptr<DynamicBody> pBody;
    std::shared_ptr<BodyPhysicsProxy> pProxy;
  };
  const auto place = [&](int32_t iId, int32_t iCreation, btBoxShape* pShape, const btVector3& at) {
    Placed placed{std::make_shared<DynamicBody>(uint32_t(iId)), nullptr};
    NetObj::setSelf(placed.pBody);
    placed.pBody->m_iCreationId = iCreation;
    placed.pProxy = std::make_shared<BodyPhysicsProxy>(uint16_t(0), iId, pShape, 10.0f,
                                                       btTransform(btQuaternion::getIdentity(), at),
                                                       BodyPhysicsProxyFlags::Dynamic);
    EXPECT_TRUE(creations.addBody(placed.pBody, placed.pProxy));
    m_arena.addTickObject(placed.pProxy->m_pTickRaycastCollisionObject);
    return placed;
  };
  const Placed cabBody = place(7, 3, &cab, btVector3(0, 6, 1.5f));
  const Placed wallBody = place(8, 4, &wall, btVector3(0, 3, 2.0f));
  m_arena.removeTickObject(wallBody.pProxy->m_pTickRaycastCollisionObject);

  // The seat part itself is never read here: the seat hooks name the body that carries it.
  const CharacterSeatHooks previous = getCharacterSeatHooks();
  int32_t iSeatBody = -1;
  CharacterSeatHooks hooks;
  hooks.fnSeatBodyId = [&](ControllerBase&) { return iSeatBody; };
  setCharacterSeatHooks(hooks);
  const auto pPart = std::make_shared<int>(0);
  const std::shared_ptr<ControllerBase> pSeat(pPart, reinterpret_cast<ControllerBase*>(pPart.get()));

  struct Row {
    const char* szWhat;
    bool bSeated;
    int32_t iSeatBody;
    bool bWall;
    bool bSeen;
  } const rows[] = {
      {"standing in the cab", false, -1, false, false},
      {"seated in the cab", true, 7, false, true},
      {"seated in the cab, another creation's wall between", true, 7, true, false},
      {"seated in a part of the wall's creation", true, 8, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szWhat);
    iSeatBody = row.iSeatBody;
    pTarget->updateInteractableLock(nullptr, false);
    if (row.bSeated) {
      ASSERT_TRUE(pTarget->updateInteractableLock(pSeat, false));
    }
    if (row.bWall) m_arena.addTickObject(wallBody.pProxy->m_pTickRaycastCollisionObject);
    EXPECT_EQ(AIUtil::canSeeCharacter(*pViewer, *pTarget, pViewer->getDirection(), 1.6f, m_frustum, 0.05f),
              row.bSeen);
    if (row.bWall) m_arena.removeTickObject(wallBody.pProxy->m_pTickRaycastCollisionObject);
  }
  pTarget->updateInteractableLock(nullptr, false);
  m_arena.removeTickObject(cabBody.pProxy->m_pTickRaycastCollisionObject);
  setCharacterSeatHooks(previous);
}

} // namespace

namespace {

// The harvestables' lists as the manager would hand them over: crop and tree records, and the
// targets of the harvestables still held.
class FakeHarvestables : public AiHarvestables {
public:
  FakeHarvestables() { setAiHarvestables(this); }
  ~FakeHarvestables() override { setAiHarvestables(nullptr); }
  const std::vector<AiCropRecord>& getCropRecords() const override { return m_vecCrops; }
  const std::vector<AiTreeRecord>& getTreeRecords() const override { return m_vecTrees; }
  bool getHarvestableTarget(int32_t iId, AiHarvestableTarget& out) const override {
    auto it = m_mapHeld.find(iId);
    if (it == m_mapHeld.end()) return false;
    out = it->second;
    return true;
  }
  std::vector<AiCropRecord> m_vecCrops;
  std::vector<AiTreeRecord> m_vecTrees;
  std::map<int32_t, AiHarvestableTarget> m_mapHeld;
};

// A small ball in the tick ray-cast world standing for a harvestable's collision object.
struct Ball {
  btSphereShape shape{0.3f};
  btCollisionObject object;
  explicit Ball(const Vec3& at) {
    object.setCollisionShape(&shape);
    object.getWorldTransform().setOrigin(btVector3(at.x, at.y, at.z));
  }
};

} // namespace

TEST_F(AiQueries, ATargetSeatedInAHarvestableIsSeenThroughThatHarvestableOnly) {
  const std::shared_ptr<Character> pViewer = stand(1, 0, 0, false, m_unpainted);
  const std::shared_ptr<Character> pTarget = stand(2, 0, 6, true, m_unpainted);
  settle();
  // A cart about the target (harvestable 50) and another harvestable (51) the viewer sees.
  btBoxShape cartShape(btVector3(1.0f, 1.0f, 1.5f));
  btCollisionObject cart;
  cart.setCollisionShape(&cartShape);
  cart.getWorldTransform().setOrigin(btVector3(0, 6, 1.5f));
  m_arena.addTickObject(&cart);
  FakeHarvestables harvestables;
  AiHarvestableTarget cartTarget;
  cartTarget.pObject = &cart;
  harvestables.m_mapHeld[50] = cartTarget;
  AiHarvestableTarget other;
  harvestables.m_mapHeld[51] = other;
  struct Row {
    const char* szWhat;
    bool bSeated;
    int32_t iHarvestable;
    bool bSeen;
  } const rows[] = {
      {"standing in the cart", false, 50, false},
      {"seated in the cart", true, 50, true},
      {"seated in another harvestable", true, 51, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szWhat);
    pTarget->m_bSeated = row.bSeated;
    pTarget->m_iLockingHarvestableId = row.iHarvestable;
    EXPECT_EQ(AIUtil::canSeeCharacter(*pViewer, *pTarget, pViewer->getDirection(), 1.6f, m_frustum, 0.05f),
              row.bSeen);
  }
  pTarget->m_bSeated = false;
  pTarget->m_iLockingHarvestableId = -1;
  m_arena.removeTickObject(&cart);
}

TEST_F(AiQueries, TheClosestVisibleCropIsTheNearestSeenWithinEightSightSweeps) {
  const std::shared_ptr<Character> pViewer = stand(1, 0, 0, false, m_unpainted);
  settle();
  FakeHarvestables harvestables;
  std::vector<std::unique_ptr<Ball>> vecBalls;
  // A crop of the viewer's world (or of world 9), its ball in the tick world.
  const auto crop = [&](int32_t iId, const Vec3& at, uint16_t uWorld = 0, bool bHeld = true) {
    vecBalls.push_back(std::make_unique<Ball>(at));
    m_arena.addTickObject(&vecBalls.back()->object);
    harvestables.m_vecCrops.push_back(AiCropRecord{iId, uWorld, at, &vecBalls.back()->object});
    if (bHeld) harvestables.m_mapHeld[iId] = AiHarvestableTarget{uWorld, at};
  };
  const auto closest = [&](const std::vector<VisionFrustumBand>& vecFrustum) {
    return AIUtil::getClosestVisibleCrop(*pViewer, 1.6f, vecFrustum, 0.05f);
  };
  EXPECT_EQ(closest(m_frustum), -1) << "no crops";
  crop(10, Vec3(0, 4, 0.5f), 9);            // another world's
  crop(11, Vec3(0, -2, 0.5f));              // behind the viewer
  crop(12, Vec3(0, 20, 0.5f));              // beyond the frustum's 16 m
  crop(13, Vec3(4, 8, 0.5f));               // in plain sight
  crop(14, Vec3(-0.5f, 6, 0.5f), 0, false); // nearer, but its harvestable is gone
  EXPECT_EQ(closest(m_frustum), 13);
  EXPECT_EQ(closest({}), -1) << "an empty frustum sees nothing";
  crop(15, Vec3(0, 7, 0.5f)); // nearer than 13 and seen
  EXPECT_EQ(closest(m_frustum), 15);

  // A wall hides the crops straight ahead: each hidden nearer crop costs a sweep, and after eight
  // the search gives up before it reaches 13.
  m_arena.addBox(btVector3(1.0f, 0.2f, 4.0f), btVector3(0, 3, 0));
  EXPECT_EQ(closest(m_frustum), 13) << "14's sweep and 15's: two sweeps spent";
  for (int32_t i = 0; i < 5; ++i)
    crop(20 + i, Vec3(0, 4.0f + 0.1f * float(i), 0.5f));
  EXPECT_EQ(closest(m_frustum), 13) << "seven hidden: the eighth sweep finds 13";
  crop(25, Vec3(0, 4.6f, 0.5f));
  EXPECT_EQ(closest(m_frustum), -1) << "eight hidden: no sweep left for 13";

  // Only the first 1024 records are read.
  harvestables.m_vecCrops.clear();
  for (int32_t i = 0; i < 1024; ++i)
    harvestables.m_vecCrops.push_back(AiCropRecord{100 + i, 9, Vec3(0, 5, 0.5f), &vecBalls.front()->object});
  crop(16, Vec3(-4, 8, 0.5f)); // in plain sight, the 1025th record
  EXPECT_EQ(closest(m_frustum), -1);
  harvestables.m_vecCrops.erase(harvestables.m_vecCrops.begin());
  EXPECT_EQ(closest(m_frustum), 16);
  for (const auto& pBall : vecBalls)
    m_arena.removeTickObject(&pBall->object);
}

TEST_F(AiQueries, TheClosestTreeIsTheNearestOfItsWorldAmongTheFirst1024) {
  FakeHarvestables harvestables;
  const auto tree = [&](int32_t iId, const Vec3& at, uint16_t uWorld = 0, bool bHeld = true) {
    harvestables.m_vecTrees.push_back(AiTreeRecord{iId, uWorld, at});
    if (bHeld) harvestables.m_mapHeld[iId] = AiHarvestableTarget{uWorld, at};
  };
  EXPECT_EQ(AIUtil::getClosestTree(0, Vec3(0)), -1);
  tree(1, Vec3(10, 0, 0));
  tree(2, Vec3(0, 1, 0), 3); // nearest, but in world 3
  tree(3, Vec3(0, -10, 0));  // as near as tree 1: the first wins
  tree(4, Vec3(0, 0, 20));
  EXPECT_EQ(AIUtil::getClosestTree(0, Vec3(0)), 1);
  EXPECT_EQ(AIUtil::getClosestTree(3, Vec3(0)), 2);
  tree(5, Vec3(1, 0, 0), 0, false); // nearest of all, its harvestable gone: none at all
  EXPECT_EQ(AIUtil::getClosestTree(0, Vec3(0)), -1);
  harvestables.m_vecTrees.pop_back();
  harvestables.m_vecTrees.insert(harvestables.m_vecTrees.begin(), 1024, AiTreeRecord{99, 7, Vec3(0)});
  EXPECT_EQ(AIUtil::getClosestTree(0, Vec3(0)), -1) << "the world 0 trees lie past the 1024th record";
}

TEST_F(AiQueries, AHarvestableIsAimedAtItsFirstPointAShotReachesUntouched) {
  const std::shared_ptr<Character> pShooter = stand(1, 0, 0, false, m_unpainted);
  settle();
  FakeHarvestables harvestables;
  Ball ball(Vec3(0, 6, 0.5f));
  m_arena.addTickObject(&ball.object, 0x200);
  // Its position near the ground, the centre of its bounds higher up.
  AiHarvestableTarget target{
      0, Vec3(0, 6, 0.3f), true, Vec3(-0.3f, 5.7f, 0.6f), Vec3(0.3f, 6.3f, 1.4f), &ball.object};
  harvestables.m_mapHeld[5] = target;
  const std::vector<Vec3> vecPoints = AIUtil::getTargetPoints(target);
  ASSERT_EQ(vecPoints.size(), 2u);
  EXPECT_EQ(vecPoints[1], Vec3(0, 6, 1.0f));
  struct Row {
    const char* szWhat;
    float fRange;
    bool bLowWall, bHighWall, bWithObject;
    bool bAimed;
    Vec3 aim;
  } const rows[] = {
      {"in the open: its position", 20.0f, false, false, true, true, Vec3(0, 6, 0.3f)},
      {"out of range", 5.5f, false, false, true, false, Vec3(0)},
      {"without physics", 20.0f, false, false, false, false, Vec3(0)},
      {"a low wall: over it to the centre", 20.0f, true, false, true, true, Vec3(0, 6, 1.0f)},
      {"and a high wall: nothing", 20.0f, true, true, true, false, Vec3(0)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szWhat);
    if (row.bLowWall) m_arena.addBox(btVector3(3, 0.2f, 0.25f), btVector3(0, 3, 0.25f));
    if (row.bHighWall) m_arena.addBox(btVector3(3, 0.2f, 4), btVector3(0, 4, 0));
    harvestables.m_mapHeld[5].pObject = row.bWithObject ? &ball.object : nullptr;
    Vec3 aim(0.0f);
    EXPECT_EQ(AIUtil::getAimPositionAtHarvestable(*pShooter, 5, row.fRange, 0.2f, aim), row.bAimed);
    if (row.bAimed) {
      EXPECT_EQ(aim, row.aim);
    }
  }
  Vec3 aim(0.0f);
  EXPECT_FALSE(AIUtil::getAimPositionAtHarvestable(*pShooter, 6, 20.0f, 0.2f, aim)) << "not held";
  m_arena.removeTickObject(&ball.object);
}

} // namespace ai_queries_test
