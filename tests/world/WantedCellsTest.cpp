// Which cells a world wants from where its players stand and what its requests ask for.
#include "world/World.h"

#include "gameplay/Player.h"
#include "network/NetObjManager.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace wanted_cells_test {

namespace {

// A world of script-generated terrain over the whole grid; without a generator of its kind its
// wanted features count as present at once, so requested and present follow the wish.
TerrainInfo wideInfo() {
  // The game mode's preset supplies the remaining fields; only the cell bounds are replaced. Both
  // ends are inclusive, so the grid runs from -128 to 127, 256 cells along each axis.
  TerrainInfo info = TerrainInfo::fromGameMode(15);
  info.iCellMinX = info.iCellMinY = -128;
  info.iCellMaxX = info.iCellMaxY = 127;
  return info;
}

// The tests drive a world by editing vecAreas between updates: the attached source reads the
// fixture's list again at each call, so a moved or added player counts from the next
// updateWantedCells().
struct WantedCells : ::testing::Test {
  LogCapture reports{LogCapture::Asserts::Apart};
  // Declared before the players, so it is constructed first and outlives the fixture's own
  // references to them, as members are destroyed in reverse order.
  std::optional<NetObjManager> host{std::in_place};
  std::shared_ptr<Player> pAlice = std::make_shared<Player>();
  std::shared_ptr<Player> pBob = std::make_shared<Player>();
  std::vector<PlayerArea> vecAreas;
  void attach(World& world) {
    // The assignment replaces whatever the output list held, and the uint16_t argument is ignored,
    // so any world attached here sees the same players.
    world.m_playerAreaSource = [this](uint16_t, std::vector<PlayerArea>& out) { out = vecAreas; };
  }
};

TEST(WantedCellsMaths, PositionsAreTruncatedTowardZeroBeforeTheCellDivision) {
  // Truncation turns -0.5 into 0 and so cell 0, where flooring the float would give -1. The
  // division by 64 itself rounds down: -64 gives -1, but -65 gives -2. 1e12 does not fit an
  // int32_t and is expected to become the smallest one, -2147483648 / 64 = -33554432.
  struct Case {
    float f;
    int32_t iCell;
  } cases[] = {{-0.5f, 0}, {-1.0f, -1}, {-64.0f, -1},      {-65.0f, -2},
               {63.9f, 0}, {64.0f, 1},  {1e12f, -33554432}};
  for (const Case& c : cases)
    EXPECT_EQ(World::cellOfPosition(c.f), c.iCell) << c.f;
}

TEST(WantedCellsMaths, RadiiFollowTheDrawDistance) {
  const WantedRadii near = WantedRadii::forDrawDistance(1);
  EXPECT_EQ(near.iNodesAndTags, 6);
  EXPECT_EQ(near.iHarvestablesAndKinematics2, 4);
  const WantedRadii odd = WantedRadii::forDrawDistance(9);
  EXPECT_EQ(odd.iNodesAndTags, 13); // read as 2
  EXPECT_EQ(WantedRadii::forDrawDistance(4).iVoxelTerrain, 21);
  EXPECT_EQ(WantedRadii::forRemotePlayer().iStaticPhysics, 1);
}

TEST_F(WantedCells, APlayerWantsEachFeatureWithinItsRadius) {
  World world(1, wideInfo());
  attach(world);
  // The position lies in cell (0, 0), so the cell coordinates below are also distances from the
  // player. The checks pair a cell at the edge of a radius with one just beyond it, such as 2 and
  // 3 for creations.
  vecAreas.push_back({pAlice, Vec3(10.0f, 10.0f, 0.0f), 1, false});
  world.updateWantedCells();
  // Comparing with the whole mask demands all bits of Creations; a test for non-zero would pass
  // with just one.
  EXPECT_EQ(world.getRequestedFeatures(0, 0) & CellFeature::Creations, CellFeature::Creations);
  EXPECT_EQ(world.getRequestedFeatures(2, 0) & CellFeature::Creations, CellFeature::Creations);
  EXPECT_EQ(world.getRequestedFeatures(3, 0) & CellFeature::Creations, 0u);
  // A corner cell at full radius on both axes is wanted, so the area is a square and not a circle.
  EXPECT_NE(world.getRequestedFeatures(3, -3) & CellFeature::Surface, 0u);
  EXPECT_EQ(world.getRequestedFeatures(4, 0) & CellFeature::Surface, 0u);
  EXPECT_NE(world.getRequestedFeatures(-6, 6) & CellFeature::Nodes, 0u);
  EXPECT_EQ(world.getRequestedFeatures(-7, 0) & CellFeature::Nodes, 0u);
  EXPECT_NE(world.getRequestedFeatures(4, 0) & CellFeature::Harvestables2, 0u);
  EXPECT_EQ(world.getRequestedFeatures(5, 0) & CellFeature::Harvestables2, 0u);
  EXPECT_EQ(world.getPresentFeatures(0, 0), world.getRequestedFeatures(0, 0));
  EXPECT_EQ(world.getPresentFeatures(127, 127), 0u);
}

TEST_F(WantedCells, TwoPlayersFarApartMarkOnlyTheirOwnCells) {
  World world(1, wideInfo());
  attach(world);
  // -65 * 64 puts Alice in cell -65 and Bob mirrors her in cell 65. One rectangle spanning both
  // players would also mark the cells between them, which the loop rules out.
  vecAreas.push_back({pAlice, Vec3(-65.0f * 64.0f, 0.0f, 0.0f), 2, false});
  vecAreas.push_back({pBob, Vec3(65.0f * 64.0f, 0.0f, 0.0f), 2, false});
  world.updateWantedCells();
  EXPECT_NE(world.getRequestedFeatures(-65, 0) & CellFeature::Creations, 0u);
  EXPECT_NE(world.getRequestedFeatures(65, 0) & CellFeature::Creations, 0u);
  for (int32_t x = -50; x <= 50; ++x)
    EXPECT_EQ(world.getRequestedFeatures(x, 0), 0u) << x;
}

TEST_F(WantedCells, CellsAreReleasedWhenThePlayerMovesAway) {
  World world(1, wideInfo());
  attach(world);
  vecAreas.push_back({pAlice, Vec3(0.0f, 0.0f, 0.0f), 1, false});
  world.updateWantedCells();
  EXPECT_NE(world.getPresentFeatures(-2, 0), 0u);
  // Cell 40 is 42 cells away from (-2, 0), far beyond the node radius of 6 at draw distance 1, so
  // nothing holds the old cell any longer.
  vecAreas[0].position = Vec3(40.0f * 64.0f, 0.0f, 0.0f);
  world.updateWantedCells();
  EXPECT_EQ(world.getRequestedFeatures(-2, 0), 0u);
  EXPECT_EQ(world.getPresentFeatures(-2, 0), 0u);
  EXPECT_NE(world.getPresentFeatures(40, 0), 0u);
}

TEST_F(WantedCells, AnIndoorWorldOnlyEverWantsItsOneCell) {
  World world(2, TerrainInfo::fromGameMode(14));
  attach(world);
  vecAreas.push_back({pAlice, Vec3(5000.0f, -300.0f, 0.0f), 4, false});
  // The request belongs to no player, has no callback and names a cell other than (0, 0). It still
  // gets a non-zero id, but like the player's far position it must not widen what the world wants.
  const int32_t iId = world.loadCell(nullptr, 300, 0, {});
  EXPECT_NE(iId, 0);
  world.updateWantedCells();
  EXPECT_NE(world.getRequestedFeatures(0, 0), 0u);
  EXPECT_EQ(world.getRequestedFeatures(1, 0), 0u);
}

TEST_F(WantedCells, AReloadNobodyKeepsFinishesWithZeroAndAPlayersRequestEndsWhenTheyArrive) {
  World world(1, wideInfo());
  attach(world);
  std::vector<int32_t> vecValues;
  world.reloadCell(50, 50, [&](int32_t iValue) { vecValues.push_back(iValue); });
  std::vector<int32_t> vecLoaded;
  // Unlike the reload, which reports 0, this callback receives the id that loadCell returned.
  const int32_t iLoad = world.loadCell(pAlice, 10, 0, [&](int32_t iId) { vecLoaded.push_back(iId); });
  world.updateWantedCells();
  EXPECT_EQ(vecValues, (std::vector<int32_t>{0}));
  EXPECT_EQ(vecLoaded, (std::vector<int32_t>{iLoad}));
  // Having reported does not remove a request: both are still listed after their callbacks ran,
  // and the list is expected to be empty only after the two calls below.
  ASSERT_EQ(world.getLoadRequests().size(), 2u);
  // Alice arrives: her creations square covers the cell, the placeholder is done.
  vecAreas.push_back({pAlice, Vec3(10.0f * 64.0f + 5.0f, 3.0f, 0.0f), 2, false});
  world.updateWantedCells();
  world.update();
  EXPECT_TRUE(world.getLoadRequests().empty());
}

} // namespace

} // namespace wanted_cells_test
