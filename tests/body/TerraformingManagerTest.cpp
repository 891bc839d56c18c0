// The ground index of built objects: the box a static shape takes up, the cells it lands in, the
// point test the clutter asks and the hand-over from the logic side to the terrain task.
#include "body/TerraformingManager.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace terraforming_manager_test {

namespace {

using Cell = TerraformingManager::GroundCell;
constexpr uint16_t kWorld = 3;

class TerraformingManagerTest : public ::testing::Test {
protected:
  TerraformingManagerTest() { m_manager.addWorld(kWorld); }
  TerraformingManager::WorldInstance& instance() { return *m_manager.findWorld(kWorld); }
  TerraformingManager m_manager;
};

TEST(TerraformingBoundsTest, GrowsSidesAndBottomButNotTheTopAndTurnsWithTheBody) {
  struct Case {
    const char* szName;
    Vec3 localMin, localMax, origin;
    Quat rotation;
    Vec3 min, max;
  };
  const Quat quarterTurnZ = glm::angleAxis(float(M_PI / 2.0), Vec3(0.0f, 0.0f, 1.0f));
  const Case cases[] = {
      {"upright", Vec3(0.0f), Vec3(1.0f, 0.5f, 0.25f), Vec3(10.0f, 20.0f, 5.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f),
       Vec3(9.75f, 19.75f, 4.75f), Vec3(11.25f, 20.75f, 5.25f)},
      // A quarter turn about z swaps the x and y extents and moves the box to negative x.
      {"turned", Vec3(0.0f), Vec3(1.0f, 0.5f, 0.25f), Vec3(0.0f), quarterTurnZ, Vec3(-0.75f, -0.25f, -0.25f),
       Vec3(0.25f, 1.25f, 0.25f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    const TerraformingManager::Box box =
        TerraformingManager::childShapeBounds(c.localMin, c.localMax, c.origin, c.rotation);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(box.min[i], c.min[i], 1e-5f) << i;
      EXPECT_NEAR(box.max[i], c.max[i], 1e-5f) << i;
    }
  }
}

TEST(TerraformingBoundsTest, CellsRoundTowardNegativeInfinityAndIncludeBothCorners) {
  struct Case {
    Vec3 min, max;
    std::set<Cell> cells;
  };
  const Case cases[] = {
      {Vec3(0.0f), Vec3(31.9f, 31.9f, 1.0f), {{0, 0}}},
      {Vec3(-0.1f, 0.0f, 0.0f), Vec3(0.0f, 1.0f, 1.0f), {{-1, 0}, {0, 0}}},
      {Vec3(-32.0f, -33.0f, 0.0f), Vec3(-32.0f, -32.5f, 1.0f), {{-1, -2}}},
      {Vec3(31.0f, 63.0f, 0.0f), Vec3(32.0f, 64.0f, 1.0f), {{0, 1}, {0, 2}, {1, 1}, {1, 2}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TerraformingManager::cellsOfBox({c.min, c.max}), c.cells) << c.min.x << "," << c.min.y;
}

TEST_F(TerraformingManagerTest, AStaticShapeIsKeyedInEveryCellItCoversAndTheFirstBoxStays) {
  const TerraformingManager::Box box{Vec3(31.0f, 5.0f, 0.0f), Vec3(33.0f, 6.0f, 2.0f)};
  m_manager.addChildShape(kWorld, 77, box);
  // Same key, another box: ignored.
  m_manager.addChildShape(kWorld, 77, {Vec3(31.0f, 5.0f, 0.0f), Vec3(31.5f, 5.5f, 0.5f)});
  // A world without an instance takes nothing.
  m_manager.addChildShape(kWorld + 1, 78, box);

  TerraformingManager::WorldInstance& world = instance();
  EXPECT_TRUE(world.bChanged);
  EXPECT_EQ(world.setWorking, (std::set<Cell>{{0, 0}, {1, 0}}));
  for (const Cell& cell : {Cell{0, 0}, Cell{1, 0}}) {
    ASSERT_EQ(world.mapWorking[cell].size(), 1u);
    const auto& [key, entry] = *world.mapWorking[cell].begin();
    EXPECT_EQ(key.uKind, TerraformingManager::ChildShapeKind);
    EXPECT_EQ(key.iId, 77);
    EXPECT_EQ(entry.box.max.x, 33.0f);
    EXPECT_EQ(entry.uShapeCode, 2u);
  }
  EXPECT_EQ(m_manager.getWorldCount(), 1u);
}

TEST_F(TerraformingManagerTest, ABoxThatIsNotFiniteIsRefusedAndChangesNothing) {
  const float fNan = std::nanf("");
  const TerraformingManager::Box boxes[] = {
      {Vec3(fNan, 0.0f, 0.0f), Vec3(1.0f)},
      {Vec3(0.0f), Vec3(INFINITY, 1.0f, 1.0f)},
      {Vec3(2.0f), Vec3(1.0f)},
  };
  for (const TerraformingManager::Box& box : boxes)
    m_manager.addChildShape(kWorld, 9, box);
  EXPECT_FALSE(instance().bChanged);
  EXPECT_TRUE(instance().mapWorking.empty());
}

TEST_F(TerraformingManagerTest, PointsAreTestedAgainstThePublishedIndexWithHalfOpenBoxes) {
  m_manager.addChildShape(kWorld, 1, {Vec3(-2.0f, 4.0f, 1.0f), Vec3(2.0f, 8.0f, 3.0f)});
  // Not published yet: the terrain task sees nothing.
  EXPECT_FALSE(m_manager.containsPoint(kWorld, Vec3(0.0f, 5.0f, 2.0f)));
  m_manager.publish();

  struct Case {
    Vec3 point;
    bool bInside;
  };
  const Case cases[] = {
      {Vec3(0.0f, 5.0f, 2.0f), true},    {Vec3(-2.0f, 4.0f, 1.0f), true},  // minimum corner is in
      {Vec3(-0.5f, 4.0f, 1.0f), true},   {Vec3(2.0f, 5.0f, 2.0f), false},  // maximum x is out
      {Vec3(0.0f, 8.0f, 2.0f), false},   {Vec3(0.0f, 5.0f, 3.0f), false},  // maximum y, z are out
      {Vec3(-2.01f, 5.0f, 2.0f), false}, {Vec3(0.0f, 5.0f, 0.99f), false}, // below the minimum
      {Vec3(100.0f, 5.0f, 2.0f), false},                                   // a cell not indexed
  };
  for (const Case& c : cases)
    EXPECT_EQ(m_manager.containsPoint(kWorld, c.point), c.bInside)
        << c.point.x << "," << c.point.y << "," << c.point.z;
  EXPECT_FALSE(m_manager.containsPoint(kWorld + 1, Vec3(0.0f, 5.0f, 2.0f)));
}

TEST_F(TerraformingManagerTest, PublishHandsTheChangedCellsOverAndStartsTheLogicSideAfresh) {
  const TerraformingManager::Box box{Vec3(1.0f), Vec3(2.0f)};
  m_manager.addChildShape(kWorld, 5, box);
  TerraformingManager::WorldInstance& world = instance();
  world.setPublished.insert({9, 9}); // left over from a step the clutter did not empty
  m_manager.publish();
  EXPECT_FALSE(world.bChanged);
  EXPECT_TRUE(world.setWorking.empty());
  EXPECT_EQ(world.setPublished, (std::set<Cell>{{0, 0}}));
  EXPECT_EQ(world.mapPublished.at({0, 0}).size(), 1u);

  // An unchanged instance is left as it is; removal empties the cell but keeps it.
  world.setPublished.clear();
  m_manager.publish();
  EXPECT_TRUE(world.mapPublished.at({0, 0}).size() == 1u && world.setPublished.empty());
  m_manager.removeStaticShape(kWorld, 5, box);
  EXPECT_TRUE(world.bChanged);
  EXPECT_TRUE(world.mapWorking.at({0, 0}).empty());
  EXPECT_TRUE(m_manager.containsPoint(kWorld, Vec3(1.5f)));
  m_manager.publish();
  EXPECT_FALSE(m_manager.containsPoint(kWorld, Vec3(1.5f)));
  EXPECT_EQ(world.setPublished, (std::set<Cell>{{0, 0}}));
}

TEST_F(TerraformingManagerTest, RemovingAWorldDropsItsInstanceAndAddingItAgainStartsEmpty) {
  m_manager.addChildShape(kWorld, 5, {Vec3(1.0f), Vec3(2.0f)});
  m_manager.publish();
  m_manager.removeWorld(kWorld);
  m_manager.removeWorld(kWorld); // a second removal is harmless
  EXPECT_EQ(m_manager.getWorldCount(), 0u);
  EXPECT_FALSE(m_manager.containsPoint(kWorld, Vec3(1.5f)));
  m_manager.addWorld(kWorld);
  EXPECT_FALSE(m_manager.containsPoint(kWorld, Vec3(1.5f)));
  EXPECT_TRUE(instance().mapWorking.empty());
}

TEST(TerraformingManagerGlobalTest, TheGlobalFollowsTheInstance) {
  {
    TerraformingManager manager;
    EXPECT_EQ(g_rigworkTerraformingManager, &manager);
  }
  EXPECT_EQ(g_rigworkTerraformingManager, nullptr);
}

} // namespace

} // namespace terraforming_manager_test
