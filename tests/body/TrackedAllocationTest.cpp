// Bodies, their block grids, proxies, joint pieces, triggers and lifts come from the tracked
// allocation: when memory runs out the allocator's line names the size, file and line, and the
// caller gets nothing.
#include "body/AreaTriggerManager.h"
#include "body/BodyPhysicsProxy.h"
#include "body/BodyProxyBuilder.h"
#include "body/JointPhysicsProxy.h"
#include "body/Lift.h"
#include "body/LiftManager.h"
#include "body/RigidBody.h"
#include "body/Shape.h"
#include "body/ShapeCollisionManager.h"
#include "core/memory/MemoryManager.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "support/LogCapture.h"

#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tracked_allocation_test {

namespace {

const Uuid kBlock = Uuid::parse("00000000-0000-0000-0000-0000000000e1");

class TrackedAllocation : public ::testing::Test {
protected:
  void SetUp() override {
    m_shape = std::make_unique<BoxShape>(kBlock, 0, Vec3i(1, 1, 1), 640.0f, true, 0.0f, 1.0f);
    m_desc.uWorldId = 3;
    m_desc.iBodyId = 12;
    m_desc.transform = btTransform(btQuaternion::getIdentity(), btVector3(1, 2, 3));
    m_desc.vecShapes.push_back({m_shape.get(), Vec3i(0, 0, 0)});
    m_desc.boundsMin = Vec3i(0, 0, 0);
    m_desc.boundsMax = Vec3i(1, 1, 1);
    m_own.addChildShape(btTransform::getIdentity(), m_shape->getCollisionShape());
  }
  void TearDown() override { MemoryManager::failSingleAllocationAfter(uint32_t(-1)); }

  ShapeCollisionManager m_pools;
  std::unique_ptr<Shape> m_shape;
  BodyProxyDesc m_desc;
  btCompoundShape m_own{true, 1};
  AreaTriggerManager m_triggers;
};

TEST_F(TrackedAllocation, AFailedAllocationIsLoggedWithItsFileAndTheCallerGetsNothing) {
  struct Case {
    const char* szName;
    uint32_t uSucceeding;         // tracked allocations that succeed before the failing one
    const char* szFile;           // the file the failure line names
    std::function<bool()> fnMade; // makes the object; whether one came back
  };
  const std::vector<Case> cases = {
      {"static body", 0, "RigidBody.cpp:", [] { return makeRigidBody(1, true) != nullptr; }},
      {"dynamic body", 0, "RigidBody.cpp:", [] { return makeRigidBody(2, false) != nullptr; }},
      // The body itself is made; its block grid is not, so neither is the body.
      {"a body's block grid", 1, "RigidBody.cpp:", [] { return makeRigidBody(3, true) != nullptr; }},
      {"block grid", 0,
       "TrackedAllocationTest.cpp:", [] { return ShapeGridData::create(__FILE__, __LINE__) != nullptr; }},
      {"dynamic body proxy", 0,
       "BodyProxyBuilder.cpp:", [this] { return createDynamicBodyProxy(m_desc, 0) != nullptr; }},
      {"static body proxy", 0,
       "BodyProxyBuilder.cpp:", [this] { return createStaticBodyProxy(m_desc, &m_own, 0) != nullptr; }},
      {"ghost body proxy", 0,
       "BodyProxyBuilder.cpp:", [this] { return createGhostBodyProxy(m_desc) != nullptr; }},
      {"empty body proxy", 0, "TrackedAllocationTest.cpp:",
       [] { return newBodyPhysicsProxy(__FILE__, __LINE__, 1, 2, 3) != nullptr; }},
      {"body joint piece", 0, "TrackedAllocationTest.cpp:",
       [] { return newBodyJointPhysicsProxy(__FILE__, __LINE__, true, 3, 2) != nullptr; }},
      {"box trigger", 0, "AreaTriggerManager.cpp:",
       [this] {
         return m_triggers.createBox(1, Vec3(2.0f), Vec3(0.0f), Quat(1, 0, 0, 0), 0x60F, -1, false) !=
                nullptr;
       }},
      {"sphere trigger", 0, "AreaTriggerManager.cpp:",
       [this] {
         return m_triggers.createSphere(1, 1.0f, Vec3(0.0f), Quat(1, 0, 0, 0), 0x60F, -1, false) != nullptr;
       }},
      // The trigger itself is made; its own proxy is not, so neither is the trigger.
      {"a box trigger's proxy", 1, "AreaTrigger.cpp:",
       [this] {
         return m_triggers.createBox(1, Vec3(2.0f), Vec3(0.0f), Quat(1, 0, 0, 0), 0x60F, -1, false) !=
                nullptr;
       }},
      {"a water sphere's proxy", 1, "AreaTrigger.cpp:",
       [this] {
         return m_triggers.createSphere(1, 1.0f, Vec3(0.0f), Quat(1, 0, 0, 0), 0x60F, -1, true) != nullptr;
       }},
      {"a box trigger's ghost", 2, "AreaTrigger.cpp:",
       [this] {
         return m_triggers.createBox(1, Vec3(2.0f), Vec3(0.0f), Quat(1, 0, 0, 0), 0x60F, -1, false) !=
                nullptr;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    // Made once as usual, so that what it shares (pooled shapes) already exists.
    ASSERT_TRUE(c.fnMade());
    LogCapture log{LogCapture::Asserts::Apart};
    MemoryManager::failSingleAllocationAfter(c.uSucceeding);
    EXPECT_FALSE(c.fnMade());
    EXPECT_TRUE(log.contains("Single memory allocation failed (")) << log.find("");
    EXPECT_TRUE(log.contains(c.szFile)) << log.find("Single memory");
    // Only the one allocation failed: the next attempt is whole again.
    EXPECT_TRUE(c.fnMade());
  }
}

TEST(ProxyFactories, TheEmptyProxiesCarryTheirIdsAndNothingElse) {
  // Distinct ids, so that any two swapped arguments show.
  const std::shared_ptr<BodyPhysicsProxy> pBody = newBodyPhysicsProxy(__FILE__, __LINE__, 41, 42, 7);
  ASSERT_NE(pBody, nullptr);
  EXPECT_EQ(pBody->getBodyId(), 41);
  EXPECT_EQ(pBody->m_iCreationId, 42);
  EXPECT_EQ(pBody->m_uWorldId, 7);
  EXPECT_EQ(pBody->m_uFlags, 0u);
  EXPECT_EQ(pBody->m_pDynamicsWorldRigidBody, nullptr);
  EXPECT_EQ(pBody->m_pTickRaycastCollisionObject, nullptr);
  EXPECT_EQ(pBody->m_pInterpolatedRaycastCollisionObject, nullptr);
  EXPECT_EQ(pBody->m_pBodyJointProxy, nullptr);
  EXPECT_TRUE(pBody->m_pooledShapes.empty());
  EXPECT_EQ(pBody->m_localOffset, btTransform::getIdentity());
  EXPECT_EQ(pBody->m_receivedRotation, btQuaternion(0, 0, 0, 1));
  EXPECT_EQ(pBody->getCollisionGroup(), 0x2); // not dynamic: a static body's filter
  EXPECT_EQ(pBody->getCollisionMask(), 0x602D);

  struct Case {
    bool bDynamic;
    int32_t iMask;
  };
  for (const Case& c : {Case{true, 0xE7A7}, Case{false, 0x6025}}) {
    SCOPED_TRACE(c.bDynamic);
    const std::unique_ptr<BodyJointPhysicsProxy> pPiece =
        newBodyJointPhysicsProxy(__FILE__, __LINE__, c.bDynamic, 9, 3);
    ASSERT_NE(pPiece, nullptr);
    EXPECT_EQ(pPiece->m_uWorldId, 9);
    EXPECT_EQ(pPiece->getCollisionGroup(), 0x1000);
    EXPECT_EQ(pPiece->getCollisionMask(), c.iMask);
    ASSERT_NE(pPiece->m_pCompound, nullptr);
    EXPECT_EQ(pPiece->m_pCompound->getNumChildShapes(), 0);
    EXPECT_TRUE(pPiece->m_pieces.empty());
    EXPECT_EQ(pPiece->m_pTickRaycastCollisionObject, nullptr);
  }
}

TEST_F(TrackedAllocation, ATriggerThatCouldNotBeMadeLeavesTheOthersFindable) {
  AreaTrigger* pFirst = m_triggers.createBox(1, Vec3(2.0f), Vec3(0.0f), Quat(1, 0, 0, 0), 0x60F, -1, false);
  ASSERT_NE(pFirst, nullptr);
  const uint32_t uFirst = pFirst->getId();
  LogCapture log{LogCapture::Asserts::Apart};
  MemoryManager::failSingleAllocationAfter(0);
  EXPECT_EQ(m_triggers.createBox(1, Vec3(2.0f), Vec3(0.0f), Quat(1, 0, 0, 0), 0x60F, -1, false), nullptr);
  EXPECT_EQ(m_triggers.findAreaTrigger(uFirst), pFirst);
  AreaTrigger* pNext = m_triggers.createBox(1, Vec3(2.0f), Vec3(0.0f), Quat(1, 0, 0, 0), 0x60F, -1, false);
  ASSERT_NE(pNext, nullptr);
  EXPECT_EQ(m_triggers.findAreaTrigger(pNext->getId()), pNext);
}

// A lift is made by its manager on the host: the lift, then its base proxy (compound, column and
// arms, kinematic body, two ray-cast copies), then its platform proxy likewise.
class TrackedLiftAllocation : public ::testing::Test {
protected:
  void TearDown() override { MemoryManager::failSingleAllocationAfter(uint32_t(-1)); }
  std::shared_ptr<Lift> makeLift() { return m_lifts.createLift(0x1100001, 2, Vec3(8.0f, 4.0f, 0.0f), 0); }

  NetObjManager m_netObjs; // this process hosts
  UniqueIdProvider m_ids;
  LiftManager m_lifts;
};

TEST_F(TrackedLiftAllocation, ALiftMissingAnyPieceIsNotMadeNorRegistered) {
  struct Case {
    const char* szName;
    uint32_t uSucceeding;
    const char* szFile;
  };
  const std::vector<Case> cases = {
      {"the lift", 0, "LiftManager.cpp:"},           {"the base proxy", 1, "Lift.cpp:"},
      {"the base compound", 2, "Lift.cpp:"},         {"the column", 5, "Lift.cpp:"},
      {"the base's rigid body", 6, "Lift.cpp:"},     {"the platform proxy", 9, "Lift.cpp:"},
      {"the platform's last copy", 15, "Lift.cpp:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    const size_t uRegistered = m_lifts.getLifts().size();
    LogCapture log{LogCapture::Asserts::Apart};
    MemoryManager::failSingleAllocationAfter(c.uSucceeding);
    EXPECT_EQ(makeLift(), nullptr);
    EXPECT_TRUE(log.contains("Single memory allocation failed (")) << log.find("");
    EXPECT_TRUE(log.contains(c.szFile)) << log.find("Single memory");
    EXPECT_EQ(m_lifts.getLifts().size(), uRegistered);
    // The allocations after the failed one succeed: the next lift is whole, with both proxies.
    std::shared_ptr<Lift> pLift = makeLift();
    ASSERT_NE(pLift, nullptr);
    EXPECT_EQ(m_lifts.getLift(pLift->getId()), pLift);
    ASSERT_NE(pLift->getBaseProxy(), nullptr);
    ASSERT_NE(pLift->getPlatformProxy(), nullptr);
    EXPECT_EQ(pLift->getBaseProxy()->getCompound()->getNumChildShapes(), 3);
    EXPECT_EQ(pLift->getPlatformProxy()->getCompound()->getNumChildShapes(), 2);
    EXPECT_NE(pLift->getPlatformProxy()->m_pInterpolatedRaycastCollisionObject, nullptr);
  }
}

} // namespace

} // namespace tracked_allocation_test
