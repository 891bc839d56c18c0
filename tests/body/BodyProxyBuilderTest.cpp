// The proxies of the body kinds: which objects each gets and the values its simulated body starts with.
#include "body/BodyProxyBuilder.h"
#include "body/Shape.h"
#include "body/ShapeCollisionManager.h"
#include "support/AssertCapture.h"

#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace body_proxy_builder_test {

namespace {

const Uuid kBlock = Uuid::parse("00000000-0000-0000-0000-0000000000e1");

// Builds descriptions of bodies made of one-cell blocks. A description holds bare pointers, so the
// fixture owns the shapes and keeps them until the test ends, after the proxies made from them.
// The pools are declared first and so outlive the shapes.
class BuilderFixture : public ::testing::Test {
protected:
  BodyProxyDesc desc(const std::vector<Vec3i>& vecCells) {
    BodyProxyDesc s;
    s.uWorldId = 3;
    s.iBodyId = 12;
    s.iRevision = 5;
    s.transform = btTransform(btQuaternion::getIdentity(), btVector3(1, 2, 3));
    for (const Vec3i& cell : vecCells) {
      m_vecShapes.push_back(std::make_unique<BoxShape>(kBlock, 0, Vec3i(1, 1, 1), 640.0f, true, 0.0f, 1.0f));
      // The pointer stays good while the vector grows, as only the owning pointers are moved and
      // not the shapes.
      s.vecShapes.push_back({m_vecShapes.back().get(), cell});
    }
    s.boundsMin = Vec3i(0, 0, 0);
    s.boundsMax = Vec3i(8, 8, 8);
    return s;
  }
  ShapeCollisionManager m_pools;
  std::vector<std::unique_ptr<Shape>> m_vecShapes;
};

TEST_F(BuilderFixture, ADynamicBodySimulatesAtItsCentreOfMassWithTheKindsValues) {
  BodyProxyDesc s = desc({{0, 0, 0}, {1, 0, 0}});
  s.initialLinearVelocity = btVector3(0, 0, 2);
  auto pProxy = createDynamicBodyProxy(s, BodyProxyBuildFlags::Optimise);
  ASSERT_TRUE(pProxy);
  const btRigidBody& body = *pProxy->m_pDynamicsWorldRigidBody;
  EXPECT_FLOAT_EQ(float(body.getMass()), 20.0f); // 2 blocks of 640 kg/m3 x 1/64 m3
  // The centre of mass sits between the two blocks; the body's frame is where it was placed.
  EXPECT_NEAR(float(body.getWorldTransform().getOrigin().x()), 1.25f, 1e-5f);
  // Two blocks of 0.25 m span 0 to 0.5 m, so the centre of mass lies 0.25 m along x and the
  // simulated body sits at 1.25. getWorldMatrix takes that offset off again and gives the 1.0 of
  // the description.
  EXPECT_NEAR(float(pProxy->getWorldMatrix().getOrigin().x()), 1.0f, 1e-5f);
  EXPECT_NEAR(float(pProxy->getWorldMatrix().getOrigin().z()), 3.0f, 1e-5f);
  struct Value {
    const char* szName;
    float fGot, fWanted;
  };
  const Value arrValues[] = {
      {"linear damping", float(body.getLinearDamping()), 0.2f},
      {"angular damping", float(body.getAngularDamping()), 0.3f},
      {"friction", float(body.getFriction()), 1.0f},
      {"restitution", float(body.getRestitution()), 1.0f},
      {"rolling friction", float(body.getRollingFriction()), 0.0f},
      {"linear sleeping", float(body.getLinearSleepingThreshold()), 0.8f},
      {"angular sleeping", float(body.getAngularSleepingThreshold()), 0.5f},
      {"contact processing", float(body.getContactProcessingThreshold()), 0.02f},
      {"initial velocity", float(body.getLinearVelocity().z()), 2.0f},
  };
  for (const Value& v : arrValues)
    EXPECT_FLOAT_EQ(v.fGot, v.fWanted) << v.szName;
  // Bullet calls the contact-added callback only for contacts where one of the objects has this
  // flag.
  EXPECT_TRUE(body.getCollisionFlags() & btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
  EXPECT_EQ(pProxy->getCollisionGroup(), 0x1);
  EXPECT_EQ(pProxy->getCollisionMask(), 0xE7AF);
  EXPECT_EQ(pProxy->m_iBodyRevision, 5);
  // Hits name each child; the simulation uses the merged box.
  EXPECT_EQ(pProxy->m_pCompoundShape->getNumChildShapes(), 2);
  // The Optimise flag joins the two neighbouring blocks into one box for the simulation. That box
  // belongs to no single shape, so the proxy itself holds it from the pool, as its one pooled
  // shape.
  EXPECT_EQ(pProxy->m_pDynamicsCompoundShape->getNumChildShapes(), 1);
  EXPECT_EQ(pProxy->m_pooledShapes.size(), 1u);
  // The upcast gives null for a collision object that is not a rigid body, so it is checked before
  // use. The body is kinematic: it is placed by code and not moved by forces.
  const btRigidBody* pTick = btRigidBody::upcast(pProxy->m_pTickRaycastCollisionObject);
  ASSERT_TRUE(pTick);
  EXPECT_TRUE(pTick->isKinematicObject());
  EXPECT_EQ(pTick->getUserIndex(), 12);
  EXPECT_EQ(pProxy->m_pInterpolatedRaycastCollisionObject->getCollisionShape(),
            pProxy->m_pCompoundShape.get());

  // The merged box goes back to its pool with the proxy.
  const btCollisionShape* pMerged = pProxy->m_pooledShapes[0].m_pShape;
  // The use count is kept by the pool and not by the proxy, so it can be asked again once the
  // proxy is gone: 1 while the proxy holds the box, 0 after.
  EXPECT_EQ(m_pools.getUseCount(pMerged), 1u);
  pProxy.reset();
  EXPECT_EQ(m_pools.getUseCount(pMerged), 0u);

  // Without the flag nothing is merged and both blocks stay children of the simulated compound.
  auto pPlain = createDynamicBodyProxy(desc({{0, 0, 0}, {1, 0, 0}}), 0);
  EXPECT_EQ(pPlain->m_pDynamicsCompoundShape->getNumChildShapes(), 2);
}

// The wheel values need two things at once: a cylinder as the only shape, and joints. The test
// takes away one condition at a time, and each time the contact threshold goes back from 0 to the
// usual 0.02.
TEST_F(BuilderFixture, AWheelOnItsBearingRollsAlongItsAxisOnly) {
  CylinderShape wheel(kBlock, 0, 2, 1, 0.1f, 0, 100.0f, 0.0f, 1.0f);
  BodyProxyDesc s = desc({});
  s.vecShapes.push_back({&wheel, {0, 0, 0}});
  s.bHasJoints = true;
  auto pWheel = createDynamicBodyProxy(s, 0);
  ASSERT_TRUE(pWheel);
  EXPECT_EQ(pWheel->m_pDynamicsWorldRigidBody->getContactProcessingThreshold(), 0.0f);
  EXPECT_TRUE(pWheel->m_pDynamicsWorldRigidBody->hasAnisotropicFriction(
      btCollisionObject::CF_ANISOTROPIC_ROLLING_FRICTION));
  s.bHasJoints = false;
  EXPECT_FLOAT_EQ(
      float(createDynamicBodyProxy(s, 0)->m_pDynamicsWorldRigidBody->getContactProcessingThreshold()), 0.02f);
  // Joints are back on, so the second shape alone is what makes the body an ordinary one here.
  s.bHasJoints = true;
  BoxShape second(kBlock, 0, Vec3i(1, 1, 1), 100.0f, true, 0.0f, 1.0f);
  s.vecShapes.push_back({&second, {0, 0, 2}});
  EXPECT_FLOAT_EQ(
      float(createDynamicBodyProxy(s, 0)->m_pDynamicsWorldRigidBody->getContactProcessingThreshold()), 0.02f);
}

// The caller's compound is used as it is and not copied, so it has to outlive the proxies; here it
// is declared before them. OnLift turns the static body into a kinematic one, which may be moved.
// A ghost gets only the tick object for ray casts, with neither a simulated nor an interpolated
// one.
TEST_F(BuilderFixture, StaticAndGhostBodies) {
  btCompoundShape own;
  BodyProxyDesc s = desc({{0, 0, 0}});
  auto pStatic = createStaticBodyProxy(s, &own, 0);
  ASSERT_TRUE(pStatic);
  EXPECT_EQ(pStatic->getCollisionGroup(), 0x2);
  EXPECT_EQ(pStatic->getCollisionMask(), 0x602D);
  EXPECT_TRUE(pStatic->m_pDynamicsWorldRigidBody->isStaticObject());
  EXPECT_EQ(pStatic->m_pDynamicsWorldRigidBody->getCollisionShape(), &own);
  EXPECT_EQ(pStatic->m_pDynamicsWorldRigidBody->getInvMass(), 0.0f);
  EXPECT_FALSE(pStatic->isKinematic());
  auto pOnLift = createStaticBodyProxy(s, &own, BodyProxyBuildFlags::OnLift);
  EXPECT_TRUE(pOnLift->m_pDynamicsWorldRigidBody->isKinematicObject());
  EXPECT_TRUE(pOnLift->isKinematic());

  auto pGhost = createGhostBodyProxy(s);
  ASSERT_TRUE(pGhost);
  EXPECT_FALSE(pGhost->m_pDynamicsWorldRigidBody);
  EXPECT_FALSE(pGhost->m_pInterpolatedRaycastCollisionObject);
  ASSERT_TRUE(pGhost->m_pTickRaycastCollisionObject);
  EXPECT_EQ(pGhost->m_pCompoundShape->getNumChildShapes(), 1);
}

// Each refusal is a null proxy, so a caller has to check what it gets. One NaN in the position
// stops all three kinds, and an infinite starting velocity stops the dynamic one.
TEST_F(BuilderFixture, NothingNotFiniteOrEmptyReachesThePhysics) {
  AssertCapture asserts;
  EXPECT_FALSE(createDynamicBodyProxy(desc({}), 0));
  EXPECT_TRUE(asserts.saw("!m_shapeVector.empty()"));
  const float fNaN = std::numeric_limits<float>::quiet_NaN();
  BodyProxyDesc bad = desc({{0, 0, 0}});
  bad.transform.setOrigin(btVector3(fNaN, 0, 0));
  EXPECT_FALSE(createDynamicBodyProxy(bad, 0));
  btCompoundShape own;
  EXPECT_FALSE(createStaticBodyProxy(bad, &own, 0));
  EXPECT_FALSE(createGhostBodyProxy(bad));
  BodyProxyDesc fast = desc({{0, 0, 0}});
  fast.initialAngularVelocity = btVector3(0, std::numeric_limits<float>::infinity(), 0);
  EXPECT_FALSE(createDynamicBodyProxy(fast, 0));
  BodyProxyDesc hollow = desc({});
  // The list is not empty here, but its one entry has no shape, so a check of the list's size
  // alone would let it through.
  hollow.vecShapes.push_back({nullptr, {0, 0, 0}});
  EXPECT_FALSE(createDynamicBodyProxy(hollow, 0));
}

} // namespace

} // namespace body_proxy_builder_test
