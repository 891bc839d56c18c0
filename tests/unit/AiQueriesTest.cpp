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

#include <gtest/gtest.h>

#include <memory>
#include <vector>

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
