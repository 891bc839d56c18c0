// The shipped driver seat: the joints of its mesh give its steering wheel a pivot and an axis when
// the creation manager registers its controller.
#include "Resources/ResourceManager.h"
#include "core/io/DirectoryManager.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "interactable/PartControllers.h"
#include "interactable/SteeringComponent.h"
#include "shape/ShapeManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace shipped_driver_seat_tests {

namespace {

TEST(ShippedDriverSeat, ItsSteeringWheelStandsWhereItsMeshSays) {
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  if (!szData) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  LogCapture log{LogCapture::Asserts::Apart};
  DirectoryManager directories;
  DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data");
  DirectoryManager::addKey("$SURVIVAL_DATA", std::string(szData) + "/Survival");
  DirectoryManager::addKey("$CHALLENGE_DATA", std::string(szData) + "/ChallengeData");
  TempDir cache; // where the game keeps its converted meshes
  DirectoryManager::addKey("$CACHE_DATA", cache.path().string());
  ResourceManager resources(0);
  ShapeManager shapes;
  ASSERT_TRUE(shapes.loadGameShapeSets());
  Uuid seat;
  for (const auto& [uuid, def] : shapes.m_shapeMap)
    if (def.m_name == "Driver seat") seat = uuid;
  ASSERT_FALSE(seat.isNil());

  CreationManager creations;
  auto pShape = std::make_shared<ChildShape>(100, seat, Vec3i(0, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                             Vec3i(2, 1, 2), 0u);
  NetObj::setSelf(pShape);
  auto pSteering = std::make_shared<SteeringController>(1);
  NetObj::setSelf(pSteering);
  pSteering->m_uHostType = ControllerHost::ChildShape;
  pSteering->m_uHostId = pShape->getId();
  pSteering->m_pHostShape = pShape;
  ASSERT_TRUE(creations.addController(1, pSteering)) << log.all();
  // The attachment joint 1.2 units in front of the seat and 0.8 up, a quarter of that in metres;
  // its -Z, turned 120 degrees about X, leans the column up towards the driver.
  const SteeringComponent& steering = pSteering->m_steering;
  EXPECT_NEAR(steering.m_vWheelPivot.x, 0.0f, 1e-5f);
  EXPECT_NEAR(steering.m_vWheelPivot.y, -0.3f, 1e-5f);
  EXPECT_NEAR(steering.m_vWheelPivot.z, 0.2f, 1e-5f);
  EXPECT_NEAR(steering.m_vWheelAxis.x, 0.0f, 1e-5f);
  EXPECT_NEAR(steering.m_vWheelAxis.y, 0.8660254f, 1e-5f);
  EXPECT_NEAR(steering.m_vWheelAxis.z, 0.5f, 1e-5f);
}

} // namespace

} // namespace shipped_driver_seat_tests
