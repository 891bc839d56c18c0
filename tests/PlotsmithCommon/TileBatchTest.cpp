// The batch over a tile list, on a headless editor core: which lines are taken, which are reported
// and skipped, and that every line is tried.
#include "PlotsmithCommon/TileBatch.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/Tile.h"
#include "core/io/DirectoryManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tile_batch_test {

namespace {

class TileBatch : public testing::Test {
protected:
  void SetUp() override {
    DirectoryManager::addKey("$BATCH_DATA", m_dir.str());
    plotsmith::Plotsmith maker(m_camera, false, 0, nullptr);
    maker.newTile(1, 1);
    ASSERT_TRUE(maker.saveOpenTile("a.tile", "$BATCH_DATA"));
    m_tileId = maker.getTile().m_uuid;
  }
  void TearDown() override { DirectoryManager::removeKey("$BATCH_DATA"); }

  plotsmith::TileBatchResult runList(const std::string& sList) {
    std::ofstream(m_dir / "list.txt", std::ios::binary) << sList;
    plotsmith::Plotsmith core(m_camera, false, 0, nullptr);
    return plotsmith::processTileList(core, "$BATCH_DATA/list.txt");
  }

  DirectoryManager m_directories;
  TempDir m_dir;
  EditorCamera m_camera;
  Uuid m_tileId;
};

TEST_F(TileBatch, TakesEachLineAsItIs) {
  struct Row {
    std::string sList;
    int32_t iDone, iFailed;
  };
  const std::string sLong = "$BATCH_DATA/" + std::string(260, 'x') + ".tile";
  const Row rows[] = {
      // The same tile twice is opened and saved twice; the line break after the last line ends it.
      {"$BATCH_DATA/a.tile\n$BATCH_DATA/a.tile\n", 2, 0},
      {"$BATCH_DATA/a.tile\r\n" + m_dir.str() + "/a.tile", 2, 0},
      // No trimming: a blank in front is no path; an empty line is none either.
      {" $BATCH_DATA/a.tile\n\n$BATCH_DATA/a.tile\n", 1, 2},
      // A line longer than the reader takes is reported and the next one still runs.
      {sLong + "\n$BATCH_DATA/a.tile\n", 1, 1},
      {"$BATCH_DATA/../a.tile\n$BATCH_DATA/none.tile\n", 0, 2},
  };
  for (const Row& row : rows) {
    const plotsmith::TileBatchResult result = runList(row.sList);
    EXPECT_TRUE(result.bListOpened);
    EXPECT_EQ(result.iDone, row.iDone) << row.sList;
    EXPECT_EQ(result.iFailed, row.iFailed) << row.sList;
  }
}

TEST_F(TileBatch, ReportsEachFailedLineAndSavesThePictureOfEachTileDone) {
  LogCapture log;
  plotsmith::Plotsmith core(m_camera, false, 0, nullptr);
  int iPictures = 0;
  core.m_tileIconWriter = [&](const std::string& sPath, uint32_t, uint32_t) {
    // Named by the tile's uuid, as the world editor finds it.
    EXPECT_EQ(sPath, "$BATCH_DATA/" + m_tileId.toString() + ".png");
    ++iPictures;
    return true;
  };
  std::ofstream(m_dir / "list.txt") << "$BATCH_DATA/none.tile\n$BATCH_DATA/a.tile\n";
  const plotsmith::TileBatchResult result = plotsmith::processTileList(core, "$BATCH_DATA/list.txt");
  EXPECT_EQ(result.iDone, 1);
  EXPECT_EQ(result.iFailed, 1);
  EXPECT_EQ(iPictures, 1);
  EXPECT_TRUE(log.contains("Failed to load.. '$BATCH_DATA/none.tile'"));
  EXPECT_TRUE(log.contains("Loading.. $BATCH_DATA/a.tile"));
  EXPECT_TRUE(log.contains("Saving.. $BATCH_DATA/a.tile"));
  EXPECT_TRUE(log.contains("Done.. $BATCH_DATA/a.tile"));

  const plotsmith::TileBatchResult missing = plotsmith::processTileList(core, "$BATCH_DATA/nolist.txt");
  EXPECT_FALSE(missing.bListOpened);
  EXPECT_EQ(missing.iDone, 0);
  EXPECT_TRUE(log.contains("Could not open the tile list '$BATCH_DATA/nolist.txt'"));
}

} // namespace

} // namespace tile_batch_test
