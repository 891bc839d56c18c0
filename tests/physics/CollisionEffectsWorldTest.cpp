// Collision effects from the contacts of a real physics world: the physics library's hook records
// them while a step runs, the task's frame turns the finished step's pairs into impacts and
// sustained effects.
#include "body/CollisionEffectsExtracter.h"
#include "body/CollisionEffectsFrame.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "physics/PhysicsHooks.h"
#include "support/EffectTestSupport.h"
#include "support/PhysicsTestWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace collision_effects_world_test {

namespace {

constexpr int32_t kMaterial = 7;
constexpr float kBodyMass = 38400.0f; // a mass factor of 0.5

class CollisionEffectsWorld : public ::testing::Test {
protected:
  void SetUp() override {
    m_lookup.fnBodyChild = [](int32_t, int32_t, const Vec3&, int32_t& iMaterial, float& fMass) {
      iMaterial = kMaterial;
      fMass = kBodyMass;
      return true;
    };
    m_lookup.fnGroundMaterial = [](uint16_t, const Vec3&) { return 3; };
    m_lookup.fnDefaultMaterial = [] { return 1; };
    m_lookup.fnCreationMotion = [](int32_t, uint32_t& uCount, float& fMass) {
      uCount = 1;
      fMass = kBodyMass;
    };
    setCollisionEffectLookup(&m_lookup);
    m_sinks.fnRecordContact = [this](const btManifoldPoint& point, const btCollisionObject* p0,
                                     const btCollisionObject* p1) { m_frame.recordContact(point, p0, p1); };
    setCollisionContactSinks(&m_sinks);
    setContactProcessedHook(&CollisionEffectsExtracter::contactProcessed);
  }
  void TearDown() override {
    setContactProcessedHook(nullptr);
    setCollisionContactSinks(nullptr);
    setCollisionEffectLookup(nullptr);
  }

  // One frame of one tick as the game runs it: the step records, the synchronised step rotates,
  // the task reads what the step recorded.
  std::vector<LocalEffect> frame() {
    m_scene.frame(1);
    m_frame.endTick();
    m_frame.processTick(Vec3(0.0f));
    m_frame.finishFrame(0.025f, 1);
    return m_effects.takeLocalEffects();
  }

  std::shared_ptr<BodyPhysicsProxy> addBox(int32_t iId, const btTransform& frame) {
    auto pProxy = m_scene.addBody(iId, m_scene.compoundBox(0.5f, 0.5f, 0.5f), frame, 10.0f);
    pProxy->m_iCreationId = iId;
    return pProxy;
  }

  TestScene m_scene;
  DefinedEffectManager m_effects{{"Collision - RollingA", "Collision - RollingB", "Collision - SlidingA",
                                  "Collision - SlidingB", "Collision - Impact"}};
  CollisionEffectsFrame m_frame;
  CollisionEffectLookup m_lookup;
  CollisionContactSinks m_sinks;
};

float parameter(const LocalEffect& effect, const std::string& sName) {
  for (const auto& [sKey, fValue] : effect.vecParameters)
    if (sKey == sName) return fValue;
  ADD_FAILURE() << "no parameter " << sName;
  return 0.0f;
}

TEST_F(CollisionEffectsWorld, ABoxFallingOntoAnotherBodyPlaysOneMergedImpact) {
  auto pGround = m_scene.addGround();
  pGround->m_iCreationId = 1000;
  auto pBox = addBox(5, at(0, 0, 1.2f));
  // A fall of 0.7 m: the solver's rebound out of the ground is too slow to be a second impact.
  std::vector<LocalEffect> vecImpacts;
  std::vector<CollisionImpactEvent> vecEvents;
  for (int i = 0; i < 120; ++i) {
    for (const LocalEffect& effect : frame()) {
      vecImpacts.push_back(effect);
      vecEvents = m_frame.getImpacts();
    }
  }
  // It came to rest on the ground.
  EXPECT_NEAR(float(pBox->m_pDynamicsWorldRigidBody->getCenterOfMassPosition().z()), 0.5f, 0.05f);
  ASSERT_EQ(vecImpacts.size(), 1u);
  const LocalEffect& impact = vecImpacts.front();
  EXPECT_EQ(impact.sName, "Collision - Impact");
  EXPECT_EQ(impact.uWorldId, m_scene.physics().getWorldId());
  EXPECT_NEAR(impact.position.z, 0.0f, 0.05f); // where the box met the ground
  EXPECT_FLOAT_EQ(parameter(impact, "Material"), float(kMaterial));
  // The box's and the ground's side, within 1 m and of one material, are one event.
  ASSERT_EQ(vecEvents.size(), 1u);
  EXPECT_FLOAT_EQ(vecEvents[0].m_fMergeCount, 1.0f);
  EXPECT_FLOAT_EQ(parameter(impact, "Size"), 1.0f); // 0.5 + 0.5
  // Some 3.7 m/s when it met the ground.
  EXPECT_GT(parameter(impact, "Velocity_max_50"), 3.4f);
  EXPECT_LT(parameter(impact, "Velocity_max_50"), 4.1f);
}

TEST_F(CollisionEffectsWorld, ABoxSlidingOverAnotherBodyKeepsOneSustainedEffectUntilItStops) {
  auto pGround = m_scene.addGround();
  pGround->m_iCreationId = 1000;
  auto pBox = addBox(5, at(0, 0, 0.5f));
  // Settle, then push it along the ground at 4 m/s for a while.
  for (int i = 0; i < 10; ++i)
    frame();
  ASSERT_TRUE(m_frame.getSliding().getRecords().empty());
  for (int i = 0; i < 20; ++i) {
    pBox->m_pDynamicsWorldRigidBody->activate(true);
    pBox->m_pDynamicsWorldRigidBody->setLinearVelocity(btVector3(4, 0, 0));
    pBox->m_pDynamicsWorldRigidBody->setAngularVelocity(btVector3(0, 0, 0));
    frame();
  }
  ASSERT_EQ(m_frame.getSliding().getRecords().size(), 1u);
  const SustainedCollisionEffect& record = m_frame.getSliding().getRecords().front();
  EXPECT_EQ(record.pEffectA->getName(), "Collision - SlidingA");
  EXPECT_EQ(record.pEffectB->getName(), "Collision - SlidingB");
  EXPECT_TRUE(record.pEffectA->isPlaying());
  EXPECT_EQ(record.a.m_iProxyId, 5);
  EXPECT_EQ(record.b.m_iProxyId, 1000);
  EXPECT_NEAR(record.a.m_fSpeed, 4.0f, 0.5f);
  EXPECT_TRUE(m_frame.getRolling().getRecords().empty());

  // Stopped, it is still for good: the effect fades out and ends.
  pBox->m_pDynamicsWorldRigidBody->setLinearVelocity(btVector3(0, 0, 0));
  std::shared_ptr<Effect> pEffectA = record.pEffectA;
  for (int i = 0; i < 12; ++i)
    frame();
  EXPECT_TRUE(m_frame.getSliding().getRecords().empty());
  EXPECT_TRUE(pEffectA->isDestroyed());
}

} // namespace

} // namespace collision_effects_world_test
