// A shot that strikes a part: the game's impact handler hands the hit to the controller of the
// struck child shape on the host, and a switch so struck flips at the end of the tick.
#include "PartFixture.h"

#include "gameplay/ProjectileServices.h"
#include "physics/PhysicsHooks.h"
#include "physics/ProjectileManager.h"
#include "physics/ProjectileWorld.h"

namespace part_shot_tests {

using namespace parttest;

namespace {

class PartShotTest : public PartTest {
protected:
  void SetUp() override {
    PartTest::SetUp();
    registerProjectileServices();
  }
  // What the projectile world reports when a shot meets a child shape.
  void shoot(uint32_t uShapeId) {
    ProjectileImpactEvent event;
    event.uObjectKind = 1;
    event.uObjectId = uShapeId;
    event.uDamage = 12;
    const auto fnOnImpact = getProjectileHooks().fnOnImpact;
    ASSERT_NE(fnOnImpact, nullptr);
    fnOnImpact(1, m_projectiles, "controller", "onProjectile", event);
  }
  ProjectileManager m_projectiles;
};

TEST_F(PartShotTest, AShotSwitchFlipsAtTheEndOfTheTick) {
  auto pSwitch = make<LeverController>(1);
  const std::shared_ptr<ChildShape> pShape = host(*pSwitch);
  ASSERT_FALSE(pSwitch->isActive());
  shoot(pShape->getId());
  runTicks(1);
  EXPECT_TRUE(pSwitch->isActive());
  // A shot on a shape without a part, or on no shape at all, strikes nothing.
  auto pPlain = std::make_shared<ChildShape>(9000u, Uuid(), Vec3i(1, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                             Vec3i(1, 1, 1), 0xFFFFFFFFu);
  NetObj::setSelf(pPlain);
  m_creations.addChildShape(pPlain);
  m_creations.mergeIntoBody(pPlain, m_creations.getBody(1));
  shoot(pPlain->getId());
  shoot(424242);
  runTicks(1);
  EXPECT_TRUE(pSwitch->isActive());
}

} // namespace

} // namespace part_shot_tests
