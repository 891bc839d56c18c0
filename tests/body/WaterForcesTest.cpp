// The push of water on one block: buoyancy from its submerged part and drag against its motion.
#include "body/WaterForces.h"

#include <gtest/gtest.h>

namespace water_forces_test {

namespace {

TEST(WaterForces, BuoyancyFromTheSubmergedPartAndDragAgainstTheMotion) {
  struct Case {
    const char* szName;
    float fSurface;
    btVector3 velocity;
    btVector3 expected;
    bool bApply;
  };
  // A 1-cell block of mass 1 kg and buoyancy 4 centred at the origin (its box spans z -0.125..0.125).
  const Case arrCases[] = {
      {"under water: its whole volume", 1.0f, {0, 0, 0}, {0, 0, 4 * 0.015625f * 25}, true},
      {"half under", 0.0f, {0, 0, 0}, {0, 0, 4 * 0.0078125f * 25}, true},
      {"above: drag only, a tenth sideways", -1.0f, {1, 0, -2}, {-0.015f, 0, 0.3f}, true},
      {"above and at rest: nothing", -1.0f, {0, 0, 0}, {0, 0, 0}, false},
  };
  WaterShape block;
  block.iBuoyancy = 4;
  block.local.setOrigin(btVector3(0.5f, 0, 0)); // in its body, whose centre is 0.5 m to -x
  const btTransform tick(btQuaternion::getIdentity(), btVector3(-0.5f, 0, 0));
  for (const Case& c : arrCases) {
    const WaterForce f = computeWaterForce(block, c.fSurface, tick, c.velocity, btVector3(0, 0, 0));
    EXPECT_EQ(f.bApply, c.bApply) << c.szName;
    EXPECT_NEAR(float(f.force.x()), float(c.expected.x()), 1e-6f) << c.szName;
    EXPECT_NEAR(float(f.force.z()), float(c.expected.z()), 1e-6f) << c.szName;
    EXPECT_NEAR(float(f.relative.x()), 0.5f, 1e-6f) << c.szName;
  }
  // A turning body drags by the velocity of the shape's point: 2 rad/s about z at 0.5 m is 1 m/s
  // along y.
  const WaterForce turning = computeWaterForce(block, -1.0f, tick, btVector3(0, 0, 0), btVector3(0, 0, 2));
  EXPECT_NEAR(float(turning.force.y()), -0.015f, 1e-6f);
}

} // namespace

} // namespace water_forces_test
