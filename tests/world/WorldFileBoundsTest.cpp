// A created-terrain world takes its bounds from the world file its terrain parameters name; a file
// that cannot give them leaves the mode's bounds.
#include "world/World.h"

#include "core/GameMode.h"
#include "core/io/DirectoryManager.h"
#include "support/CaseNames.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace world_file_bounds_test {

namespace {

// One row per world file: the text written, the mode and parameters the world is made with, and
// the bounds and log text that must come out.
struct BoundsCase {
  const char* szName;
  uint32_t uMode;
  const char* szFile;   // the world file's text; null: no file is written
  const char* szParams; // the terrain parameters
  // Both ends are inclusive: cells from x -3 to x 4 are expected as iMinX -3 and iMaxX 4, not 5.
  int32_t iMinX, iMaxX, iMinY, iMaxY;
  // Null demands that nothing at all is logged, which tells a file passed over quietly (OldLayout)
  // from one refused with a report (NoCells).
  const char* szLogged; // a fragment of the error or warning the case reports, or null
};

// The key resolves to the Data folder SetUp makes, so this name leads to the file the test wrote.
constexpr const char* kWorld = R"({ "worldFile": "$GAME_DATA/World.json" })";

// The created-terrain mode's own bounds, which every refused file leaves.
constexpr int32_t kMin = -11, kMax = 10;

class WorldFileBounds : public testing::TestWithParam<BoundsCase> {
protected:
  void SetUp() override {
    std::filesystem::create_directories(m_dir.path() / "Data");
    m_pDirectories = std::make_unique<DirectoryManager>();
    DirectoryManager::addKey("$GAME_DATA", (m_dir.path() / "Data").string());
  }
  // Declared before the directory manager and so destroyed after it: the folder stays for as long
  // as the manager that has a key into it.
  TempDir m_dir;
  std::unique_ptr<DirectoryManager> m_pDirectories;
};

TEST_P(WorldFileBounds, BoundsFromTheFirstAndLastCell) {
  const BoundsCase& c = GetParam();
  // Case Missing skips this, but its Data folder exists, so the failure reported is that of the
  // file alone.
  if (c.szFile) writeAll(m_dir.path() / "Data" / "World.json", c.szFile);
  // Capture starts before the world is made, so a report from the constructor counts as well as
  // one from applyRecipe.
  LogCapture log(LogCapture::Asserts::Apart);
  // The world starts with its mode's bounds, so a refused file shows as -11 to 10 left untouched,
  // not as zeros or half-read values.
  World world(1, TerrainInfo::fromGameMode(c.uMode));
  world.applyRecipe(c.uMode, 3, "", "", c.szParams);
  const TerrainInfo& info = world.m_terrainInfo;
  EXPECT_EQ(info.iCellMinX, c.iMinX);
  EXPECT_EQ(info.iCellMaxX, c.iMaxX);
  EXPECT_EQ(info.iCellMinY, c.iMinY);
  EXPECT_EQ(info.iCellMaxY, c.iMaxY);
  if (c.szLogged)
    EXPECT_TRUE(log.warned(c.szLogged)) << log.all();
  else
    EXPECT_EQ(log.errorOrWarningCount(), 0u) << log.all();
}

// In Listed the first cell (-3, -2) gives the minima and the last (4, 5) the maxima.
// BeyondTheGridIsClamped cuts -500 to -128 and 900 to 127, while 3 and 0 stand. FractionalCell
// refuses the whole file for one bad cell though the next is good. OutsideTheDataFolders has a
// good file in Data, but its path climbs to the folder above the temporary one.
INSTANTIATE_TEST_SUITE_P(
    Files, WorldFileBounds,
    testing::Values(
        BoundsCase{
            "Listed", EGameMode::CreatedTerrain,
            R"({ "version": 1, "cellData": [ { "x": -3, "y": -2 }, { "x": 0, "y": 1 }, { "x": 4, "y": 5 } ] })",
            kWorld, -3, 4, -2, 5, nullptr},
        BoundsCase{"OneCell", EGameMode::CreatedTerrain,
                   R"({ "version": 2, "cellData": [ { "x": 7, "y": -9 } ] })", kWorld, 7, 7, -9, -9, nullptr},
        BoundsCase{"BeyondTheGridIsClamped", EGameMode::CreatedTerrain,
                   R"({ "version": 1, "cellData": [ { "x": -500, "y": 0 }, { "x": 3, "y": 900 } ] })", kWorld,
                   -128, 3, 0, 127, "Clamped world cellMinX to -128"},
        BoundsCase{"OldLayout", EGameMode::CreatedTerrain,
                   R"({ "version": 0, "cellData": [ { "x": 1, "y": 1 } ] })", kWorld, kMin, kMax, kMin, kMax,
                   nullptr},
        BoundsCase{"NoVersion", EGameMode::CreatedTerrain, R"({ "cellData": [ { "x": 1, "y": 1 } ] })",
                   kWorld, kMin, kMax, kMin, kMax, nullptr},
        BoundsCase{"NoCells", EGameMode::CreatedTerrain, R"({ "version": 1, "cellData": [] })", kWorld, kMin,
                   kMax, kMin, kMax, "has no cells"},
        BoundsCase{"CellsNotAList", EGameMode::CreatedTerrain, R"({ "version": 1, "cellData": { "x": 1 } })",
                   kWorld, kMin, kMax, kMin, kMax, "has no cells"},
        BoundsCase{"FractionalCell", EGameMode::CreatedTerrain,
                   R"({ "version": 1, "cellData": [ { "x": 1.5, "y": 1 }, { "x": 2, "y": 2 } ] })", kWorld,
                   kMin, kMax, kMin, kMax, "has no cells"},
        BoundsCase{"NotJson", EGameMode::CreatedTerrain, R"({ "version": 1, "cellData": [ )", kWorld, kMin,
                   kMax, kMin, kMax, "World.json"},
        BoundsCase{"Missing", EGameMode::CreatedTerrain, nullptr, kWorld, kMin, kMax, kMin, kMax,
                   "World.json"},
        BoundsCase{"OutsideTheDataFolders", EGameMode::CreatedTerrain,
                   R"({ "version": 1, "cellData": [ { "x": 1, "y": 1 } ] })",
                   R"({ "worldFile": "$GAME_DATA/../Data/../../World.json" })", kMin, kMax, kMin, kMax,
                   "is not inside the data folders"},
        BoundsCase{"NotNamed", EGameMode::CreatedTerrain,
                   R"({ "version": 1, "cellData": [ { "x": 1, "y": 1 } ] })", R"({ "seed": 4 })", kMin, kMax,
                   kMin, kMax, nullptr},
        // Only created terrain reads a world file.
        BoundsCase{"OtherMode", EGameMode::ClassicTerrain,
                   R"({ "version": 1, "cellData": [ { "x": 1, "y": 1 } ] })", kWorld, kMin, kMax, kMin, kMax,
                   nullptr}),
    NameField<&BoundsCase::szName>());

} // namespace

} // namespace world_file_bounds_test
