// Where a body is: its three frames with and without a proxy in the physics world, and the world
// box of its compound under the simulated frame.
#include "body/BodyHooks.h"
#include "body/BodyPhysicsProxy.h"
#include "body/RigidBody.h"
#include "core/math/GridTransform.h"
#include "support/LogCapture.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace body_transforms_test {

namespace {

void expectNear(const btTransform& a, const btTransform& b) {
  EXPECT_NEAR((a.getOrigin() - b.getOrigin()).length(), 0.0, 1e-5);
  const btQuaternion qa = a.getRotation(), qb = b.getRotation();
  EXPECT_NEAR(std::fabs(qa.dot(qb)), 1.0, 1e-5);
}

btTransform at(float fYawRadians, const btVector3& origin) {
  return btTransform(btQuaternion(btVector3(0, 0, 1), fYawRadians), origin);
}

class BodyTransformsTest : public ::testing::Test {
public:
  void SetUp() override {
    m_saved = getBodyHooks();
    BodyHooks hooks = m_saved;
    hooks.fnBodyProxy = [](const RigidBody&) { return s_pProxy; };
    setBodyHooks(hooks);
    m_pBody = makeRigidBody(5, false);
    m_pBody->setGridOrigin(Vec3(1.0f, 2.0f, 3.0f));
    m_pBody->setGridRotation(Quat(std::cos(0.25f), 0.0f, 0.0f, std::sin(0.25f))); // 0.5 rad about z
  }
  void TearDown() override {
    setBodyHooks(m_saved);
    s_pProxy = nullptr;
  }
  // A proxy whose simulated body sits at the frame, with a local offset of 0.5 m along x.
  void placeProxy(const btTransform& simulated) {
    m_pProxy =
        std::make_unique<BodyPhysicsProxy>(1, 5, &m_box, 10.0f, simulated, BodyPhysicsProxyFlags::Dynamic,
                                           btTransform(btQuaternion::getIdentity(), btVector3(0.5, 0, 0)));
    s_pProxy = m_pProxy.get();
  }

  static inline BodyPhysicsProxy* s_pProxy = nullptr;
  BodyHooks m_saved;
  btBoxShape m_box{btVector3(0.5, 0.5, 0.5)};
  std::unique_ptr<BodyPhysicsProxy> m_pProxy;
  std::shared_ptr<RigidBody> m_pBody;
};

TEST_F(BodyTransformsTest, WithoutAProxyAllThreeFramesAreThePlacement) {
  const btTransform placement = at(0.5f, btVector3(1, 2, 3));
  expectNear(m_pBody->getPhysicsTransform(), placement);
  expectNear(m_pBody->getTickTransform(), placement);
  expectNear(m_pBody->getInterpolatedTransform(), placement);
}

TEST_F(BodyTransformsTest, InTheWorldEachFrameComesFromItsOwnObjectWithTheLocalOffset) {
  placeProxy(at(0.0f, btVector3(10, 0, 0)));
  // Each object of the proxy somewhere else: a getter reading the wrong one shows.
  m_pProxy->m_pDynamicsWorldRigidBody->setWorldTransform(at(0.0f, btVector3(10, 0, 0)));
  m_pProxy->m_pTickRaycastCollisionObject->setWorldTransform(at(0.0f, btVector3(20, 0, 0)));
  m_pProxy->m_pInterpolatedRaycastCollisionObject->setWorldTransform(at(0.0f, btVector3(30, 0, 0)));
  expectNear(m_pBody->getPhysicsTransform(), at(0.0f, btVector3(10.5, 0, 0)));
  expectNear(m_pBody->getTickTransform(), at(0.0f, btVector3(20.5, 0, 0)));
  expectNear(m_pBody->getInterpolatedTransform(), at(0.0f, btVector3(30.5, 0, 0)));

  // While a correction blends out the drawn frame is the blended one.
  m_pProxy->m_fCorrectionWeight = 0.5f;
  m_pProxy->m_blendedTransform = at(1.0f, btVector3(40, 0, 0));
  expectNear(m_pBody->getInterpolatedTransform(),
             at(1.0f, btVector3(40, 0, 0)) * btTransform(btQuaternion::getIdentity(), btVector3(0.5, 0, 0)));
  expectNear(m_pBody->getPhysicsTransform(), at(0.0f, btVector3(10.5, 0, 0)));
}

TEST_F(BodyTransformsTest, TheWorldBoxFollowsTheSimulatedFrame) {
  // One cell at the grid origin, [0, 0.25] m plus the stand-in's margin.
  ASSERT_TRUE(m_pBody->m_compound.add(nullptr, btTransform::getIdentity(), Vec3i(0, 0, 0), Vec3i(1, 1, 1)));
  btVector3 localMin, localMax;
  ASSERT_TRUE(m_pBody->m_compound.getBounds(btTransform::getIdentity(), localMin, localMax));

  struct Case {
    const char* szName;
    bool bProxy;
    btTransform frame;     // placement (no proxy) or simulated frame (proxy)
    btVector3 expectedMin; // of the cell box before the margin
    btVector3 expectedMax;
  };
  const Case cases[] = {
      {"Placement", false, at(0.0f, btVector3(1, 2, 3)), btVector3(1, 2, 3), btVector3(1.25, 2.25, 3.25)},
      // A quarter turn about z takes x onto y and y onto -x.
      {"PlacementTurned", false, at(1.5707964f, btVector3(1, 2, 3)), btVector3(0.75, 2, 3),
       btVector3(1, 2.25, 3.25)},
      // The proxy's local offset of 0.5 m along x is part of the body frame.
      {"Proxy", true, at(0.0f, btVector3(-4, 0, 0)), btVector3(-3.5, 0, 0), btVector3(-3.25, 0.25, 0.25)},
  };
  const btVector3 margin = btVector3(0, 0, 0) - localMin; // the box grows by it on every side
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    if (c.bProxy) {
      placeProxy(c.frame);
    } else {
      const btQuaternion q = c.frame.getRotation();
      m_pBody->setGridRotation(Quat(float(q.w()), float(q.x()), float(q.y()), float(q.z())));
      m_pBody->setGridOrigin(Vec3(float(c.frame.getOrigin().x()), float(c.frame.getOrigin().y()),
                                  float(c.frame.getOrigin().z())));
    }
    m_pBody->recalculateWorldAabb();
    const Vec3 expectedMin(float(c.expectedMin.x() - margin.x()), float(c.expectedMin.y() - margin.y()),
                           float(c.expectedMin.z() - margin.z()));
    const Vec3 expectedMax(float(c.expectedMax.x() + margin.x()), float(c.expectedMax.y() + margin.y()),
                           float(c.expectedMax.z() + margin.z()));
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(m_pBody->m_worldAabbMin[i], expectedMin[i], 1e-4f) << i;
      EXPECT_NEAR(m_pBody->m_worldAabbMax[i], expectedMax[i], 1e-4f) << i;
    }
  }
}

TEST_F(BodyTransformsTest, ABoxThatCannotBeComputedKeepsTheLastOne) {
  m_pBody->m_worldAabbMin = Vec3(-1.0f);
  m_pBody->m_worldAabbMax = Vec3(1.0f);
  // No children: nothing to bound.
  m_pBody->recalculateWorldAabb();
  EXPECT_EQ(m_pBody->m_worldAabbMin, Vec3(-1.0f));
  EXPECT_EQ(m_pBody->m_worldAabbMax, Vec3(1.0f));

  // A frame that is not a number gives an unordered box: reported, not stored.
  ASSERT_TRUE(m_pBody->m_compound.add(nullptr, btTransform::getIdentity(), Vec3i(0, 0, 0), Vec3i(1, 1, 1)));
  LogCapture log{LogCapture::Asserts::Apart};
  placeProxy(btTransform::getIdentity());
  m_pProxy->m_pDynamicsWorldRigidBody->setWorldTransform(
      btTransform(btQuaternion::getIdentity(), btVector3(std::numeric_limits<float>::quiet_NaN(), 0, 0)));
  m_pBody->recalculateWorldAabb();
  EXPECT_EQ(m_pBody->m_worldAabbMin, Vec3(-1.0f));
  EXPECT_EQ(m_pBody->m_worldAabbMax, Vec3(1.0f));
  const std::vector<std::string> vecAsserts = log.asserts();
  EXPECT_NE(std::find(vecAsserts.begin(), vecAsserts.end(), "mi.x() <= mx.x()"), vecAsserts.end());
}

// A grid transform in metres moves every lattice corner where the grid transform moves it, a
// quarter of a metre a cell; between two bodies on one grid it takes the one's frame to the other's.
TEST(GridInMetres, TheRigidTransformMovesCornersAsTheGridTransformDoes) {
  struct Case {
    const char* szName;
    GridTransform grid;
  };
  GridTransform shifted;
  shifted.position = Vec3i(4, -3, 9);
  GridTransform quarterAboutZ = GridTransform::fromAxisRotation(1, Vec3i(0, 0, 1));
  quarterAboutZ.position = Vec3i(-2, 5, 1);
  GridTransform turnedTwice = GridTransform::multiply(GridTransform::fromAxisRotation(1, Vec3i(1, 0, 0)),
                                                      GridTransform::fromAxisRotation(3, Vec3i(0, 1, 0)));
  turnedTwice.position = Vec3i(7, 0, -6);
  const Case cases[] = {
      {"identity", GridTransform()},
      {"shifted", shifted},
      {"a quarter turn about z", quarterAboutZ},
      {"turned about x and y", turnedTwice},
  };
  const Vec3i corners[] = {Vec3i(0, 0, 0), Vec3i(1, 0, 0), Vec3i(0, 2, 0), Vec3i(0, 0, 3), Vec3i(-5, 7, 11)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    const btTransform metres = toRigidTransform(c.grid);
    for (const Vec3i& corner : corners) {
      const Vec3i moved = c.grid.applyToPoint(corner);
      const btVector3 at = metres * (btVector3(float(corner.x), float(corner.y), float(corner.z)) * 0.25f);
      EXPECT_NEAR((at - btVector3(float(moved.x), float(moved.y), float(moved.z)) * 0.25f).length(), 0.0,
                  1e-5);
    }
    // Two bodies whose frames differ by the transform: found again between them.
    std::shared_ptr<RigidBody> pA = makeRigidBody(1, true);
    pA->setGridOrigin(Vec3(1.0f, 2.0f, 3.0f));
    pA->setGridRotation(Quat(std::cos(0.7853982f), 0.0f, 0.0f, std::sin(0.7853982f)));
    std::shared_ptr<RigidBody> pB = makeRigidBody(2, true);
    const btTransform b = pA->getPlacementTransform() * metres;
    pB->setGridOrigin(Vec3(float(b.getOrigin().x()), float(b.getOrigin().y()), float(b.getOrigin().z())));
    const btQuaternion q = b.getRotation();
    pB->setGridRotation(Quat(float(q.w()), float(q.x()), float(q.y()), float(q.z())));
    GridTransform found;
    ASSERT_TRUE(gridTransformBetween(pA.get(), pB.get(), found));
    EXPECT_EQ(found, c.grid);
  }
}

} // namespace

} // namespace body_transforms_test
