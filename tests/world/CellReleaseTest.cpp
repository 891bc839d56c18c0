// What comes and goes with a cell besides its ground: on the host the creation manager's loaded
// cells (a whole world's one entry for a static or indoor world) and the units and path nodes the
// script-object services hear of.
#include "creation/CreationManager.h"
#include "network/NetObjManager.h"
#include "world/CellFeature.h"
#include "world/CellParts.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cell_release_test {

namespace {

class CellRelease : public ::testing::Test {
protected:
  void SetUp() override {
    CellScriptObjectServices services;
    services.fnCellPresent = [this](uint16_t uWorld, int32_t iX, int32_t iY) {
      note("present", uWorld, iX, iY);
    };
    services.fnWorldPresent = [this](uint16_t uWorld) { note("world present", uWorld); };
    services.fnReleaseCell = [this](uint16_t uWorld, int32_t iX, int32_t iY) {
      note("release", uWorld, iX, iY);
    };
    services.fnReleaseWorld = [this](uint16_t uWorld) { note("world release", uWorld); };
    setCellScriptObjectServices(std::move(services));
  }
  void TearDown() override { setCellScriptObjectServices({}); }

  void note(const char* szWhat, uint16_t uWorld, int32_t iX = 0, int32_t iY = 0) {
    m_vecCalls.push_back(std::string(szWhat) + " " + std::to_string(uWorld) + " " + std::to_string(iX) + "," +
                         std::to_string(iY));
  }
  static TerrainInfo bounds(bool bStatic) {
    TerrainInfo info;
    info.iCellMinX = info.iCellMinY = -2;
    info.iCellMaxX = info.iCellMaxY = 2;
    info.m_bStatic = bStatic;
    return info;
  }
  // The creation manager's entries as "world x,y" (a whole world "world all").
  std::vector<std::string> cells() const {
    std::vector<std::string> vecOut;
    for (const LoadedCell& cell : m_creations.m_vecLoadedCells)
      vecOut.push_back(std::to_string(cell.uWorldId) + " " +
                       (cell.bFullWorld ? "all" : std::to_string(cell.iX) + "," + std::to_string(cell.iY)));
    return vecOut;
  }

  NetObjManager m_host; // this process hosts: before the worlds, whose features depend on it
  CreationManager m_creations;
  std::vector<std::string> m_vecCalls;
};

TEST_F(CellRelease, ACellsCreationsUnitsAndNodesComeAndGoWithIt) {
  World world(3, bounds(false));
  const uint32_t uAll = world.getWorldFeatureFlags();
  ASSERT_NE(uAll & CellFeature::Creations, 0u);
  ASSERT_NE(uAll & CellFeature::ScriptObjects, 0u);
  world.applyCellFeatures(1, -1, uAll, 0, 0, 0, 0);
  world.applyCellFeatures(2, 0, uAll, 0, 0, 0, 0);
  // A rebuild that adds the cell's features again keeps one entry.
  world.applyCellFeatures(1, -1, CellFeature::Creations, 0, 0, 0, 0);
  EXPECT_EQ(cells(), (std::vector<std::string>{"3 1,-1", "3 2,0"}));
  EXPECT_EQ(m_vecCalls, (std::vector<std::string>{"present 3 1,-1", "present 3 2,0"}));
  m_vecCalls.clear();
  world.applyCellFeatures(1, -1, 0, uAll, 0, 0, 0);
  EXPECT_EQ(cells(), (std::vector<std::string>{"3 2,0"}));
  EXPECT_EQ(m_vecCalls, (std::vector<std::string>{"release 3 1,-1"}));
  // A cell that loses other features keeps its creations and units.
  m_vecCalls.clear();
  world.applyCellFeatures(2, 0, 0, CellFeature::Harvestables0, 0, 0, 0);
  EXPECT_EQ(cells().size(), 1u);
  EXPECT_TRUE(m_vecCalls.empty());
}

TEST_F(CellRelease, AStaticWorldHasOneWholeWorldEntryFromItsCentreCell) {
  World world(4, bounds(true));
  const uint32_t uAll = world.getWorldFeatureFlags();
  world.applyCellFeatures(-1, 1, uAll, 0, 0, 0, 0);
  EXPECT_TRUE(cells().empty()) << "only the centre cell stands for the world";
  world.applyCellFeatures(0, 0, uAll, 0, 0, 0, 0);
  EXPECT_EQ(cells(), (std::vector<std::string>{"4 all"}));
  EXPECT_EQ(m_vecCalls, (std::vector<std::string>{"world present 4 0,0"}));
  m_vecCalls.clear();
  world.applyCellFeatures(0, 0, 0, uAll, 0, 0, 0);
  EXPECT_TRUE(cells().empty());
  EXPECT_EQ(m_vecCalls, (std::vector<std::string>{"world release 4 0,0"}));
}

} // namespace

} // namespace cell_release_test
