// A weld also asks the world: a creation moved into the terrain, a character or a lift deeper than
// 0.04 m does not weld; bodies are compared on the grid instead.
#include "body/BodyPhysicsProxy.h"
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

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <gtest/gtest.h>

#include <memory>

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
    setCreationPhysicsHooks(hooks);
  }
  void TearDown() override {
    setCreationPhysicsHooks(m_savedHooks);
    if (m_pGround) m_world.removeCollisionObject(m_pGround.get());
  }
  std::shared_ptr<RigidBody> addBody(std::shared_ptr<RigidBody> pBody, const Vec3& origin,
                                     bool bProxy = false) {
    NetObj::setSelf(pBody);
    pBody->m_gridOrigin = origin;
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
  btDefaultCollisionConfiguration m_configuration;
  btCollisionDispatcher m_dispatcher{&m_configuration};
  btDbvtBroadphase m_broadphase;
  btCollisionWorld m_world{&m_dispatcher, &m_broadphase, &m_configuration};
  std::unique_ptr<btCollisionObject> m_pGround;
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
      // Bodies are compared cell for cell, not here.
      {"AnotherBodysObject", &WeldWorldTest::m_otherBody, true, 0.35f, true},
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

} // namespace
