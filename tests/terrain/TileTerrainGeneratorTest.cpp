/*
 * Tests how TileTerrainGenerator answers queries in world coordinates from a tile file on disk.
 * writeTile saves a tile whose contents are numbered by cell, and OneTileGenerator tells the base
 * class which tile cell serves a world cell and where the file lies. The base class splits a
 * sample position into a cell and an offset, finds the tile cell through its lookup cache, and
 * reads the sample there. The subclass counts the questions that reach it, which is how the tests
 * see cache hits.
 */
#include <gtest/gtest.h>
#include <json/value.h>

#include "PlotsmithCommon/TileWriter.h"
#include "support/AssertCapture.h"
#include "support/TempDir.h"
#include "terrain/TileTerrainGenerator.h"

namespace tile_terrain_generator_test {

using namespace terrain;

namespace {

const Uuid kTile = Uuid::fromString("4c0ffee0-0000-4000-8000-000000000004");
const Uuid kClutter = Uuid::fromString("5c0ffee0-0000-4000-8000-000000000005");

// A 2 x 2 tile: heights tell the tile cell and the vertex, one asset, creation and decal per cell.
std::string writeTile(const TempDir& dir) {
  tile::TileDescription tile;
  tile.uuid = kTile;
  tile.uSizeX = tile.uSizeY = 2;
  const tile::RecordWriter writer(13);
  // c runs along x first, so tile cell (x, y) is c = x + 2 * y: (0, 1) is 2 and (1, 1) is 3.
  for (int c = 0; c < 4; ++c) {
    tile::CellContent cell;
    cell.ground = tile::CellGround::flat(0.0f, 0xFF0000FFu);
    for (int j = 0; j < 33; ++j)
      for (int i = 0; i < 33; ++i)
        cell.ground.vecHeights[j * 33 + i] = float(c * 1000 + j * 33 + i);
    cell.ground.vecMaterials[0] = {uint32_t(c + 1), 9u};
    cell.ground.vecClutterKinds = {{0, kClutter}};
    // The last sample of the first clutter row gets local kind 0, which is kClutter; the
    // generator's index map then turns that into 42. The sample before it is left alone and must
    // read 255.
    cell.ground.vecClutter[127] = 0;
    TerrainAsset asset;
    asset.pos.x = float(c);
    writer.asset(cell.arrAssets[0], asset);
    TerrainCreation creation;
    creation.pathOrJson = "$GAME_DATA/c" + std::to_string(c) + ".blueprint";
    writer.blueprint(cell.blueprints, creation);
    TerrainDecal decal;
    decal.layer = c;
    writer.decal(cell.decals, decal);
    tile.vecCells.push_back(std::move(cell));
  }
  const std::string sPath = (dir / "gen.tile").string();
  // EXPECT is used because ASSERT returns without a value, which does not compile in a function
  // that returns a string.
  EXPECT_TRUE(tile::saveTile(sPath, tile));
  return sPath;
}

// World cells 0..1 on both axes are the tile; with bRepeat every cell is tile cell (0, 0).
class OneTileGenerator : public TileTerrainGenerator {
public:
  explicit OneTileGenerator(std::string sPath, bool bRepeat = false)
      : m_sPath(std::move(sPath)), m_bRepeat(bRepeat) {}
  bool findTileForCell(int32_t iCellX, int32_t iCellY, TileCellKey& key) override {
    // Counted before any test, so a cell without a tile is a question too.
    ++m_iFinds;
    if (m_bRepeat) {
      key = TileCellKey{kTile, {0, 0}};
      return true;
    }
    if (iCellX < 0 || iCellY < 0 || iCellX > 1 || iCellY > 1) return false;
    key = TileCellKey{kTile, {iCellX, iCellY}};
    return true;
  }
  std::string getTilePath(const Uuid&) override { return m_sPath; }
  int m_iFinds = 0;

private:
  std::string m_sPath;
  bool m_bRepeat;
};

TEST(TileTerrainGenerator, SamplesComeFromTheTileCellThatServesTheWorldCell) {
  TempDir dir;
  OneTileGenerator gen(writeTile(dir));
  gen.setClutterIndexMap({{kClutter, 42}});
  EXPECT_FLOAT_EQ(gen.getHeightAt(0, 0, 0), 0.0f);
  EXPECT_FLOAT_EQ(gen.getHeightAt(70, 4, 0), 1000.0f + 2 * 33 + 3); // cell (1, 0), inside (6, 4)
  EXPECT_FLOAT_EQ(gen.getHeightAt(64, 64, 0), 3000.0f);             // x = 64: cell 1 at 0
  // The vertices at x = 64 and 66 hold 3000 and 3001, and 65 lies halfway.
  EXPECT_FLOAT_EQ(gen.getHeight(65.0f, 64.0f, 0), 3000.5f);         // the shared interpolation
  EXPECT_EQ(gen.getColorAt(10, 10, 0), 0xFF0000FFu);
  uint32_t uW0 = 0, uW1 = 0;
  gen.getMaterialAt(64, 0, 0, uW0, uW1);
  EXPECT_EQ(uW0, 2u);
  EXPECT_EQ(uW1, 9u);
  EXPECT_EQ(gen.getClutterIdxAt(127, 0), 42);
  EXPECT_EQ(gen.getClutterIdxAt(128 + 127, 0), 42); // clutter cell 1 of the half-metre grid
  EXPECT_EQ(gen.getClutterIdxAt(126, 0), 255);
  EXPECT_EQ(gen.getAssetsForCell(1, 1, 0).at(0).pos.x, 3.0f);
  EXPECT_EQ(gen.getCreationsForCell(0, 1).at(0).pathOrJson, "$GAME_DATA/c2.blueprint");
  EXPECT_EQ(gen.getDecalsForCell(1, 0).at(0).layer, 1);
  EXPECT_TRUE(gen.getHarvestablesForCell(0, 0, 0).empty());
  EXPECT_TRUE(gen.getKinematicsForCell(0, 0, 0).empty());
  EXPECT_TRUE(gen.getNodesForCell(0, 0).empty());
  EXPECT_TRUE(gen.getTagsForCell(0, 0).empty());
  EXPECT_EQ(gen.getEffectMaterialAt(1.0f, 1.0f), "");
}

TEST(TileTerrainGenerator, CellsWithoutATileAreEmptyAndAskedAgainEveryTime) {
  TempDir dir;
  OneTileGenerator gen(writeTile(dir));
  EXPECT_FLOAT_EQ(gen.getHeightAt(-1, 0, 0), 0.0f); // x = -1: cell -1 at 63, no tile
  EXPECT_EQ(gen.getColorAt(-64, 0, 0), 0u);
  // Non-zero start values show that the call writes zeros even where there is no tile.
  uint32_t uW0 = 1, uW1 = 1;
  gen.getMaterialAt(0, 200, 0, uW0, uW1);
  EXPECT_EQ(uW0 | uW1, 0u);
  EXPECT_EQ(gen.getClutterIdxAt(-1, 0), 255); // clutter x = -1: cell -1 at 127
  EXPECT_TRUE(gen.getAssetsForCell(5, 5, 0).empty());
  EXPECT_TRUE(gen.getCreationsForCell(-1, 0).empty());
  EXPECT_TRUE(gen.getDecalsForCell(-1, 0).empty());
  const int iBefore = gen.m_iFinds;
  gen.getHeightAt(-1, 0, 0);
  EXPECT_EQ(gen.m_iFinds, iBefore + 1);
}

TEST(TileTerrainGenerator, TheLookupCacheKeepsTheSixtyFourLatestCells) {
  TempDir dir;
  // Repeating gives a tile to each of the 65 cells used here; a cell without one would not be kept
  // in the cache.
  OneTileGenerator gen(writeTile(dir), true);
  TileCellKey key;
  for (int i = 0; i < 64; ++i)
    ASSERT_TRUE(gen.lookupTileForCell(i, 0, key));
  EXPECT_EQ(gen.m_iFinds, 64);
  gen.lookupTileForCell(0, 0, key); // a hit: no new question
  EXPECT_EQ(gen.m_iFinds, 64);
  gen.lookupTileForCell(64, 0, key); // the 65th cell drops cell 1, the least recent
  // This is a hit only because the repeated lookup renewed cell 0; dropping the first cell
  // inserted would have lost it and made the count 66.
  gen.lookupTileForCell(0, 0, key);
  EXPECT_EQ(gen.m_iFinds, 65);
  gen.lookupTileForCell(1, 0, key);
  EXPECT_EQ(gen.m_iFinds, 66);
  EXPECT_EQ(key, (TileCellKey{kTile, {0, 0}}));
}

TEST(TileTerrainGenerator, FixedAnswersOfTileGenerators) {
  TempDir dir;
  OneTileGenerator gen(writeTile(dir));
  AssertCapture asserts;
  EXPECT_FLOAT_EQ(gen.getHeightAt(0, 0, 6), 0.0f);
  EXPECT_EQ(gen.getColorAt(0, 0, 7), 0u);
  EXPECT_EQ(asserts.exactCount("lod < 6"), 2u);
  // None of the three arguments is 0, so the zeros expected below cannot come from them.
  gen.init(7, 1, 3);
  EXPECT_TRUE(gen.create(1, 0, 0, 0, 0));
  EXPECT_FALSE(gen.load());
  EXPECT_EQ(gen.getWorldId(), 0);
  EXPECT_EQ(gen.getInitFlag(), 0);
  EXPECT_TRUE(gen.getTerrainParameters().isNull());
  OneTileGenerator other(writeTile(dir));
  // The addresses are compared: both generators hand out the same null object.
  EXPECT_EQ(&gen.getTerrainParameters(), &other.getTerrainParameters());
}

} // namespace

} // namespace tile_terrain_generator_test
