// The alpha generator: ring groups, seeded patch layout, desert fade, and the default content's
// patch list and tiles (flat ground, hills and a pond), plus the menu scene's tile.
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>

#include "core/io/DirectoryManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "terrain/AlphaTerrainGenerator.h"
#include "terrain/MenuTerrainGenerator.h"
#include "terrain/TerrainTileReader.h"

namespace alpha_terrain_generator_test {

using namespace terrain;

namespace {

// The rings are lopsided about zero because cell 0 lies on the positive side: -8 and 7 are both
// normal, 8 already fades, -12 and 11 are both barrier, and -13 and 12 are out of reach. In the
// barrier names, positive x is east and positive y is north.
TEST(AlphaRings, CellsFallIntoTheirRingGroups) {
  struct Case {
    int32_t x, y;
    const char* szGroup;
  } cases[] = {{7, -8, "normal"},      {-8, 7, "normal"},         {8, 0, "desertFade"},
               {-11, 9, "desert"},     {10, 10, "desert"},        {11, -12, "barrierSE"},
               {-12, 11, "barrierNW"}, {0, -12, "barrierS"},      {11, 0, "barrierE"},
               {12, 0, "unreachable"}, {-13, -13, "unreachable"}, {-12, -12, "barrierSW"}};
  for (const Case& c : cases)
    EXPECT_EQ(AlphaTerrainGenerator::ringGroupOf(c.x, c.y), c.szGroup) << c.x << ", " << c.y;
}

// A patch list of one group with tiles of one and two cells.
class AlphaLayout : public ::testing::Test {
protected:
  void SetUp() override {
    // Tiles are numbered in list order, so a.tile is 0, b.tile 1 and big.tile 2; the tests pass
    // these numbers to tileUuid. A size of 64 is one cell, 128 two cells a side. None of the tile
    // files exists, only the list.
    writeAll(m_dir.path() / "patches.json",
             R"({ "normal" : [ { "name" : "a.tile", "size" : 64 }, { "name" : "b.tile", "size" : 64 },
                               { "name" : "big.tile", "size" : 128 } ] })");
  }
  // The list path is set before init and create, so the layout comes from the fixture's file. A
  // test that needs another list overwrites patches.json before calling this.
  std::unique_ptr<AlphaTerrainGenerator> generator(int iSeed) {
    auto p = std::make_unique<AlphaTerrainGenerator>();
    p->setPatchListPath((m_dir.path() / "patches.json").string());
    p->init(1, 0, -1);
    p->create(iSeed, 0, 0, 0, 0);
    return p;
  }
  TempDir m_dir;
  LogCapture m_log{LogCapture::Asserts::Apart};
};

TEST_F(AlphaLayout, IsTheSameForASeedAndDiffersBetweenSeeds) {
  auto a = generator(1234), b = generator(1234), c = generator(99);
  // With only three tiles, two seeds agree on many cells by chance, so one differing cell among
  // the 256 is enough.
  int iDifferent = 0;
  for (int32_t y = -8; y < 8; ++y)
    for (int32_t x = -8; x < 8; ++x) {
      TileCellKey ka, kb, kc;
      ASSERT_TRUE(a->findTileForCell(x, y, ka));
      ASSERT_TRUE(b->findTileForCell(x, y, kb));
      ASSERT_TRUE(c->findTileForCell(x, y, kc));
      EXPECT_EQ(ka, kb);
      iDifferent += !(ka == kc);
    }
  EXPECT_GT(iDifferent, 0);
  EXPECT_EQ(a->getTileNames().size(), 3u);
  EXPECT_EQ(a->getTilePath(AlphaTerrainGenerator::tileUuid(2)),
            std::string(AlphaTerrainGenerator::kTileFolder) + "big.tile");
  // Three tiles take the numbers 0 to 2, so 3 is the first number past the end.
  EXPECT_THROW(a->getTilePath(AlphaTerrainGenerator::tileUuid(3)), std::out_of_range);
}

TEST_F(AlphaLayout, TwoCellPatchesCoverAlignedBlocksInOrderAndTheRestTakeOneCellTiles) {
  auto p = generator(42);
  const Uuid big = AlphaTerrainGenerator::tileUuid(2);
  const auto& groups = p->getGroups();
  ASSERT_EQ(groups.count("normal"), 1u);
  // The probabilities are keyed by patch size in cells and given in percent.
  EXPECT_EQ(groups.at("normal")->m_mapProbabilities.at(1), 100);
  EXPECT_EQ(groups.at("normal")->m_mapProbabilities.at(2), 37);
  int iBigBlocks = 0;
  for (int32_t by = -4; by < 4; ++by)
    for (int32_t bx = -4; bx < 4; ++bx) {
      // The block's lowest cell decides for the whole block. Doubling bx and by keeps blocks on
      // even coordinates: bx = -4 covers cells -8 and -7, bx = 3 covers 6 and 7, so the 8 by 8
      // blocks exactly fill the normal ring.
      TileCellKey k00;
      ASSERT_TRUE(p->findTileForCell(bx * 2, by * 2, k00));
      if (!(k00.uuid == big)) continue;
      ++iBigBlocks;
      for (int32_t dy = 0; dy < 2; ++dy)
        for (int32_t dx = 0; dx < 2; ++dx) {
          TileCellKey k;
          ASSERT_TRUE(p->findTileForCell(bx * 2 + dx, by * 2 + dy, k));
          EXPECT_EQ(k.uuid, big);
          // The offset is the cell's place inside its patch: for bx = -4 and dx = 1, cell -7 has
          // offset 1.
          EXPECT_EQ(k.m_offset.x, dx);
          EXPECT_EQ(k.m_offset.y, dy);
        }
    }
  // About 37 % of 64 blocks.
  EXPECT_GT(iBigBlocks, 10);
  // The expected count is 0.37 * 64, about 24; the wide limits leave room for the spread of a
  // single seed.
  EXPECT_LT(iBigBlocks, 40);
  // Cells outside the group's ring have no tile.
  TileCellKey k;
  // Cell 9 belongs to a ring other than normal, and the list has no group for it.
  EXPECT_FALSE(p->findTileForCell(9, 0, k));
}

TEST_F(AlphaLayout, ColoursFadeToSandAndAreDarkenedByTheDetailPattern) {
  auto p = generator(1);
  // The normal ring ends at 8 * 64 = 512 and the sand is full from 640 on, so 576 lies half way
  // through the fade. Past 640 the tile no longer contributes, which lets the colour be compared
  // with plain sand under the detail pattern.
  const uint32_t uSandAt640 = p->getColorAt(640, 0, 0);
  EXPECT_EQ(uSandAt640, applyDetailPattern(AlphaTerrainGenerator::kSandColor, 640, 0));
  EXPECT_EQ(p->getColorAt(-700, 20, 0), applyDetailPattern(AlphaTerrainGenerator::kSandColor, -700, 20));
  // Beyond the fade the lowest material byte is full sand; inside the normal ring it is the tile's.
  uint32_t uW0 = 0, uW1 = 0;
  p->getMaterialAt(700, 0, 0, uW0, uW1);
  EXPECT_EQ(uW0 & 0xFFu, 255u);
  p->getMaterialAt(576, 0, 0, uW0, uW1);
  EXPECT_EQ(uW0 & 0xFFu, 127u); // half way: trunc(0.5 * 255) over a missing tile's 0
  for (int32_t i = 0; i < 10; ++i)
    EXPECT_GE(detailPatternByte(i * 7, i * 13), 36);
  // These two exact values pin the pattern, so a change to its table or its indexing shows up
  // here.
  EXPECT_EQ(detailPatternByte(0, 0), 126);
  EXPECT_EQ(detailPatternByte(9, 64), 158);
}

TEST_F(AlphaLayout, AMalformedPatchListLeavesNoGroups) {
  // The text stops inside the array, so parsing fails. The generator must stay usable afterwards:
  // cell lookups miss and heights read 0.
  writeAll(m_dir.path() / "patches.json", "{ \"normal\" : [ ");
  auto p = generator(1);
  EXPECT_TRUE(p->getGroups().empty());
  EXPECT_TRUE(m_log.contains("Failed to parse terrain patches: "));
  TileCellKey k;
  EXPECT_FALSE(p->findTileForCell(0, 0, k));
  EXPECT_EQ(p->getHeightAt(5, 5, 0), 0.0f);
}

TEST_F(AlphaLayout, TileNamesThatLeaveTheTileFolderAreRefused) {
  writeAll(
      m_dir.path() / "patches.json",
      R"({ "normal" : [ { "name" : "../../Scripts/evil.tile", "size" : 64 }, { "name" : "$GAME_DATA/x", "size" : 64 },
                             { "name" : "ok.tile", "size" : 64 } ] })");
  auto p = generator(1);
  // One refusal is for the name that climbs out with "..", the other for the one that starts with
  // a path key.
  EXPECT_EQ(m_log.count("is not a file of the tile folder"), 2u);
  EXPECT_EQ(p->getTilePath(AlphaTerrainGenerator::tileUuid(0)), "");
  // Refused entries still use up their numbers, so ok.tile keeps number 2 instead of moving to 0.
  EXPECT_EQ(p->getTilePath(AlphaTerrainGenerator::tileUuid(2)),
            std::string(AlphaTerrainGenerator::kTileFolder) + "ok.tile");
}

// The range is open below and closed above: 1 may occur, -1 may not. Negative inputs are sampled
// too, and the hash must stay non-negative for them.
TEST(LatticeNoise, StaysInItsRange) {
  for (int32_t i = -1000; i < 1000; i += 7) {
    const double d = latticeNoise(i);
    EXPECT_GT(d, -1.0);
    EXPECT_LE(d, 1.0);
    EXPECT_GE(wangHash(i * 7919), 0);
  }
}

// The default content shipped under data/.
class DefaultTerrainContent : public ::testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    // GTEST_SKIP returns from SetUp, and the test body is then not run, so no test meets unset
    // path keys.
    if (!szData) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set (CTest sets it)";
    m_pDirectories = std::make_unique<DirectoryManager>();
    DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data");
    DirectoryManager::addKey("$CHALLENGE_DATA", std::string(szData) + "/ChallengeData");
  }
  std::unique_ptr<DirectoryManager> m_pDirectories;
  LogCapture m_log{LogCapture::Asserts::Apart};
};

TEST_F(DefaultTerrainContent, TheCreativeWorldHasFlatGroundHillsAndWaterAndABarrier) {
  AlphaTerrainGenerator generator;
  generator.init(0, 0, -1);
  generator.create(0, 0, 0, 0, 0);
  EXPECT_EQ(generator.getGroups().size(), 11u);
  int iFlat = 0, iHills = 0, iPonds = 0;
  for (int32_t y = -8; y < 8; ++y)
    for (int32_t x = -8; x < 8; ++x) {
      float fMin = 1e9f, fMax = -1e9f;
      // Both ends are included, giving 9 by 9 samples; the sample at 64 lies on the edge shared
      // with the next cell.
      for (int32_t j = 0; j <= 64; j += 8)
        for (int32_t i = 0; i <= 64; i += 8) {
          const float fH = generator.getHeightAt(x * 64 + i, y * 64 + j, 0);
          fMin = std::min(fMin, fH);
          fMax = std::max(fMax, fH);
        }
      // Flat means that all 81 samples are exactly 0. Hills and ponds are counted separately, so
      // one cell can add to both.
      iFlat += fMin == 0.0f && fMax == 0.0f;
      iHills += fMax > 5.0f;
      iPonds += fMin < -3.0f;
      // Every patch meets its neighbours at height 0 along its edges.
      TileCellKey key;
      ASSERT_TRUE(generator.findTileForCell(x, y, key));
      // Offset 0 marks the western column of a patch. In a larger patch the inner cell borders lie
      // within the terrain and may have any height, so they are left out.
      if (key.m_offset.x == 0) {
        EXPECT_EQ(generator.getHeightAt(x * 64, y * 64 + 32, 0), 0.0f) << x << ", " << y;
      }
    }
  EXPECT_GT(iFlat, 20);
  EXPECT_GT(iHills, 5);
  EXPECT_GT(iPonds, 0);
  // The barrier rises toward the outside.
  EXPECT_GT(generator.getHeightAt(0, -12 * 64 + 2, 0), 25.0f);
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

TEST_F(DefaultTerrainContent, TheMenuTileServesFourByFourCells) {
  MenuTerrainGenerator generator;
  EXPECT_EQ(generator.getSizeX(), 4u);
  EXPECT_EQ(generator.getSizeY(), 4u);
  TileCellKey key;
  EXPECT_TRUE(generator.findTileForCell(3, 3, key));
  // Menu cells count from 0 rather than around the origin, so the valid range is 0 to 3 and both 4
  // and -1 miss.
  EXPECT_FALSE(generator.findTileForCell(4, 0, key));
  EXPECT_FALSE(generator.findTileForCell(-1, 0, key));
  EXPECT_LT(generator.getHeightAt(176, 40, 0), -2.0f); // the pond beside the camera's field
  EXPECT_EQ(generator.getEffectMaterialAt(1.0f, 1.0f), "Sand");
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

// The tile a new challenge level names: one cell of level ground, read through its data path.
TEST_F(DefaultTerrainContent, TheChallengeBuildersDefaultTileIsOneFlatCell) {
  const std::string sPath =
      DirectoryManager::resolvePath("$CHALLENGE_DATA/Terrain/Tiles/ChallengeBuilderDefault.tile");
  tile::Header header;
  // The checks below read what this call fills in, so a failed read ends the test here.
  ASSERT_TRUE(TerrainTileReader::readTileHeader(sPath, header)) << sPath;
  EXPECT_EQ(header.uSizeX, 1u);
  EXPECT_EQ(header.uSizeY, 1u);
  Uuid uuid;
  ASSERT_TRUE(TerrainTileReader::readTileUuid(sPath, uuid));
  // The reader asks this function where a tile's file is; answering with the same path for any
  // uuid lets the tile be read without a generator.
  TerrainTileReader reader([&](const Uuid&) { return sPath; });
  const TileCellKey key{uuid, {0, 0}};
  float fMin = 1e9f, fMax = -1e9f;
  // Sample 64 is the cell's far edge, so the level ground is checked right up to its borders.
  for (uint32_t y = 0; y <= 64; y += 8)
    for (uint32_t x = 0; x <= 64; x += 8) {
      fMin = std::min(fMin, reader.getHeightSample(key, 0, x, y));
      fMax = std::max(fMax, reader.getHeightSample(key, 0, x, y));
    }
  EXPECT_EQ(fMin, 0.0f);
  EXPECT_EQ(fMax, 0.0f);
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

} // namespace

} // namespace alpha_terrain_generator_test
