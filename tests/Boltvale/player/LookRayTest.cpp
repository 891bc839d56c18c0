// The client's look ray: its own collision world is searched first, then the shown world's drawn
// physics, the nearer hit of both taken; what it skips, what its filter keeps out, and the rays it
// refuses without touching the result.
#include "Boltvale/player/Physics.h"

#include "support/PhysicsTestWorld.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace look_ray_test {

namespace {

// Casts rays through the client physics over a ground at z 0 and checks the return value together
// with the hit's point, type and fraction. The fixture joins the two worlds: the scene supplies
// the shown physics, while ownBox adds boxes to the client's own collision world, which refers to
// them by raw pointer. A box therefore has to leave that world before m_vecOwn frees it, in the
// destructor as well as between table rows. The last test covers the rule that a second client
// physics cannot be made while one lives.
class LookRayTest : public ::testing::Test {
protected:
  LookRayTest() {
    m_scene.addGround(); // its top at z 0
    // The custom deleter ends the client physics with its test; were it left alive, createPhysics
    // in the next test would return null.
    m_pPhysics = std::shared_ptr<Physics>(createPhysics(), destroyPhysics);
    m_pPhysics->setPhysicsBase(m_scene.m_pPhysics);
  }
  ~LookRayTest() override {
    for (auto& pObject : m_vecOwn)
      m_pPhysics->getCollisionWorld()->removeCollisionObject(pObject.get());
  }
  // A box of half size 0.5 in the client's own collision world.
  btCollisionObject* ownBox(float fZ, int iGroup) {
    auto pObject = std::make_unique<btCollisionObject>();
    pObject->setCollisionShape(m_scene.box(0.5f, 0.5f, 0.5f));
    pObject->setWorldTransform(at(0, 0, fZ));
    m_pPhysics->getCollisionWorld()->addCollisionObject(pObject.get(), iGroup, -1);
    // Growing the vector moves the unique_ptrs and not the boxes, so the pointers held by the
    // world and by callers stay good until the vector is cleared.
    m_vecOwn.push_back(std::move(pObject));
    return m_vecOwn.back().get();
  }

  // Declared before m_pPhysics and m_vecOwn so that it is destroyed after them: the client physics
  // has the scene's physics as its base, and the boxes use shapes taken from the scene.
  TestScene m_scene;
  std::shared_ptr<Physics> m_pPhysics;
  std::vector<std::unique_ptr<btCollisionObject>> m_vecOwn;
};

TEST_F(LookRayTest, TheNearerHitOfBothWorldsPastTheSkippedObjectAndTheFilter) {
  enum class Own { None, Above, Below, AboveOutsideTheFilter, AboveSkipped };
  enum class Drawn { None, AboveSkipped };
  struct Row {
    const char* szName;
    Own eOwn;
    Drawn eDrawn;
    float fZ; // where the ray from z 5 straight down hits
    PhysicsProxyType eType;
  };
  const Row rows[] = {
      {"only the ground", Own::None, Drawn::None, 0.0f, PhysicsProxyType::Body},
      {"an own object above the ground", Own::Above, Drawn::None, 2.5f, PhysicsProxyType::TerrainSurface},
      {"an own object below the ground", Own::Below, Drawn::None, 0.0f, PhysicsProxyType::Body},
      {"an own object outside the filter", Own::AboveOutsideTheFilter, Drawn::None, 0.0f,
       PhysicsProxyType::Body},
      {"the skipped own object", Own::AboveSkipped, Drawn::None, 0.0f, PhysicsProxyType::Body},
      {"a skipped drawn body the ray starts in", Own::None, Drawn::AboveSkipped, 0.0f,
       PhysicsProxyType::Body},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    const btCollisionObject* pSkip = nullptr;
    switch (row.eOwn) {
    case Own::Above:
      // Centre 2.0 plus half size 0.5 puts the top at 2.5, so the hit comes at fraction 0.25,
      // before the ground's 0.5.
      ownBox(2.0f, 1);
      break;
    case Own::Below:
      // The top is at -2.5, fraction 0.75, so the ground at 0.5 wins.
      ownBox(-3.0f, 1);
      break;
    case Own::AboveOutsideTheFilter:
      ownBox(2.0f, 0x0008); // a group the look ray's mask 0x9F87 leaves out
      break;
    case Own::AboveSkipped:
      pSkip = ownBox(2.0f, 1);
      break;
    case Own::None:
      break;
    }
    std::shared_ptr<BodyPhysicsProxy> pDrawn;
    if (row.eDrawn == Drawn::AboveSkipped) {
      pDrawn = m_scene.addBody(7, m_scene.compoundBox(1.0f, 1.0f, 1.0f), at(0, 0, 5.0f), 0.0f, 0);
      pSkip = pDrawn->m_pInterpolatedRaycastCollisionObject;
      // A null skip pointer is what the rows with nothing to skip pass, so going on with one here
      // would test a different case.
      ASSERT_NE(pSkip, nullptr);
    }
    m_scene.frame();

    RaycastResult result;
    EXPECT_TRUE(m_pPhysics->rayTestIgnoring(Vec3(0, 0, 5.0f), Vec3(0, 0, -10.0f), pSkip, result));
    EXPECT_TRUE(result.valid);
    EXPECT_NEAR(float(result.pointWorld.z()), row.fZ, 0.05f);
    EXPECT_EQ(result.type, row.eType);
    if (row.eType == PhysicsProxyType::Body) {
      EXPECT_EQ(result.objectId, 1000u) << "the ground";
    }
    EXPECT_NEAR(result.fraction, (5.0f - row.fZ) / 10.0f, 0.01f);

    // The rows share one fixture: a box left over from the second row would still be hit at 2.5 in
    // the third, which expects the ground.
    for (auto& pObject : m_vecOwn)
      m_pPhysics->getCollisionWorld()->removeCollisionObject(pObject.get());
    m_vecOwn.clear();
    if (pDrawn) {
      m_scene.m_pPhysics->removeBodyProxyPair(pDrawn);
      std::erase(m_scene.m_vecProxies, pDrawn);
    }
  }
}

TEST_F(LookRayTest, RaysWithoutLengthOrNumbersOrAWorldLeaveTheResultAlone) {
  const float fNan = std::numeric_limits<float>::quiet_NaN();
  const float fInf = std::numeric_limits<float>::infinity();
  struct Row {
    const char* szName;
    Vec3 from, direction;
    bool bWorld;
  };
  const Row rows[] = {
      {"no length", Vec3(0, 0, 5), Vec3(0.0f), true},
      {"shorter than the threshold", Vec3(0, 0, 5), Vec3(0, 0, -1e-8f), true},
      {"a start that is not a number", Vec3(fNan, 0, 5), Vec3(0, 0, -10), true},
      {"a direction that is not a number", Vec3(0, 0, 5), Vec3(0, fNan, -10), true},
      {"an endless direction", Vec3(0, 0, 5), Vec3(0, 0, -fInf), true},
      {"no world shown", Vec3(0, 0, 5), Vec3(0, 0, -10), false},
  };
  m_scene.frame();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    m_pPhysics->setPhysicsBase(row.bWorld ? m_scene.m_pPhysics : nullptr);
    RaycastResult result;
    // Odd starting values make a write visible, such as a refusal that first resets valid to 0.
    result.valid = 7;
    result.fraction = 0.25f;
    result.objectId = 99;
    EXPECT_FALSE(m_pPhysics->rayTestIgnoring(row.from, row.direction, nullptr, result));
    EXPECT_EQ(result.valid, 7);
    EXPECT_EQ(result.fraction, 0.25f);
    EXPECT_EQ(result.objectId, 99u);
  }
  // The shortest ray that is still cast.
  m_pPhysics->setPhysicsBase(m_scene.m_pPhysics);
  RaycastResult result;
  // From z 5 so short a ray ends far above the ground, so false alone cannot tell a miss from a
  // refusal; the start written to the result can. With the 1e-8 row this puts the threshold
  // between the two lengths.
  EXPECT_FALSE(m_pPhysics->rayTestIgnoring(Vec3(0, 0, 5), Vec3(0, 0, -1.2e-7f), nullptr, result));
  EXPECT_EQ(result.valid, 0);
  EXPECT_NEAR(float(result.originWorld.z()), 5.0f, 1e-6f) << "cast, though it reaches nothing";
}

TEST_F(LookRayTest, ThereIsOneClientPhysicsObject) {
  EXPECT_EQ(g_rigworkPhysics, m_pPhysics.get());
  AssertCapture asserts;
  EXPECT_EQ(createPhysics(), nullptr);
  EXPECT_EQ(asserts.exactCount("g_rigworkPhysics == nullptr"), 1u);
  EXPECT_EQ(g_rigworkPhysics, m_pPhysics.get()) << "the first stays";
}

} // namespace

} // namespace look_ray_test
