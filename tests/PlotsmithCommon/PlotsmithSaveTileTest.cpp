// Saving a tile from the editor core: the tile file is written, then the picture writer the editor
// state gave is asked for the picture beside it (the tile's uuid, ".png") with its size in cells;
// a tile that cannot be written asks for no picture, and a failed picture keeps the saved tile.
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/TileWriter.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace plotsmith_save_tile_test {

namespace {

TEST(PlotsmithSaveTileTest, PictureGoesBesideTheTileNamedByItsUuid) {
  const Uuid tileId = Uuid::fromString("0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0");
  struct Row {
    const char* szTile;
    const char* szPicture;
  };
  const Row rows[] = {
      {"$USER_DATA/Tiles/hill.tile", "$USER_DATA/Tiles/0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0.png"},
      {"/tmp/a.b/flat", "/tmp/a.b/0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0.png"},
      {"C:\\tiles.d\\sand", "C:\\tiles.d\\0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0.png"},
      {"two.dots.tile", "0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0.png"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(plotsmith::Plotsmith::tileIconPath(row.szTile, tileId), row.szPicture) << row.szTile;
}

class PlotsmithSaveTile : public testing::Test {
protected:
  tile::TileDescription tileOf(uint32_t uX, uint32_t uY) {
    tile::TileDescription description;
    description.uSizeX = uX;
    description.uSizeY = uY;
    description.vecCells.resize(size_t(uX) * uY);
    description.uuid = Uuid::generateRandom();
    return description;
  }
  struct Call {
    std::string sPath;
    uint32_t uX, uY;
  };
  TempDir m_dir;
  EditorCamera m_camera;
  std::vector<Call> m_vecCalls;
};

TEST_F(PlotsmithSaveTile, WritesTheTileThenAsksForItsPicture) {
  plotsmith::Plotsmith core(m_camera, false, 0, nullptr);
  bool bWritten = true;
  core.m_tileIconWriter = [&](const std::string& sPath, uint32_t uX, uint32_t uY) {
    // The tile is on disk by the time its picture is drawn.
    EXPECT_TRUE(std::filesystem::exists(m_dir / "wide.tile"));
    m_vecCalls.push_back({sPath, uX, uY});
    return bWritten;
  };
  const std::string sTile = (m_dir / "wide.tile").string();
  const tile::TileDescription wide = tileOf(2, 1);
  ASSERT_TRUE(core.saveTile(sTile, wide));
  ASSERT_EQ(m_vecCalls.size(), 1u);
  EXPECT_EQ(m_vecCalls[0].sPath, (m_dir / (wide.uuid.toString() + ".png")).string());
  EXPECT_EQ(m_vecCalls[0].uX, 2u);
  EXPECT_EQ(m_vecCalls[0].uY, 1u);
  EXPECT_EQ(core.getIconCount(), 1u);

  // A picture that fails leaves the saved tile saved.
  bWritten = false;
  EXPECT_TRUE(core.saveTile(sTile, tileOf(2, 1)));
  EXPECT_EQ(m_vecCalls.size(), 2u);
  EXPECT_EQ(core.getIconCount(), 1u);
  EXPECT_TRUE(std::filesystem::exists(sTile));
}

TEST_F(PlotsmithSaveTile, ATileThatCannotBeWrittenGetsNoPicture) {
  plotsmith::Plotsmith core(m_camera, false, 0, nullptr);
  core.m_tileIconWriter = [&](const std::string& sPath, uint32_t uX, uint32_t uY) {
    m_vecCalls.push_back({sPath, uX, uY});
    return true;
  };
  LogCapture log;
  // A folder that does not exist.
  EXPECT_FALSE(core.saveTile((m_dir / "missing" / "x.tile").string(), tileOf(1, 1)));
  EXPECT_TRUE(m_vecCalls.empty());
  EXPECT_EQ(core.getIconCount(), 0u);
  EXPECT_TRUE(log.contains("Failed writing tile "));
}

TEST_F(PlotsmithSaveTile, WithoutAWriterTheTileIsStillSaved) {
  plotsmith::Plotsmith core(m_camera, false, 0, nullptr);
  EXPECT_TRUE(core.saveTile((m_dir / "plain.tile").string(), tileOf(1, 1)));
  EXPECT_TRUE(std::filesystem::exists(m_dir / "plain.tile"));
  EXPECT_EQ(core.getIconCount(), 0u);
}

} // namespace

} // namespace plotsmith_save_tile_test
