// Tiles of any size on the world's cells: the footprint each size and rotation writes, tiles
// refused where they would overlap or leave the world, and erasing, moving and turning them.
#include "WorldDataFixture.h"

#include "core/dd/DynamicDataResource.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace world_footprint_test {

namespace {

using mw::IntPos;
using mw::WorldData;

// Cells keep path, rotation and offsets as members keyed by name hash, and the helpers of the
// fixture below read them through this.
uint64_t H(const char* sz) { return DynamicData::nameHash(sz); }

// Gives each test an empty 8 x 8 world over cells -4 to 3 and one tile of each size from 1 to 4.
// The helpers read the raw members of a cell, so the tests can compare what is stored with what
// the world's own queries answer.
class WorldFootprint : public WorldDataFixture {
protected:
  void SetUp() override {
    WorldDataFixture::SetUp();
    // A skip in the base only returns from the base's own SetUp, so without this check the rest
    // would run with the test already skipped.
    if (IsSkipped()) return;
    // The tiles are stored at the index of their size, so m_arrTiles[3] is the size 3 tile. Slot 0
    // stays 0 and stands for no tile.
    for (int32_t iSize = 1; iSize <= 4; ++iSize)
      m_arrTiles[iSize] =
          m_tiles.add("$GAME_DATA/Terrain/Tiles/size" + std::to_string(iSize) + ".tile", iSize);
    m_pWorld = std::make_unique<WorldData>(IntPos{-4, -4}, IntPos{4, 4}, nullptr);
    m_pWorld->setTileTable(&m_tiles);
  }
  // The default of -1 is no valid rotation or offset, so a missing member shows up as a mismatch.
  // The cell must lie in the world, because its object is used unchecked.
  int32_t member(IntPos cell, const char* szName) const {
    return m_pWorld->getCell(cell).getObject()->find(H(szName)).asInt(-1);
  }
  // This hides the fixture's path for file names. An empty string means an empty cell, and "?"
  // means that the member is missing.
  std::string path(IntPos cell) const {
    return m_pWorld->getCell(cell).getObject()->find(H("path")).asString("?");
  }
  std::pair<int32_t, int32_t> offsets(IntPos cell) const {
    return {member(cell, "offsetX"), member(cell, "offsetY")};
  }
  size_t occupiedCount() const {
    size_t uCount = 0;
    for (int32_t iY = -4; iY < 4; ++iY)
      for (int32_t iX = -4; iX < 4; ++iX)
        uCount += path({iX, iY}).empty() ? 0 : 1;
    return uCount;
  }

  // The world holds the address of this table, so the table is declared first and is destroyed
  // last.
  mw::TileTable m_tiles;
  uint64_t m_arrTiles[5] = {};
  std::unique_ptr<WorldData> m_pWorld;
};

TEST_F(WorldFootprint, EverySizeAndRotationCoversItsSquareAndFindsItsOrigin) {
  for (int32_t iSize = 1; iSize <= 4; ++iSize)
    for (int32_t iRotation = 0; iRotation < 4; ++iRotation) {
      SCOPED_TRACE("size " + std::to_string(iSize) + ", rotation " + std::to_string(iRotation));
      // Clears the whole world, so the count below belongs to the current size and rotation alone.
      m_pWorld->clearArea({-4, -4}, 8);
      // From here even the size 4 tile fits, covering x from -2 to 1 and y from -1 to 2.
      const IntPos origin{-2, -1};
      ASSERT_TRUE(m_pWorld->placeTile(origin, iRotation, m_arrTiles[iSize], false));
      EXPECT_EQ(occupiedCount(), size_t(iSize * iSize));
      std::set<std::pair<int32_t, int32_t>> setOffsets;
      for (int32_t i = 0; i < iSize; ++i)
        for (int32_t j = 0; j < iSize; ++j) {
          const IntPos cell{origin.x + j, origin.y + i};
          EXPECT_EQ(m_pWorld->getTileHash(cell), m_arrTiles[iSize]);
          EXPECT_EQ(member(cell, "rotation"), iRotation);
          EXPECT_EQ(m_pWorld->getTileOrigin(cell), origin) << mw::toString(cell);
          EXPECT_TRUE(m_pWorld->isTileIntact(cell));
          const auto offset = offsets(cell);
          EXPECT_TRUE(offset.first >= 0 && offset.first < iSize && offset.second >= 0 &&
                      offset.second < iSize);
          // As many different offsets as cells, all within the size, means that the stored offsets
          // are a rearrangement of the tile's grid with none repeated and none left out.
          setOffsets.insert(offset);
        }
      // Each cell of the tile's own grid is shown exactly once.
      EXPECT_EQ(setOffsets.size(), size_t(iSize * iSize));
    }
}

TEST_F(WorldFootprint, ATurnedTileStoresItsOwnGridTurned) {
  ASSERT_TRUE(m_pWorld->placeTile({0, 0}, 1, m_arrTiles[2], false));
  // Rotation 1 stores (row, size - 1 - column), counted from the origin: row 0, column 0 gives (0,
  // 1), and row 1, column 0 gives (1, 1).
  EXPECT_EQ(offsets({0, 0}), std::make_pair(0, 1));
  EXPECT_EQ(offsets({1, 0}), std::make_pair(0, 0));
  EXPECT_EQ(offsets({0, 1}), std::make_pair(1, 1));
  EXPECT_EQ(offsets({1, 1}), std::make_pair(1, 0));
  ASSERT_TRUE(m_pWorld->placeTile({-4, -4}, 3, m_arrTiles[3], false));
  // Rotation 3 stores (size - 1 - row, column), so row 0, column 2 of the size 3 tile gives (2,
  // 2).
  EXPECT_EQ(offsets({-4, -4}), std::make_pair(2, 0));
  EXPECT_EQ(offsets({-2, -4}), std::make_pair(2, 2));
  EXPECT_EQ(offsets({-4, -2}), std::make_pair(0, 0));
}

TEST_F(WorldFootprint, PlacingIsRefusedOverTilesAndPastTheEdgeUnlessForced) {
  struct Case {
    const char* szName;
    IntPos origin;
    int32_t iSize;
  };
  ASSERT_TRUE(m_pWorld->placeTile({0, 0}, 0, m_arrTiles[2], false));
  // The tile already placed covers (0, 0) to (1, 1). In the last row, the origin plus the size
  // does not fit into 32 bits, so the refusal must not depend on a wrapped sum.
  const Case refused[] = {
      {"over the tile", {1, 1}, 1},     {"overlapping its corner", {-1, -1}, 2},
      {"past the far edge", {1, 1}, 4}, {"past the near edge", {-5, -4}, 1},
      {"wholly outside", {10, 10}, 1},  {"at the integer limit", {2147483647, 0}, 2},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.szName);
    EXPECT_FALSE(m_pWorld->isAreaFree(c.origin, c.iSize));
    EXPECT_FALSE(m_pWorld->placeTile(c.origin, 0, m_arrTiles[c.iSize], false));
    // A refused placement must not write part of its square, so the count stays at the 4 cells of
    // the first tile.
    EXPECT_EQ(occupiedCount(), 4u);
  }
  EXPECT_TRUE(m_pWorld->isAreaFree({2, 2}, 2));
  bool bOccupied = false;
  // An area of size 0 covers no cell, so it is not occupied even on top of a tile. The answer
  // comes back through the last argument.
  m_pWorld->isAreaOccupied({1, 1}, 0, bOccupied);
  EXPECT_FALSE(bOccupied);
  m_pWorld->isAreaOccupied({1, 1}, 1, bOccupied);
  EXPECT_TRUE(bOccupied);

  // Forced past the far edge: only the inside cells, which still count as intact.
  ASSERT_TRUE(m_pWorld->placeTile({2, 2}, 0, m_arrTiles[4], true));
  // The square from 2 to 5 keeps only the cells at 2 and 3 on each axis, so 4 new cells join the 4
  // already there.
  EXPECT_EQ(occupiedCount(), 8u);
  EXPECT_TRUE(m_pWorld->isTileIntact({3, 3}));
  // Forced from outside the world: the origin has no path, so nothing written is intact.
  ASSERT_TRUE(m_pWorld->placeTile({-5, 2}, 0, m_arrTiles[2], true));
  EXPECT_EQ(path({-4, 2}), "$GAME_DATA/Terrain/Tiles/size2.tile");
  EXPECT_FALSE(m_pWorld->isTileIntact({-4, 2}));
  EXPECT_TRUE(m_log.asserts().empty());
}

TEST_F(WorldFootprint, OverwrittenTilesLoseTheirWholenessAndEraseCellByCell) {
  ASSERT_TRUE(m_pWorld->placeTile({0, 0}, 2, m_arrTiles[2], false));
  // Forcing replaces one cell of the size 2 tile and leaves its other three as they were. They
  // still point at (0, 0), but the square there is no longer filled by one tile.
  ASSERT_TRUE(m_pWorld->placeTile({1, 1}, 0, m_arrTiles[1], true));
  EXPECT_TRUE(m_pWorld->isTileIntact({1, 1}));
  for (const IntPos cell : {IntPos{0, 0}, IntPos{1, 0}, IntPos{0, 1}})
    EXPECT_FALSE(m_pWorld->isTileIntact(cell)) << mw::toString(cell);
  // The broken tile loses just the cell asked for. Erasing it again, or a cell outside the world,
  // returns false and changes nothing.
  ASSERT_TRUE(m_pWorld->eraseTileAt({1, 0}));
  EXPECT_EQ(path({1, 0}), "");
  EXPECT_EQ(occupiedCount(), 3u);
  EXPECT_FALSE(m_pWorld->eraseTileAt({1, 0}));
  EXPECT_FALSE(m_pWorld->eraseTileAt({40, 0}));

  // An intact tile goes whole, from any of its cells, and the cells are reset.
  ASSERT_TRUE(m_pWorld->placeTile({-4, -4}, 1, m_arrTiles[3], false));
  ASSERT_TRUE(m_pWorld->eraseTileAt({-3, -2}));
  EXPECT_EQ(occupiedCount(), 3u);
  // Row 2, column 0 held the offset (2, 2) at rotation 1, so zeros here show a real reset and not
  // values that were zero before.
  EXPECT_EQ(offsets({-4, -2}), std::make_pair(0, 0));
  EXPECT_EQ(member({-4, -2}, "rotation"), 0);
}

TEST_F(WorldFootprint, MovingAllowsItsOwnCellsOnly) {
  ASSERT_TRUE(m_pWorld->placeTile({0, 0}, 3, m_arrTiles[2], false));
  ASSERT_TRUE(m_pWorld->placeTile({3, 0}, 0, m_arrTiles[1], false));
  // Moving a tile to where it already is counts as no move and is refused.
  EXPECT_FALSE(m_pWorld->canMoveTile({0, 0}, {0, 0}));
  EXPECT_FALSE(m_pWorld->moveTile({0, 0}, {2, 0})) << "onto the other tile";
  EXPECT_FALSE(m_pWorld->moveTile({0, 0}, {3, 3})) << "past the edge";
  EXPECT_EQ(occupiedCount(), 5u);
  // The new square shares the column x = 1 with the old one. Only the tile's own cells may be
  // overlapped like this, and the vacated column x = 0 must end up empty.
  ASSERT_TRUE(m_pWorld->moveTile({0, 0}, {1, 0}));
  EXPECT_EQ(occupiedCount(), 5u);
  EXPECT_EQ(path({0, 0}), "");
  for (const IntPos cell : {IntPos{1, 0}, IntPos{2, 0}, IntPos{1, 1}, IntPos{2, 1}}) {
    EXPECT_EQ(m_pWorld->getTileOrigin(cell), (IntPos{1, 0}));
    EXPECT_EQ(member(cell, "rotation"), 3);
  }
  // Taken by a cell other than its origin, the whole tile still moves.
  ASSERT_TRUE(m_pWorld->moveTile({2, 1}, {1, 2}));
  EXPECT_EQ(occupiedCount(), 5u);
  EXPECT_EQ(path({1, 0}), "");
  EXPECT_TRUE(m_pWorld->isTileIntact({2, 3}));
  EXPECT_EQ(path({3, 0}), "$GAME_DATA/Terrain/Tiles/size1.tile");
}

TEST_F(WorldFootprint, TurningRewritesOnlyRotationAndOffsets) {
  ASSERT_TRUE(m_pWorld->placeTile({-1, -1}, 0, m_arrTiles[3], false));
  m_pWorld->rotateTile({-1, -1}, 3, 2);
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t j = 0; j < 3; ++j) {
      const IntPos cell{-1 + j, -1 + i};
      EXPECT_EQ(path(cell), "$GAME_DATA/Terrain/Tiles/size3.tile");
      EXPECT_EQ(member(cell, "rotation"), 2);
      // Half a turn mirrors both axes, so the first cell shows (2, 2) and the middle one keeps (1,
      // 1).
      EXPECT_EQ(offsets(cell), std::make_pair(2 - j, 2 - i));
      EXPECT_EQ(m_pWorld->getTileOrigin(cell), (IntPos{-1, -1}));
    }
  m_pWorld->rotateTile({-1, -1}, 3, 4);
  // Rotations run from 0 to 3. The wrong value is caught once for each of the 3 x 3 cells, and the
  // offsets stay as they were.
  EXPECT_EQ(m_log.exactAssertCount("false && \"Wrong rotation passed to setTile\""), 9u);
  EXPECT_EQ(offsets({-1, -1}), std::make_pair(2, 2));
}

TEST_F(WorldFootprint, OnlyPlacingAndErasingMarkTheWorldChanged) {
  const auto& pResource = m_pWorld->m_pResource;
  m_pWorld->setTile({0, 0}, 1, m_tiles.find(m_arrTiles[1]), 0);
  m_pWorld->rotateTile({0, 0}, 1, 1);
  m_pWorld->clearArea({0, 0}, 1);
  // The three calls above change cells directly and leave no undo step pending; placeTile does.
  EXPECT_FALSE(pResource->isUndoPending());
  ASSERT_TRUE(m_pWorld->placeTile({0, 0}, 0, m_arrTiles[1], false));
  EXPECT_TRUE(pResource->isUndoPending());
}

TEST_F(WorldFootprint, AnUnknownTileIsNamedAndTakenAsEmpty) {
  // The key is computed from the path without adding the tile, so the lookup must fail, log the
  // key and fall back to size 1.
  const uint64_t uUnknown = mw::TileTable::keyOf("$GAME_DATA/Terrain/Tiles/gone.tile");
  EXPECT_EQ(m_tiles.find(uUnknown).m_iSize, 1);
  EXPECT_TRUE(m_log.contains("Could not find tile " + std::to_string(uUnknown))) << m_log.all();
  // A loaded cell naming a tile the table lacks has size 1 and is its own origin.
  m_pWorld->getCell({2, 2}).getObject()->set(
      H("path"), DynamicData::Value::fromString("$GAME_DATA/Terrain/Tiles/gone.tile"));
  m_pWorld->getCell({2, 2}).getObject()->set(H("offsetX"), DynamicData::Value::fromInt(1));
  // The stray offset is still subtracted, 2 - 1 = 1 on x, so the reported origin is the
  // neighbouring cell even though the tile counts as size 1.
  EXPECT_EQ(m_pWorld->getTileOrigin({2, 2}), (IntPos{1, 2}));
  EXPECT_TRUE(m_log.contains("Could not find tile $GAME_DATA/Terrain/Tiles/gone.tile")) << m_log.all();
  EXPECT_TRUE(m_pWorld->isTileIntact({2, 2}));
  // Erasing it clears that cell, not the cell its stray offset points at.
  m_pWorld->getCell({1, 2}).getObject()->set(
      H("path"), DynamicData::Value::fromString("$GAME_DATA/Terrain/Tiles/size1.tile"));
  EXPECT_TRUE(m_pWorld->eraseTileAt({2, 2}));
  EXPECT_EQ(path({2, 2}), "");
  EXPECT_EQ(path({1, 2}), "$GAME_DATA/Terrain/Tiles/size1.tile");
}

} // namespace

} // namespace world_footprint_test
