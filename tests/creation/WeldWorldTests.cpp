// A weld also asks the world: a creation moved into the terrain, a character or a lift deeper than
// 0.04 m does not weld, nor into a body the grid does not compare (moving, of another creation, or
// on a grid of its own); two joint pieces may not even touch. The placement of a single new shape
// asks the dynamics world the same way.
#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/JointPhysicsProxy.h"
#include "body/RigidBody.h"
#include "creation/BuildUtil.h"
#include "creation/ChildShape.h"
#include "creation/CreationHooks.h"
#include "creation/CreationManager.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "support/AssertCapture.h"
#include "support/LogCapture.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <gtest/gtest.h>

#include <memory>

namespace weld_world_tests {

namespace {

const Uuid kBlock = Uuid::fromString("e2000000-0000-4000-8000-000000000001");

// What stands in the world where the moved block would go.
class ObstacleProxy : public PhysicsProxy {
public:
  explicit ObstacleProxy(PhysicsProxyType eType, int32_t iGroup) : m_eType(eType), m_iGroup(iGroup) {}
  PhysicsProxyType getType() const override { return m_eType; }
  int32_t getCollisionGroup() const override { return m_iGroup; }
  int32_t getCollisionMask() const override { return CollisionFilter::All; }

private:
  PhysicsProxyType m_eType;
  int32_t m_iGroup;
};

class WeldWorldTest : public ::testing::Test {
public:
  void SetUp() override {
    ShapeDefinition definition;
    definition.m_uuid = kBlock;
    definition.m_uFlags |= ShapeFlag::Block;
    m_shapes.registerDefinition(definition);
    m_pTarget = addBody(std::make_shared<StaticBody>(10), Vec3(0.0f));
    addBlock(100, m_pTarget);
    m_pMoved = addBody(std::make_shared<DynamicBody>(20), Vec3(5.0f), true);
    addBlock(200, m_pMoved);
    m_savedHooks = getCreationPhysicsHooks();
    CreationPhysicsHooks hooks = m_savedHooks;
    hooks.fnTickRaycastWorld = [this](uint16_t) { return &m_world; };
    hooks.fnDynamicsWorld = [this](uint16_t) { return &m_world; };
    setCreationPhysicsHooks(hooks);
  }
  void TearDown() override {
    setCreationPhysicsHooks(m_savedHooks);
    if (m_pGround) m_world.removeCollisionObject(m_pGround.get());
    clearPlaced();
  }
  // A body of one block at its grid's cell 0, the grid at cell (in the world grid) turned by fTurn
  // radians about z, its proxy's tick object in the world.
  // nudge moves the grid off the world's grid by that many metres.
  std::shared_ptr<RigidBody> placeBody(uint32_t uId, bool bDynamic, const Vec3i& cell, float fTurn = 0.0f,
                                       const Vec3& nudge = Vec3(0.0f)) {
    std::shared_ptr<RigidBody> pBody = bDynamic
                                           ? std::shared_ptr<RigidBody>(std::make_shared<DynamicBody>(uId))
                                           : std::shared_ptr<RigidBody>(std::make_shared<StaticBody>(uId));
    NetObj::setSelf(pBody);
    pBody->setGridOrigin(Vec3(cell) * 0.25f + nudge);
    pBody->setGridRotation(glm::angleAxis(fTurn, Vec3(0.0f, 0.0f, 1.0f)));
    const btQuaternion turn(btVector3(0, 0, 1), fTurn);
    const btVector3 centre(0.125f, 0.125f, 0.125f);
    const btVector3 origin(pBody->getGridOrigin().x, pBody->getGridOrigin().y, pBody->getGridOrigin().z);
    auto pProxy = std::make_shared<BodyPhysicsProxy>(0, int32_t(uId), &m_blockShape, bDynamic ? 1.0f : 0.0f,
                                                     btTransform(turn, origin + btMatrix3x3(turn) * centre),
                                                     bDynamic ? BodyPhysicsProxyFlags::Dynamic : uint8_t(0),
                                                     btTransform(btQuaternion::getIdentity(), -centre));
    m_pCreations->addBody(pBody, pProxy);
    addBlock(uId * 10, pBody);
    addToWorld(pProxy->m_pTickRaycastCollisionObject, pProxy->getCollisionGroup());
    return pBody;
  }
  void addToWorld(btCollisionObject* pObject, int32_t iGroup) {
    m_world.addCollisionObject(pObject, iGroup, CollisionFilter::All);
    m_vecPlaced.push_back(pObject);
  }
  // A joint piece of the body: one cell's box whose rigid frame is where the body's block is.
  void givePiece(const std::shared_ptr<RigidBody>& pBody, const btTransform& frame, bool bInWorld) {
    std::shared_ptr<BodyPhysicsProxy> pProxy = m_pCreations->getBodyProxy(pBody->getBodyId());
    auto pPiece = std::make_unique<BodyJointPhysicsProxy>();
    pPiece->m_iObjectId = pBody->getBodyId();
    auto* pObject = new btCollisionObject();
    pObject->setCollisionShape(&m_blockShape);
    pObject->setWorldTransform(frame);
    pObject->setUserPointer(pPiece.get());
    pPiece->m_pTickRaycastCollisionObject = pObject;
    if (bInWorld) addToWorld(pObject, CollisionFilter::BodyJoint);
    pProxy->setBodyJointProxy(std::move(pPiece));
  }
  void clearPlaced() {
    for (btCollisionObject* pObject : m_vecPlaced)
      m_world.removeCollisionObject(pObject);
    m_vecPlaced.clear();
  }
  std::shared_ptr<RigidBody> addBody(std::shared_ptr<RigidBody> pBody, const Vec3& origin,
                                     bool bProxy = false) {
    NetObj::setSelf(pBody);
    pBody->setGridOrigin(origin);
    std::shared_ptr<BodyPhysicsProxy> pProxy;
    if (bProxy) {
      // One block: its rigid body at the cell's centre, the body frame at the cell's corner.
      const btVector3 centre(0.125f, 0.125f, 0.125f);
      pProxy = std::make_shared<BodyPhysicsProxy>(
          0, pBody->getBodyId(), &m_blockShape, 1.0f,
          btTransform(btQuaternion::getIdentity(), btVector3(origin.x, origin.y, origin.z) + centre),
          BodyPhysicsProxyFlags::Dynamic, btTransform(btQuaternion::getIdentity(), -centre));
    }
    m_pCreations->addBody(pBody, pProxy);
    return pBody;
  }
  void addBlock(uint32_t uId, const std::shared_ptr<RigidBody>& pBody) {
    auto p = std::make_shared<ChildShape>(uId, kBlock, Vec3i(0, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                          Vec3i(1, 1, 1), 0u);
    m_pCreations->addChildShape(p);
    m_pCreations->mergeIntoBody(p, pBody);
  }
  // An obstacle whose top is fTop metres high, under the cell above the target's block.
  void obstacleUpTo(float fTop, PhysicsProxy& proxy) {
    m_pGround = std::make_unique<btCollisionObject>();
    m_pGround->setCollisionShape(&m_groundShape);
    m_pGround->setUserPointer(&proxy);
    m_pGround->setWorldTransform(
        btTransform(btQuaternion::getIdentity(), btVector3(0.125f, 0.125f, fTop - 0.5f)));
    m_world.addCollisionObject(m_pGround.get(), proxy.getCollisionGroup(), CollisionFilter::All);
  }
  bool weldsOnTop() {
    GridTransform grid;
    grid.position = Vec3i(0, 0, 1);
    return BuildUtil::testWeld(m_pTarget, grid, m_pMoved, {m_pMoved}, nullptr);
  }

  std::unique_ptr<NetObjManager> m_pNetObjs = std::make_unique<NetObjManager>();
  std::unique_ptr<UniqueIdProvider> m_pIds = std::make_unique<UniqueIdProvider>();
  ShapeManager m_shapes;
  std::unique_ptr<CreationManager> m_pCreations = std::make_unique<CreationManager>();
  btBoxShape m_blockShape{btVector3(0.125f, 0.125f, 0.125f)};
  btBoxShape m_groundShape{btVector3(1.0f, 1.0f, 0.5f)};
  ObstacleProxy m_terrain{PhysicsProxyType::TerrainSurface, CollisionFilter::TerrainSurface};
  ObstacleProxy m_character{PhysicsProxyType::Character, CollisionFilter::Character};
  ObstacleProxy m_otherBody{PhysicsProxyType::Body, CollisionFilter::DynamicBody};
  ObstacleProxy m_capsuleCopy{PhysicsProxyType::Character, CollisionFilter::Bit65536};
  ObstacleProxy m_ragdoll{PhysicsProxyType::Ragdoll, CollisionFilter::Ragdoll};
  btDefaultCollisionConfiguration m_configuration;
  btCollisionDispatcher m_dispatcher{&m_configuration};
  btDbvtBroadphase m_broadphase;
  btCollisionWorld m_world{&m_dispatcher, &m_broadphase, &m_configuration};
  std::unique_ptr<btCollisionObject> m_pGround;
  std::vector<btCollisionObject*> m_vecPlaced;
  std::shared_ptr<RigidBody> m_pTarget, m_pMoved;
  CreationPhysicsHooks m_savedHooks;
};

TEST_F(WeldWorldTest, WhatIsNotABodyBlocksWhenDeeperThanFourCentimetres) {
  struct Case {
    const char* szName;
    ObstacleProxy WeldWorldTest::*pObstacle;
    bool bDynamicTarget;
    float fTop; // of the obstacle; the moved block's bottom lands at 0.25 m
    bool bWelds;
  };
  const Case cases[] = {
      {"CharacterTouching", &WeldWorldTest::m_character, false, 0.28f, true},
      {"CharacterInTheWay", &WeldWorldTest::m_character, false, 0.35f, false},
      // A standing creation may be built into the ground; a moving one not.
      {"TerrainUnderAStandingTarget", &WeldWorldTest::m_terrain, false, 0.35f, true},
      {"TerrainUnderAMovingTarget", &WeldWorldTest::m_terrain, true, 0.35f, false},
      {"TerrainTouchingAMovingTarget", &WeldWorldTest::m_terrain, true, 0.28f, true},
      // A body kind whose body the creations do not know is no obstacle.
      {"AnUnknownBodysObject", &WeldWorldTest::m_otherBody, true, 0.35f, true},
  };
  uint32_t uId = 11;
  for (const Case& c : cases) {
    ++uId; // each case a target of its own
    m_pTarget = addBody(c.bDynamicTarget ? std::shared_ptr<RigidBody>(std::make_shared<DynamicBody>(uId))
                                         : std::shared_ptr<RigidBody>(std::make_shared<StaticBody>(uId)),
                        Vec3(0.0f));
    addBlock(uId * 10, m_pTarget);
    obstacleUpTo(c.fTop, this->*c.pObstacle);
    EXPECT_EQ(weldsOnTop(), c.bWelds) << c.szName;
    m_world.removeCollisionObject(m_pGround.get());
    m_pGround.reset();
  }
}

TEST_F(WeldWorldTest, AnotherBodyBlocksWhereTheGridDoesNotCompareIt) {
  // The moved block lands in cell (0, 0, 1) of the standing target's grid.
  struct Case {
    const char* szName;
    bool bDynamic;
    Vec3i cell;  // of the other body's grid origin
    float fTurn; // of its grid about z
    bool bWelds;
  };
  const Case cases[] = {
      {"AMovingBodyInTheWay", true, Vec3i(0, 0, 1), 0.0f, false},
      {"AMovingBodyFaceToFace", true, Vec3i(1, 0, 1), 0.0f, true},
      {"AMovingBodyASliverIn", true, Vec3i(1, 0, 1), 0.1f, true},
      {"AStandingBodyOffTheGridInTheWay", false, Vec3i(0, 0, 1), 0.7853982f, false},
      // On the target's grid the cells decide: face to face welds, overlap does not.
      {"AStandingBodyOnTheGridFaceToFace", false, Vec3i(1, 0, 1), 0.0f, true},
      {"AStandingBodyOnTheGridInTheWay", false, Vec3i(0, 0, 1), 0.0f, false},
  };
  uint32_t uId = 40;
  for (const Case& c : cases) {
    placeBody(++uId, c.bDynamic, c.cell, c.fTurn);
    EXPECT_EQ(weldsOnTop(), c.bWelds) << c.szName;
    clearPlaced();
    m_pCreations->getBody(int32_t(uId))->setWantsDestroy();
  }
}

TEST_F(WeldWorldTest, JointPiecesMayNotTouch) {
  struct Case {
    const char* szName;
    bool bMovedPiece; // the moved body carries a joint piece over its block
    Vec3i otherCell;  // where the other body's piece stands (the moved block lands at (0, 0, 1))
    bool bWelds;
  };
  const Case cases[] = {
      {"TwoPiecesFaceToFace", true, Vec3i(1, 0, 1), false},
      {"TwoPiecesApart", true, Vec3i(3, 0, 1), true},
      {"APieceFaceToFaceWithABlock", false, Vec3i(1, 0, 1), true},
      {"APieceInsideABlock", false, Vec3i(0, 0, 1), false},
  };
  uint32_t uId = 60;
  for (const Case& c : cases) {
    m_pMoved = addBody(std::make_shared<DynamicBody>(++uId), Vec3(5.0f), true);
    addBlock(uId * 10, m_pMoved);
    if (c.bMovedPiece)
      givePiece(m_pMoved,
                m_pCreations->getBodyProxy(int32_t(uId))->m_pTickRaycastCollisionObject->getWorldTransform(),
                false);
    // The other piece hangs on a body far away that moves, so the grid does not compare it.
    std::shared_ptr<RigidBody> pOther = placeBody(++uId, true, Vec3i(40, 0, 0));
    const btVector3 at = (btVector3(float(c.otherCell.x), float(c.otherCell.y), float(c.otherCell.z)) +
                          btVector3(0.5f, 0.5f, 0.5f)) *
                         0.25f;
    givePiece(pOther, btTransform(btQuaternion::getIdentity(), at), true);
    EXPECT_EQ(weldsOnTop(), c.bWelds) << c.szName;
    clearPlaced();
    pOther->setWantsDestroy();
  }
}

// A new block in cell (0, 0, 1) of a body standing at the origin, or of a moving one.
TEST_F(WeldWorldTest, ANewShapeIsFreeOnlyWhereTheWorldLeavesRoom) {
  struct Case {
    const char* szName;
    bool bDynamicBody;
    ObstacleProxy WeldWorldTest::*pObstacle; // null: none
    float fTop;                              // of the obstacle
    int iOtherBody;                          // 0 none, 1 a moving body face to face, 2 a standing one
                                             // off the grid in the way
    bool bFree;
  };
  const Case cases[] = {
      {"NothingThere", false, nullptr, 0.0f, 0, true},
      {"ACharacterInTheWay", false, &WeldWorldTest::m_character, 0.35f, 0, false},
      {"ACharacterTouching", false, &WeldWorldTest::m_character, 0.28f, 0, true},
      {"TerrainUnderAStandingBody", false, &WeldWorldTest::m_terrain, 0.35f, 0, true},
      {"TerrainUnderAMovingBody", true, &WeldWorldTest::m_terrain, 0.35f, 0, false},
      {"AMovingBodyFaceToFace", false, nullptr, 0.0f, 1, true},
      {"AStandingBodyOffTheGrid", false, nullptr, 0.0f, 2, false},
  };
  const ChildShape block(0, kBlock, Vec3i(0, 0, 1), Vec3i(0, 0, 1), Vec3i(1, 0, 0), Vec3i(1, 1, 1), 0u);
  uint32_t uId = 80;
  for (const Case& c : cases) {
    ++uId;
    std::shared_ptr<RigidBody> pBody =
        addBody(c.bDynamicBody ? std::shared_ptr<RigidBody>(std::make_shared<DynamicBody>(uId))
                               : std::shared_ptr<RigidBody>(std::make_shared<StaticBody>(uId)),
                Vec3(0.0f));
    addBlock(uId * 10, pBody);
    if (c.pObstacle) obstacleUpTo(c.fTop, this->*c.pObstacle);
    if (c.iOtherBody == 1) placeBody(++uId, true, Vec3i(1, 0, 1));
    if (c.iOtherBody == 2) placeBody(++uId, false, Vec3i(0, 0, 1), 0.7853982f);
    EXPECT_EQ(BuildUtil::isShapeFree(pBody, block, 0), c.bFree) << c.szName;
    if (m_pGround) m_world.removeCollisionObject(m_pGround.get());
    m_pGround.reset();
    clearPlaced();
    pBody->setWantsDestroy();
    if (c.iOtherBody) m_pCreations->getBody(int32_t(uId))->setWantsDestroy();
  }
  // The grid still refuses the cells of the body itself.
  const ChildShape onTheBlock(0, kBlock, Vec3i(0, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0), Vec3i(1, 1, 1), 0u);
  EXPECT_FALSE(BuildUtil::isShapeFree(m_pTarget, onTheBlock, 0));
}

TEST_F(WeldWorldTest, PenetratingStandingBodiesAreThoseFaceToFace) {
  // A new block of 2 x 1 x 1 cells from cell (0, 0, 1) of the world grid; the other body's one
  // block stands in cell `cell`.
  struct Case {
    const char* szName;
    bool bDynamic;
    Vec3i cell;
    bool bCollected;
  };
  const Case cases[] = {
      {"FaceToFaceAtTheFarEnd", false, Vec3i(2, 0, 1), true},
      {"FaceToFaceAlongTheSide", false, Vec3i(1, 1, 1), true},
      {"Overlapping", false, Vec3i(1, 0, 1), true},
      {"OnlyAlongAnEdge", false, Vec3i(2, 1, 1), false},
      {"OnlyAtACorner", false, Vec3i(2, 1, 2), false},
      {"OneCellAway", false, Vec3i(3, 0, 1), false},
      {"AMovingBodyFaceToFace", true, Vec3i(2, 0, 1), false},
  };
  const ChildShape block(0, kBlock, Vec3i(0, 0, 1), Vec3i(0, 0, 1), Vec3i(1, 0, 0), Vec3i(2, 1, 1), 0u);
  uint32_t uId = 100;
  for (const Case& c : cases) {
    placeBody(++uId, c.bDynamic, c.cell);
    std::set<int32_t> setIds;
    EXPECT_EQ(BuildUtil::collectPenetratingBodies(nullptr, block, setIds), c.bCollected) << c.szName;
    EXPECT_EQ(setIds.count(int32_t(uId)), c.bCollected ? 1u : 0u) << c.szName;
    clearPlaced();
    m_pCreations->getBody(int32_t(uId))->setWantsDestroy();
  }
}

TEST_F(WeldWorldTest, AStandingBodyMergesWithTheStandingBodiesItsNewShapeTouches) {
  // The body stands at cell 0 with one block; its new block goes into its cell (1, 0, 0). The
  // other body's block stands in the world at `cell` (its grid turned by fTurn about z, moved by
  // fNudge metres along x).
  enum Result { Apart, OtherJoinsBody, BodyJoinsOther };
  struct Case {
    const char* szName;
    Vec3i cell;
    float fTurn;
    bool bDynamic;
    uint32_t uExtraBlocks; // of the other body, beside its block in the world
    uint8_t uOtherRestrictions;
    bool bRestrictionsOn;
    Result eResult;
    float fNudge = 0.0f;
  };
  const float kQuarter = 1.5707964f;
  const Case cases[] = {
      {"FaceToFaceWithFewerShapes", Vec3i(2, 0, 0), 0.0f, false, 0, 0x00, true, OtherJoinsBody},
      {"FaceToFaceWithAsManyShapes", Vec3i(2, 0, 0), 0.0f, false, 1, 0x00, true, BodyJoinsOther},
      {"OnlyAlongAnEdge", Vec3i(2, 1, 0), 0.0f, false, 0, 0x00, true, Apart},
      {"OnlyBesideTheOldBlock", Vec3i(-1, 0, 0), 0.0f, false, 0, 0x00, true, Apart},
      {"AMovingBody", Vec3i(2, 0, 0), 0.0f, true, 0, 0x00, true, Apart},
      {"OtherRestrictionsWithRestrictionsOn", Vec3i(2, 0, 0), 0.0f, false, 0, 0x04, true, Apart},
      {"RestrictionsOffDifferingBelowConvert", Vec3i(2, 0, 0), 0.0f, false, 0, 0x7F, false, OtherJoinsBody},
      {"RestrictionsOffDifferingInConvert", Vec3i(2, 0, 0), 0.0f, false, 0, 0x80, false, Apart},
      {"TurnedAQuarter", Vec3i(3, 0, 0), kQuarter, false, 0, 0x00, true, OtherJoinsBody},
      {"OffTheGridByPartOfACell", Vec3i(1, 0, 0), 0.0f, false, 0, 0x00, true, Apart, 0.15f},
  };
  uint32_t uId = 300;
  for (const Case& c : cases) {
    std::shared_ptr<RigidBody> pBody = placeBody(++uId, false, Vec3i(0, 0, 0));
    const uint32_t uBodyId = uId;
    auto pNew = std::make_shared<ChildShape>(uId * 10 + 1, kBlock, Vec3i(1, 0, 0), Vec3i(0, 0, 1),
                                             Vec3i(1, 0, 0), Vec3i(1, 1, 1), 0u);
    m_pCreations->addChildShape(pNew);
    m_pCreations->mergeIntoBody(pNew, pBody);
    std::shared_ptr<RigidBody> pOther =
        placeBody(++uId, c.bDynamic, c.cell, c.fTurn, Vec3(c.fNudge, 0.0f, 0.0f));
    pOther->m_uRestrictions = c.uOtherRestrictions;
    for (uint32_t u = 0; u < c.uExtraBlocks; ++u) {
      auto pExtra = std::make_shared<ChildShape>(uId * 10 + 1 + u, kBlock, Vec3i(0, 0, 2 + int32_t(u)),
                                                 Vec3i(0, 0, 1), Vec3i(1, 0, 0), Vec3i(1, 1, 1), 0u);
      m_pCreations->addChildShape(pExtra);
      m_pCreations->mergeIntoBody(pExtra, pOther);
    }
    const size_t uTotal = 3 + c.uExtraBlocks;

    std::shared_ptr<RigidBody> pResult = pBody;
    BuildUtil::mergeTouchingStaticBodies(pResult, *pNew, c.bRestrictionsOn);
    switch (c.eResult) {
    case Apart:
      EXPECT_EQ(pResult, pBody) << c.szName;
      EXPECT_FALSE(pOther->wantsDestroyOrUnload()) << c.szName;
      EXPECT_EQ(m_pCreations->getBodyChildShapes(uBodyId).size(), 2u) << c.szName;
      break;
    case OtherJoinsBody:
      EXPECT_EQ(pResult, pBody) << c.szName;
      EXPECT_TRUE(pOther->wantsDestroyOrUnload()) << c.szName;
      ASSERT_EQ(m_pCreations->getBodyChildShapes(uBodyId).size(), uTotal) << c.szName;
      EXPECT_EQ(m_pCreations->getChildShape(pOther->getBodyId() * 10)->getPosition(), Vec3i(2, 0, 0))
          << c.szName;
      break;
    case BodyJoinsOther:
      EXPECT_EQ(pResult, pOther) << c.szName;
      EXPECT_TRUE(pBody->wantsDestroyOrUnload()) << c.szName;
      ASSERT_EQ(m_pCreations->getBodyChildShapes(pOther->getBodyId()).size(), uTotal) << c.szName;
      EXPECT_EQ(pNew->getPosition(), Vec3i(-1, 0, 0)) << c.szName << ": the new block in the other's grid";
      break;
    }
    clearPlaced();
    for (const auto& p : {pBody, pOther})
      if (!p->wantsDestroyOrUnload()) p->setWantsDestroy();
  }
}

TEST_F(WeldWorldTest, BodiesTurnedAlikeMergeAlongTheirOwnGridAxes) {
  // Both grids a quarter turn about z: the body's x axis is the world's y. The other body's cell 0
  // lies at the body's cell (2, 0, 0), which is world cell (0, 2, 0) from the body's origin.
  const float kQuarter = 1.5707964f;
  std::shared_ptr<RigidBody> pBody = placeBody(401, false, Vec3i(0, 0, 0), kQuarter);
  auto pNew = std::make_shared<ChildShape>(4011, kBlock, Vec3i(1, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                           Vec3i(1, 1, 1), 0u);
  m_pCreations->addChildShape(pNew);
  m_pCreations->mergeIntoBody(pNew, pBody);
  std::shared_ptr<RigidBody> pOther = placeBody(402, false, Vec3i(0, 2, 0), kQuarter);
  std::shared_ptr<RigidBody> pResult = pBody;
  BuildUtil::mergeTouchingStaticBodies(pResult, *pNew, true);
  EXPECT_EQ(pResult, pBody);
  ASSERT_TRUE(pOther->wantsDestroyOrUnload());
  EXPECT_EQ(m_pCreations->getChildShape(4020)->getPosition(), Vec3i(2, 0, 0));
}

TEST_F(WeldWorldTest, JoinedStandingBodiesMeetCellForCellOrNotAtAll) {
  // The joined body's one block stands at world cell (4, 0, 0) in every case; its grid is turned by
  // fTurn about z (its block then reaches back along -x) and moved by nudge.
  const float kQuarter = 1.5707964f;
  struct Case {
    const char* szName;
    Vec3i cell;
    float fTurn;
    Vec3 nudge;
    bool bJoined;
  } arrCases[] = {
      {"shifted", Vec3i(4, 0, 0), 0.0f, Vec3(0.0f), true},
      {"a quarter turn", Vec3i(5, 0, 0), kQuarter, Vec3(0.0f), true},
      {"half a turn", Vec3i(5, 1, 0), 2.0f * kQuarter, Vec3(0.0f), true},
      {"part of a cell off", Vec3i(4, 0, 0), 0.0f, Vec3(0.1f, 0.0f, 0.0f), false},
      {"turned by other than quarter turns", Vec3i(4, 0, 0), 0.3f, Vec3(0.0f), false},
  };
  uint32_t uId = 500;
  for (const Case& c : arrCases) {
    std::shared_ptr<RigidBody> pBody = placeBody(++uId, false, Vec3i(0, 0, 0));
    const uint32_t uBodyId = uId;
    std::shared_ptr<RigidBody> pJoined = placeBody(++uId, false, c.cell, c.fTurn, c.nudge);
    LogCapture log;
    EXPECT_EQ(std::static_pointer_cast<StaticBody>(pBody)->absorbCreation(pJoined), c.bJoined) << c.szName;
    EXPECT_EQ(pJoined->wantsDestroyOrUnload(), c.bJoined) << c.szName;
    EXPECT_EQ(log.count("their grids do not line up"), c.bJoined ? 0u : 1u) << c.szName;
    const std::shared_ptr<ChildShape> pBlock = m_pCreations->getChildShape(uId * 10);
    if (c.bJoined) {
      EXPECT_EQ(pBlock->getBody(), pBody) << c.szName;
      Vec3i min, max;
      pBlock->getCellBounds(min, max);
      EXPECT_EQ(min, Vec3i(4, 0, 0)) << c.szName << ": the block stays where it stands";
      EXPECT_EQ(max, Vec3i(5, 1, 1)) << c.szName;
    } else {
      EXPECT_EQ(pBlock->getBody(), pJoined) << c.szName;
      EXPECT_EQ(m_pCreations->getBodyChildShapes(int32_t(uBodyId)).size(), 1u) << c.szName;
    }
    clearPlaced();
    for (const auto& p : {pBody, pJoined})
      if (!p->wantsDestroyOrUnload()) p->setWantsDestroy();
  }
}

TEST_F(WeldWorldTest, TwoShapesOfOneBodyAreFreeUnlessTheyMeetDeeply) {
  struct Case {
    const char* szName;
    Vec3i cellB, sizeB;
    bool bFree;
  };
  const Case cases[] = {
      {"TheSameCell", Vec3i(0, 0, 0), Vec3i(1, 1, 1), false},
      {"FaceToFace", Vec3i(1, 0, 0), Vec3i(1, 1, 1), true},
      {"FarApart", Vec3i(5, 5, 5), Vec3i(1, 1, 1), true},
      {"ALongBlockReachingIn", Vec3i(-1, 0, 0), Vec3i(2, 1, 1), false},
      {"ALongBlockEndingBefore", Vec3i(-2, 0, 0), Vec3i(2, 1, 1), true},
  };
  const ChildShape a(0, kBlock, Vec3i(0, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0), Vec3i(1, 1, 1), 0u);
  for (const Case& c : cases) {
    const ChildShape b(0, kBlock, c.cellB, Vec3i(0, 0, 1), Vec3i(1, 0, 0), c.sizeB, 0u);
    EXPECT_EQ(BuildUtil::areShapesFree(m_pTarget, a, b, 0), c.bFree) << c.szName;
  }
  AssertCapture asserts;
  const ChildShape unknown(0, Uuid::fromString("e2000000-0000-4000-8000-0000000000ff"), Vec3i(0, 0, 0),
                           Vec3i(0, 0, 1), Vec3i(1, 0, 0), Vec3i(1, 1, 1), 0u);
  EXPECT_FALSE(BuildUtil::areShapesFree(m_pTarget, unknown, a, 0));
  EXPECT_FALSE(BuildUtil::isShapeFree(nullptr, unknown, 0));
}

TEST_F(WeldWorldTest, TheClientsPlacementTestCountsWhatItsMaskNamesWhereTheLastTickLeftTheBody) {
  struct Case {
    const char* szName;
    bool bMovingTarget;
    ObstacleProxy WeldWorldTest::*pObstacle; // null: none
    float fTop;
    bool bFree;
  };
  const Case cases[] = {
      {"NothingThere", false, nullptr, 0.0f, true},
      {"ACharacterInTheWay", false, &WeldWorldTest::m_character, 0.35f, false},
      {"ACharacterTouching", false, &WeldWorldTest::m_character, 0.28f, true},
      {"ACharactersCapsuleCopy", false, &WeldWorldTest::m_capsuleCopy, 0.35f, false},
      {"ARagdollIsNotAsked", false, &WeldWorldTest::m_ragdoll, 0.35f, true},
      {"TerrainUnderAStandingBody", false, &WeldWorldTest::m_terrain, 0.35f, true},
      {"TerrainUnderAMovingBody", true, &WeldWorldTest::m_terrain, 0.35f, false},
  };
  const ChildShape block(0, kBlock, Vec3i(0, 0, 1), Vec3i(0, 0, 1), Vec3i(1, 0, 0), Vec3i(1, 1, 1), 0u);
  // The dynamics world is not asked at all: it holds a character where every candidate would go.
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btCollisionWorld dynamics{&dispatcher, &broadphase, &configuration};
  btCollisionObject character;
  character.setCollisionShape(&m_groundShape);
  character.setUserPointer(&m_character);
  dynamics.addCollisionObject(&character, CollisionFilter::Character, CollisionFilter::All);
  CreationPhysicsHooks hooks = getCreationPhysicsHooks();
  hooks.fnDynamicsWorld = [&dynamics](uint16_t) { return &dynamics; };
  setCreationPhysicsHooks(hooks);
  uint32_t uId = 60;
  for (const Case& c : cases) {
    ++uId;
    std::shared_ptr<RigidBody> pBody = c.bMovingTarget
                                           ? addBody(std::make_shared<DynamicBody>(uId), Vec3(0.0f), true)
                                           : addBody(std::make_shared<StaticBody>(uId), Vec3(0.0f));
    addBlock(uId * 10, pBody);
    if (c.pObstacle) obstacleUpTo(c.fTop, this->*c.pObstacle);
    EXPECT_EQ(BuildUtil::isPlacementFree(pBody, block, 0), c.bFree) << c.szName;
    if (m_pGround) m_world.removeCollisionObject(m_pGround.get());
    m_pGround.reset();
    pBody->setWantsDestroy();
  }
  // A moving body is tested where its tick object stands, not where its grid was placed.
  std::shared_ptr<RigidBody> pMoving = addBody(std::make_shared<DynamicBody>(70), Vec3(0.0f), true);
  addBlock(700, pMoving);
  m_pCreations->getBodyProxy(70)->m_pTickRaycastCollisionObject->getWorldTransform().getOrigin() +=
      btVector3(5, 0, 0);
  obstacleUpTo(0.35f, m_character);
  EXPECT_TRUE(BuildUtil::isPlacementFree(pMoving, block, 0));
  m_pGround->getWorldTransform().getOrigin() += btVector3(5, 0, 0);
  m_world.updateSingleAabb(m_pGround.get());
  EXPECT_FALSE(BuildUtil::isPlacementFree(pMoving, block, 0));
  // The grid still refuses the cells of the body itself.
  const ChildShape onTheBlock(0, kBlock, Vec3i(0, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0), Vec3i(1, 1, 1), 0u);
  m_world.removeCollisionObject(m_pGround.get());
  m_pGround.reset();
  EXPECT_FALSE(BuildUtil::isPlacementFree(m_pTarget, onTheBlock, 0));
  dynamics.removeCollisionObject(&character);
}

TEST_F(WeldWorldTest, AMovedBodyWithoutAProxyCannotBeTested) {
  AssertCapture asserts;
  m_pMoved = addBody(std::make_shared<DynamicBody>(30), Vec3(5.0f));
  addBlock(300, m_pMoved);
  EXPECT_FALSE(weldsOnTop());
  EXPECT_EQ(asserts.texts().back(), "proxy");
  // Without a world to ask, the grid alone decides.
  CreationPhysicsHooks hooks = getCreationPhysicsHooks();
  hooks.fnTickRaycastWorld = nullptr;
  setCreationPhysicsHooks(hooks);
  EXPECT_TRUE(weldsOnTop());
}

// A standing body takes over another's shapes where they stand: the cells go over into its grid.
TEST_F(WeldWorldTest, AnAttachedBodysShapesKeepTheirPlaceInTheWorld) {
  std::shared_ptr<RigidBody> pBody = addBody(std::make_shared<StaticBody>(701), Vec3(0.0f));
  addBlock(7010, pBody);
  struct Case {
    const char* szName;
    Vec3 origin; // of the attached body, metres
    uint16_t uWorldId;
    bool bAttached;
    Vec3i cell; // where its block ends up in the receiving grid
  } const arrCases[] = {
      {"a metre above", Vec3(0.0f, 0.0f, 1.0f), 0, true, Vec3i(0, 0, 4)},
      {"beside and below", Vec3(-0.5f, 0.25f, -0.25f), 0, true, Vec3i(-2, 1, -1)},
      {"in another world", Vec3(0.0f, 0.0f, 1.0f), 3, false, Vec3i(0, 0, 0)},
      {"off the grid", Vec3(0.1f, 0.0f, 0.0f), 0, false, Vec3i(0, 0, 0)},
  };
  uint32_t uId = 710;
  for (const Case& c : arrCases) {
    std::shared_ptr<RigidBody> pOther = addBody(std::make_shared<StaticBody>(++uId), c.origin);
    pOther->setWorldId(c.uWorldId);
    addBlock(uId * 10, pOther);
    LogCapture log;
    EXPECT_EQ(std::static_pointer_cast<StaticBody>(pBody)->attachBody(pOther), c.bAttached) << c.szName;
    const std::shared_ptr<ChildShape> pBlock = m_pCreations->getChildShape(uId * 10);
    EXPECT_EQ(pOther->wantsDestroyOrUnload(), c.bAttached) << c.szName;
    EXPECT_EQ(pBlock->getBody(), c.bAttached ? pBody : pOther) << c.szName;
    EXPECT_EQ(pBlock->getPosition(), c.cell) << c.szName;
    if (!pOther->wantsDestroyOrUnload()) pOther->setWantsDestroy();
  }
  EXPECT_FALSE(std::static_pointer_cast<StaticBody>(pBody)->attachBody(pBody)) << "into itself";
  EXPECT_EQ(m_pCreations->getBodyChildShapes(pBody->getBodyId()).size(), 3u);
}

// Absorbing a standing body takes its creation along: the bodies jointed to it are rebuilt with
// their cells carried the way the absorbed cells went, so every shape and joint end keeps its place
// in the world.
TEST_F(WeldWorldTest, AnAbsorbedCreationKeepsEveryShapeAndJointEndInPlace) {
  std::shared_ptr<RigidBody> pBody = addBody(std::make_shared<StaticBody>(801), Vec3(0.0f));
  addBlock(8010, pBody);
  std::shared_ptr<RigidBody> pOther = addBody(std::make_shared<StaticBody>(802), Vec3(1.0f, 0.0f, 0.0f));
  addBlock(8020, pOther);
  std::shared_ptr<RigidBody> pWheel = addBody(std::make_shared<DynamicBody>(803), Vec3(1.0f, 0.0f, 0.5f));
  addBlock(8030, pWheel);
  pWheel->m_uRestrictions = 0xFF;
  std::shared_ptr<RigidBody> pPost = addBody(std::make_shared<StaticBody>(804), Vec3(1.0f, 1.0f, 0.0f));
  addBlock(8040, pPost);
  auto join = [&](uint32_t uId, uint32_t uShapeA, uint32_t uShapeB, const Vec3i& posB) {
    auto pJoint = std::make_shared<RotationalJoint>(uId, Uuid(), 0u);
    NetObj::setSelf(pJoint);
    pJoint->setBodyA(m_pCreations->getChildShape(uShapeA)->getBody());
    pJoint->setChildShapeA(uShapeA);
    pJoint->setChildShapeB(uShapeB);
    pJoint->m_posA = Vec3i(0, 0, 1);
    pJoint->m_posB = posB;
    m_pCreations->getChildShape(uShapeA)->addJoint(uId, pJoint->m_posA);
    m_pCreations->getChildShape(uShapeB)->addJoint(uId, posB);
    EXPECT_TRUE(m_pCreations->addJoint(pJoint));
    return pJoint;
  };
  std::shared_ptr<Joint> pAxle = join(805, 8020, 8030, Vec3i(0, 0, 0));
  std::shared_ptr<Joint> pHinge = join(806, 8020, 8040, Vec3i(0, 0, 0));
  // Where each shape stands in the world grid (its body's origin in cells plus its cell).
  auto worldCell = [&](uint32_t uShapeId) {
    const std::shared_ptr<ChildShape> pShape = m_pCreations->getChildShape(uShapeId);
    return Vec3i(Vec3(pShape->getBody()->getGridOrigin() * 4.0f)) + pShape->getPosition();
  };
  const Vec3i arrBefore[] = {worldCell(8020), worldCell(8030), worldCell(8040)};

  ASSERT_TRUE(std::static_pointer_cast<StaticBody>(pBody)->absorbCreation(pOther));
  struct Row {
    uint32_t uShapeId;
    Vec3i worldCell;
    Vec3i cell;
    bool bIntoBody;
    bool bStatic;
  } const rows[] = {
      {8020, arrBefore[0], Vec3i(4, 0, 0), true, true},
      {8030, arrBefore[1], Vec3i(4, 0, 0), false, false},
      {8040, arrBefore[2], Vec3i(4, 0, 0), false, true},
  };
  for (const Row& row : rows) {
    const std::shared_ptr<ChildShape> pShape = m_pCreations->getChildShape(row.uShapeId);
    const std::shared_ptr<RigidBody> pNow = pShape->getBody();
    ASSERT_TRUE(pNow) << row.uShapeId;
    EXPECT_EQ(pNow == pBody, row.bIntoBody) << row.uShapeId;
    EXPECT_FALSE(pNow->wantsDestroyOrUnload()) << row.uShapeId;
    EXPECT_EQ(pNow->isStaticBody(), row.bStatic) << row.uShapeId;
    EXPECT_EQ(pShape->getPosition(), row.cell) << row.uShapeId;
    EXPECT_EQ(worldCell(row.uShapeId), row.worldCell) << row.uShapeId;
  }
  for (const auto& p : {pOther, pWheel, pPost})
    EXPECT_TRUE(p->wantsDestroyOrUnload()) << p->getBodyId();
  const std::shared_ptr<RigidBody> pNewWheel = m_pCreations->getChildShape(8030)->getBody();
  EXPECT_EQ(pNewWheel->m_uRestrictions, 0x7F) << "the convert bit stays behind";
  // Both joints: hosted by the receiving body, their ends carried with their shapes.
  for (const auto& pJoint : {pAxle, pHinge}) {
    EXPECT_EQ(pJoint->getBodyA(), pBody) << pJoint->getId();
    EXPECT_EQ(pJoint->m_posA, Vec3i(4, 0, 1)) << pJoint->getId();
    EXPECT_EQ(pJoint->m_posB, Vec3i(4, 0, 0)) << pJoint->getId();
  }
  EXPECT_EQ(pAxle->getBodyB(), pNewWheel);

  // A creation that holds the receiving body cannot be absorbed into it.
  std::shared_ptr<RigidBody> pLinked = addBody(std::make_shared<StaticBody>(807), Vec3(0.0f, 0.0f, 1.0f));
  addBlock(8070, pLinked);
  join(808, 8070, 8010, Vec3i(0, 0, 0));
  EXPECT_FALSE(std::static_pointer_cast<StaticBody>(pBody)->absorbCreation(pLinked));
  EXPECT_EQ(m_pCreations->getChildShape(8070)->getBody(), pLinked);
  EXPECT_FALSE(pLinked->wantsDestroyOrUnload());
}

} // namespace

} // namespace weld_world_tests
