// A world's physics by world id: unknown worlds give none, a world queued for removal still gives
// its own until it is dropped; a world's tick applies the physics quality the options hold now.
#include "core/GameSettings.h"
#include "network/NetObjManager.h"
#include "physics/PhysicsBase.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include "physics/TickDynamicsWorld.h"
#include <BulletDynamics/ConstraintSolver/btContactSolverInfo.h>
#include <gtest/gtest.h>

#include <memory>

namespace world_accessors_test {

namespace {

TEST(WorldAccessors, AWorldsPhysicsIsFoundByIdUntilTheWorldIsDropped) {
  NetObjManager host;
  WorldManager worlds;
  EXPECT_EQ(getWorldPhysics(5), nullptr);
  EXPECT_EQ(getWorldTerrainPhysics(5), nullptr);
  auto pWorld = std::make_shared<World>(5);
  pWorld->m_pPhysics = std::make_shared<PhysicsBase>();
  worlds.addWorld(pWorld);
  EXPECT_EQ(getWorldPhysics(5), pWorld->m_pPhysics.get());
  EXPECT_EQ(getWorldTerrainPhysics(5), nullptr) << "its terrain is not made yet";
  EXPECT_EQ(getWorldPhysics(6), nullptr);

  worlds.queueWorldRemoval(5);
  EXPECT_EQ(worlds.getWorld(5), nullptr);
  EXPECT_EQ(getWorldPhysics(5), pWorld->m_pPhysics.get()) << "queued for removal: still there";
  worlds.processWorldRemovals();
  EXPECT_EQ(getWorldPhysics(5), nullptr);
}

TEST(WorldAccessors, AWorldsTickAppliesThePhysicsQualityChosenWhileItPlays) {
  GameSettings settings;
  NetObjManager host;
  World world(3);
  world.m_pPhysics = std::make_shared<PhysicsBase>();
  world.m_pPhysics->createWorlds(3);
  world.m_pPhysics->applyPhysicsQuality();
  ASSERT_EQ(world.m_pPhysics->getDynamicsWorld()->getSolverInfo().m_numIterations, 1440);
  // Options > Gameplay > Physics quality, lowered in play.
  settings.setInt("PhysicsQuality", 2);
  world.update();
  EXPECT_EQ(world.m_pPhysics->getDynamicsWorld()->getSolverInfo().m_numIterations, 130);
  settings.setInt("PhysicsQuality", 8);
  world.update();
  EXPECT_EQ(world.m_pPhysics->getDynamicsWorld()->getSolverInfo().m_numIterations, 1440);
}

} // namespace

} // namespace world_accessors_test
