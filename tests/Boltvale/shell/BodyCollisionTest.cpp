// The client's hittable copies of the shown world's bodies: made for the bodies of the shown world
// only, placed every frame at the body's drawn pose, made anew for a rebuilt proxy, dropped when a
// body goes, and all dropped when the shown world changes. The bodies here live in no physics
// world of their own, so the look ray can meet them only through the client's collision world.
#include "Boltvale/net/CreationManagerClient.h"
#include "Boltvale/player/Physics.h"
#include "Boltvale/shell/ClientWorld.h"
#include "body/BodyPhysicsProxy.h"
#include "body/RigidBody.h"
#include "core/io/DirectoryManager.h"
#include "core/task/ThreadContext.h"
#include "physics/PhysicsBase.h"
#include "support/LogCapture.h"
#include "support/NetworkFakes.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace body_collision_test {

namespace {

class BodyCollisionTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data");
    m_worlds.setGameMode(8); // the menu tile: quick to make
    for (uint16_t uId : {uint16_t(1), uint16_t(2)}) {
      auto pWorld = std::make_shared<World>(uId, TerrainInfo::fromGameMode(8));
      // An empty physics: whatever the look ray meets comes from the client's collision world.
      pWorld->m_pPhysics = std::make_shared<PhysicsBase>();
      pWorld->m_pPhysics->createWorlds(uId);
      m_worlds.addWorld(pWorld);
      (uId == 1 ? m_pFirst : m_pSecond) = pWorld;
    }
    m_client.initialize();
    m_client.setVisibleWorld(m_pFirst, Vec3(0.0f));
    ASSERT_NE(g_rigworkPhysics, nullptr);
    m_pCollisionWorld = g_rigworkPhysics->getCollisionWorld();
  }
  void TearDown() override {
    m_client.shutdown();
    EXPECT_TRUE(m_creations.getBodyCollisions().empty()) << "let go of before the world goes";
  }

  // A dynamic body whose drawn pose is a unit box centred at the point.
  std::shared_ptr<BodyPhysicsProxy> addBody(int32_t iId, uint16_t uWorldId, const btVector3& at) {
    auto pBody = std::make_shared<DynamicBody>(uint32_t(iId));
    pBody->setWorldId(uWorldId);
    NetObj::setSelf(pBody);
    auto pProxy = std::make_shared<BodyPhysicsProxy>(uWorldId, iId, &m_box, 10.0f,
                                                     btTransform(btQuaternion::getIdentity(), at),
                                                     BodyPhysicsProxyFlags::Dynamic);
    EXPECT_TRUE(m_creations.addBody(pBody, pProxy));
    return pProxy;
  }
  static void drawAt(BodyPhysicsProxy& proxy, const btVector3& at) {
    proxy.m_pInterpolatedRaycastCollisionObject->setWorldTransform(
        btTransform(btQuaternion::getIdentity(), at));
  }
  // The look ray straight down onto (x, 0); the body id it meets, -1 for none.
  int32_t lookDownAt(float fX, float* pHitZ = nullptr) {
    RaycastResult result;
    if (!g_rigworkPhysics->rayTestIgnoring(Vec3(fX, 0.0f, 10.0f), Vec3(0.0f, 0.0f, -20.0f), nullptr,
                                           result) ||
        result.type != PhysicsProxyType::Body)
      return -1;
    if (pHitZ != nullptr) *pHitZ = result.pointWorld.z();
    return int32_t(result.objectId);
  }

  ThreadContextScope m_context{ThreadContext::Synchronized}; // the main thread outside the frame tasks
  ScopedRole m_role{ScopedRole::Client, 2};
  LogCapture m_log{LogCapture::Asserts::Apart};
  DirectoryManager m_directories;
  WorldManager m_worlds;
  std::shared_ptr<World> m_pFirst, m_pSecond;
  ClientWorld m_client;
  btBoxShape m_box{btVector3(0.5f, 0.5f, 0.5f)};
  CreationManagerClient m_creations;
  btCollisionWorld* m_pCollisionWorld = nullptr;
};

TEST_F(BodyCollisionTest, TheLookRayFindsABodyOfTheShownWorldAtItsDrawnPose) {
  std::shared_ptr<BodyPhysicsProxy> pProxy = addBody(7, 1, btVector3(0, 0, 2));
  addBody(8, 2, btVector3(5, 0, 2)); // in a world not shown
  EXPECT_EQ(lookDownAt(0.0f), -1) << "no copy before the frame's transforms";

  m_creations.updateTransforms();
  ASSERT_EQ(m_creations.getBodyCollisions().size(), 1u);
  EXPECT_EQ(m_pCollisionWorld->getNumCollisionObjects(), 1);
  float fZ = 0.0f;
  EXPECT_EQ(lookDownAt(0.0f, &fZ), 7);
  EXPECT_NEAR(fZ, 2.5f, 1e-4f) << "the box's top";
  EXPECT_EQ(lookDownAt(5.0f), -1) << "the body of the world not shown";

  // The next frame draws it elsewhere: the copy follows, nothing is left where it was.
  drawAt(*pProxy, btVector3(3, 0, 1));
  m_creations.updateTransforms();
  EXPECT_EQ(lookDownAt(0.0f), -1);
  EXPECT_EQ(lookDownAt(3.0f, &fZ), 7);
  EXPECT_NEAR(fZ, 1.5f, 1e-4f);
  // The copy is outside the filters that leave bodies out.
  btCollisionWorld::ClosestRayResultCallback callback(btVector3(3, 0, 10), btVector3(3, 0, -10));
  callback.m_collisionFilterMask =
      Physics::kRayMask & ~(CollisionFilter::DynamicBody | CollisionFilter::StaticBody);
  m_pCollisionWorld->rayTest(callback.m_rayFromWorld, callback.m_rayToWorld, callback);
  EXPECT_FALSE(callback.hasHit());
}

TEST_F(BodyCollisionTest, ACopyIsRemadeForARebuiltBodyAndGoesWithItsBody) {
  addBody(7, 1, btVector3(0, 0, 2));
  addBody(9, 1, btVector3(6, 0, 2));
  m_creations.updateTransforms();
  ASSERT_EQ(m_creations.getBodyCollisions().size(), 2u);

  // The same body id comes back with a new proxy (its blocks changed): the copy names the new one.
  m_creations.removeBody(7);
  std::shared_ptr<BodyPhysicsProxy> pRebuilt = addBody(7, 1, btVector3(0, 0, -1));
  m_creations.updateTransforms();
  ASSERT_EQ(m_creations.getBodyCollisions().count(7), 1u);
  EXPECT_EQ(m_creations.getBodyCollisions().at(7).pObject->getUserPointer(), pRebuilt.get());
  float fZ = 0.0f;
  EXPECT_EQ(lookDownAt(0.0f, &fZ), 7);
  EXPECT_NEAR(fZ, -0.5f, 1e-4f) << "at the rebuilt body's pose";

  m_creations.removeBody(9);
  m_creations.updateTransforms();
  EXPECT_EQ(m_creations.getBodyCollisions().count(9), 0u);
  EXPECT_EQ(m_pCollisionWorld->getNumCollisionObjects(), 1);
  EXPECT_EQ(lookDownAt(6.0f), -1);
}

TEST_F(BodyCollisionTest, AChangeOfTheShownWorldDropsEveryCopyAndTheNextFrameMakesTheNewWorlds) {
  addBody(7, 1, btVector3(0, 0, 2));
  addBody(8, 2, btVector3(5, 0, 2));
  m_creations.updateTransforms();
  ASSERT_EQ(m_creations.getBodyCollisions().count(7), 1u);

  m_client.setVisibleWorld(m_pSecond, Vec3(0.0f));
  EXPECT_TRUE(m_creations.getBodyCollisions().empty());
  EXPECT_EQ(m_pCollisionWorld->getNumCollisionObjects(), 0);
  m_creations.updateTransforms();
  EXPECT_EQ(lookDownAt(5.0f), 8);
  EXPECT_EQ(lookDownAt(0.0f), -1);

  m_client.setVisibleWorld(nullptr, Vec3(0.0f));
  m_creations.updateTransforms();
  EXPECT_TRUE(m_creations.getBodyCollisions().empty());
  EXPECT_EQ(m_pCollisionWorld->getNumCollisionObjects(), 0);
}

} // namespace

} // namespace body_collision_test
