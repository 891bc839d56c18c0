// Sparse block grids of bodies.
#include "core/ShapeGridData.h"

#include "support/ShapeTestFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <new>
#include <set>

namespace shape_grid_data_test {

namespace {

// Exercises ShapeGridData, which stores blocks as 32-bit cells in chunks of 16 cells a side and
// creates chunks only where a write needs them. A write widens its box by one cell each way to
// find the chunks it concerns, fills the cells, and marks chunks dirty and moves the revision only
// if something changed. The tests follow that path through chunk lookup, face neighbour pointers,
// capacity growth and meshes built ahead. The last one takes real render indices from the shape
// manager and checks how they are packed into a cell.
const Uuid kBlock = Uuid::parse("aaaaaaaa-0000-4000-8000-000000000001");
constexpr uint32_t kIndex = 0; // the render index of a block the shape database does not know

// Also expects every chunk to be dirty, so call it before any clearDirty. The set would merge
// duplicate coordinates, which is why the caller checks the chunk count separately.
std::set<std::tuple<int, int, int>> chunkSet(const ShapeGridData& grid) {
  std::set<std::tuple<int, int, int>> s;
  for (uint32_t i = 0; i < grid.m_uChunkCount; ++i) {
    const Vec3i& c = grid.m_arrChunkCoords[i];
    s.insert({c.x, c.y, c.z});
    EXPECT_TRUE(grid.isDirty(i));
  }
  return s;
}

TEST(ShapeGridDataTest, SingleBlockCreatesItsChunkAndTheNeighboursItTouches) {
  ShapeGridData grid;
  grid.addBlock(kIndex, {0, 0, 0}, {1, 1, 1}, 0xAA112233u);
  // The widened box spans -1 to 1 on each axis, which is chunks -1 and 0, so 2 * 2 * 2 = 8.
  EXPECT_EQ(grid.m_uChunkCount, 8u);
  std::set<std::tuple<int, int, int>> expected;
  for (int x = -1; x <= 0; ++x)
    for (int y = -1; y <= 0; ++y)
      for (int z = -1; z <= 0; ++z)
        expected.insert({x, y, z});
  EXPECT_EQ(chunkSet(grid), expected);
  // The top byte 0xAA of the colour is dropped to make room for the render index.
  EXPECT_EQ(grid.getCell({0, 0, 0}), 0x112233u); // render index 0
  EXPECT_EQ(grid.getCell({1, 0, 0}), 0u);
  EXPECT_EQ(grid.m_uChunkCapacity, 8u);
}

TEST(ShapeGridDataTest, BlocksAcrossChunkFacesAndNegativeExtents) {
  ShapeGridData grid;
  // Covers x = 15 and 16; 16 is cell 0 of chunk 1.
  grid.addBlock(kIndex, {15, 3, 3}, {2, 1, 1}, 1);
  const int32_t c0 = grid.findChunk({0, 0, 0}), c1 = grid.findChunk({1, 0, 0});
  ASSERT_GE(c0, 0);
  ASSERT_GE(c1, 0);
  EXPECT_EQ(grid.m_arrChunkCells[size_t(c0)][ShapeGridData::cellIndex(15, 3, 3)], 1u);
  EXPECT_EQ(grid.m_arrChunkCells[size_t(c1)][ShapeGridData::cellIndex(0, 3, 3)], 1u);

  // A negative extent runs down from the position and leaves the position itself out: -2 covers x
  // = -2 and -1, which are cells 14 and 15 of chunk -1.
  grid.addBlock(kIndex, {0, 0, 0}, {-2, 1, 1}, 2);
  const int32_t cm = grid.findChunk({-1, 0, 0});
  ASSERT_GE(cm, 0);
  EXPECT_EQ(grid.m_arrChunkCells[size_t(cm)][ShapeGridData::cellIndex(14, 0, 0)], 2u);
  EXPECT_EQ(grid.m_arrChunkCells[size_t(cm)][ShapeGridData::cellIndex(15, 0, 0)], 2u);
  EXPECT_EQ(grid.getCell({0, 0, 0}), 0u);
  EXPECT_EQ(grid.getCell({-3, 0, 0}), 0u);
}

TEST(ShapeGridDataTest, NegativeCoordinatesUseFloorDivision) {
  ShapeGridData a;
  a.addBlock(kIndex, {-16, 0, 0}, {1, 1, 1}, 5);
  EXPECT_EQ(a.getCell({-16, 0, 0}), 5u);
  // Truncating division would put -17 in chunk -1; floor gives -2.
  EXPECT_GE(a.findChunk({-2, 0, 0}), 0); // the widened box reaches x = -17

  ShapeGridData b;
  b.addBlock(kIndex, {-15, 0, 0}, {1, 1, 1}, 5);
  EXPECT_LT(b.findChunk({-2, 0, 0}), 0); // floor((-15 - 1) / 16) is -1
  EXPECT_GE(b.findChunk({-1, 0, 0}), 0);
  EXPECT_EQ(b.getCell({-15, 0, 0}), 5u);
}

TEST(ShapeGridDataTest, RemoveBlockClearsCellsOfExistingChunksOnly) {
  ShapeGridData grid;
  // Removing where no chunk exists must not create one.
  grid.removeBlock({100, 100, 100}, {101, 101, 101});
  EXPECT_EQ(grid.m_uChunkCount, 0u);

  grid.addBlock(kIndex, {0, 0, 0}, {3, 1, 1}, 7);
  // New chunks start dirty, so the flags are cleared first; otherwise the last check would pass
  // without the removal marking anything.
  for (uint32_t i = 0; i < grid.m_uChunkCount; ++i)
    grid.clearDirty(i);
  // The end corner is exclusive, so only x = 1 is cleared. Chunks stay allocated even when they
  // hold no blocks.
  grid.removeBlock({1, 0, 0}, {2, 1, 1});
  EXPECT_EQ(grid.getCell({0, 0, 0}), 7u);
  EXPECT_EQ(grid.getCell({1, 0, 0}), 0u);
  EXPECT_EQ(grid.getCell({2, 0, 0}), 7u);
  EXPECT_EQ(grid.m_uChunkCount, 8u);
  EXPECT_TRUE(grid.isDirty(uint32_t(grid.findChunk({0, 0, 0}))));
}

TEST(ShapeGridDataTest, NeighbourPointersLinkFaceNeighboursBothWays) {
  ShapeGridData grid;
  grid.addBlock(kIndex, {15, 0, 0}, {1, 1, 1}, 9); // chunks 0 and 1 on x
  const int32_t c0 = grid.findChunk({0, 0, 0}), c1 = grid.findChunk({1, 0, 0});
  ASSERT_GE(c1, 0);
  // Slot 0 is the neighbour on -x and slot 1 the one on +x. The entries are plain pointers into
  // cell arrays that the chunks own.
  EXPECT_EQ(grid.m_arrChunkNeighbours[size_t(c1)][0], grid.m_arrChunkCells[size_t(c0)].get());
  EXPECT_EQ(grid.m_arrChunkNeighbours[size_t(c0)][1], grid.m_arrChunkCells[size_t(c1)].get());
  const auto& n1 = grid.m_arrChunkNeighbours[size_t(c1)];
  // x = -1 seen from chunk 1 is cell 15 of chunk 0, where the block lies.
  EXPECT_EQ(getCellWithNeighbours(grid.m_arrChunkCells[size_t(c1)].get(), n1, -1, 0, 0), 9u);
  // No -x neighbour of the chunk at x = 0: reads 0.
  EXPECT_EQ(grid.findChunk({-1, 0, 0}), -1);
  EXPECT_EQ(grid.m_arrChunkNeighbours[size_t(c0)][0], nullptr);
  EXPECT_EQ(getCellWithNeighbours(grid.m_arrChunkCells[size_t(c0)].get(),
                                  grid.m_arrChunkNeighbours[size_t(c0)], -1, 0, 0),
            0u);
  // Outside on two axes lies in no face neighbour (and must not read past a chunk).
  EXPECT_EQ(getCellWithNeighbours(grid.m_arrChunkCells[size_t(c0)].get(),
                                  grid.m_arrChunkNeighbours[size_t(c0)], 31, 31, 0),
            0u);
}

TEST(ShapeGridDataTest, ChunkSerialsAreSharedByAllGrids) {
  ShapeGridData a, b;
  // The grid takes ownership of the array, which make_unique has filled with zeros.
  a.addChunk({0, 0, 0}, std::make_unique<uint32_t[]>(ShapeGridData::kChunkCells));
  b.addChunk({5, 5, 5}, std::make_unique<uint32_t[]>(ShapeGridData::kChunkCells));
  // The exact step of 1 holds only if no other grid adds a chunk between the two calls.
  EXPECT_EQ(b.m_arrChunkSerials[0], a.m_arrChunkSerials[0] + 1);
}

TEST(ShapeGridDataTest, CapacityGrowsByPowersOfTwoWithTheDirtyBits) {
  ShapeGridData grid;
  const uint32_t expected[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
  for (uint32_t i = 0; i < 9; ++i) {
    // Coordinates are kept distinct here and in the loop below, so each call adds a new chunk.
    grid.addChunk({int32_t(i) * 3, 0, 0}, std::make_unique<uint32_t[]>(ShapeGridData::kChunkCells));
    EXPECT_EQ(grid.m_uChunkCapacity, expected[i]);
  }
  for (uint32_t i = 0; i < 70; ++i)
    grid.addChunk({0, int32_t(i) + 1, 0}, std::make_unique<uint32_t[]>(ShapeGridData::kChunkCells));
  // 9 + 70 = 79 chunks round up to 128. The flag of the last one, index 78, must be there too, so
  // the dirty bits have to grow along with the chunks.
  EXPECT_EQ(grid.m_uChunkCapacity, 128u);
  EXPECT_GE(grid.m_dirtyChunks.size(), 3u);
  EXPECT_TRUE(grid.isDirty(78));
}

// A write that leaves every cell as it is and makes no chunk marks nothing dirty (the next tick
// writes an imported creation's blocks again over meshes built ahead); any change does, in the
// chunks it touches and those beside it.
TEST(ShapeGridDataTest, AWriteThatChangesNothingMarksNothingDirty) {
  // bDirty is the expected answer for both the dirty flags and the revision, which must agree.
  struct Case {
    const char* szName;
    std::function<void(ShapeGridData&)> fnWrite;
    bool bDirty;
  };
  const Case arrCases[] = {
      {"the same block again",
       [](ShapeGridData& g) {
         g.addBlock(kIndex, {0, 0, 0}, {2, 1, 1}, 0x123456u);
       },
       false},
      {"a part of it again",
       [](ShapeGridData& g) {
         g.addBlock(kIndex, {1, 0, 0}, {1, 1, 1}, 0x123456u);
       },
       false},
      {"an empty cell emptied",
       [](ShapeGridData& g) {
         g.removeBlock({5, 5, 5}, {6, 6, 6});
       },
       false},
      {"another colour",
       [](ShapeGridData& g) {
         g.addBlock(kIndex, {1, 0, 0}, {1, 1, 1}, 0x123457u);
       },
       true},
      {"another render index",
       [](ShapeGridData& g) {
         // Same colour, but the cell goes from 0x00123456 to 0x01123456, so it counts as a change.
         g.addBlock(1, {0, 0, 0}, {1, 1, 1}, 0x123456u);
       },
       true},
      {"the block and one more cell",
       [](ShapeGridData& g) {
         g.addBlock(kIndex, {0, 0, 0}, {3, 1, 1}, 0x123456u);
       },
       true},
      {"an empty cell, in chunks that exist",
       [](ShapeGridData& g) {
         g.addBlock(kIndex, {5, 5, 5}, {1, 1, 1}, 0x123456u);
       },
       true},
      {"a block far away, in new chunks",
       [](ShapeGridData& g) {
         // x = 100 lies in chunk 6, far from the chunks of the first block.
         g.addBlock(kIndex, {100, 0, 0}, {1, 1, 1}, 0x123456u);
       },
       true},
      {"the block removed",
       [](ShapeGridData& g) {
         g.removeBlock({0, 0, 0}, {1, 1, 1});
       },
       true},
  };
  for (const Case& c : arrCases) {
    ShapeGridData grid;
    grid.addBlock(kIndex, {0, 0, 0}, {2, 1, 1}, 0x123456u);
    // Without this the flags left by the first write would make every case look dirty.
    for (uint32_t k = 0; k < grid.m_uChunkCount; ++k)
      grid.clearDirty(k);
    const uint32_t uRevision = grid.m_uRevision;
    c.fnWrite(grid);
    bool bAnyDirty = false;
    // The count is read again because the write may have added chunks.
    for (uint32_t k = 0; k < grid.m_uChunkCount; ++k)
      bAnyDirty = bAnyDirty || grid.isDirty(k);
    EXPECT_EQ(bAnyDirty, c.bDirty) << c.szName;
    EXPECT_EQ(grid.m_uRevision != uRevision, c.bDirty) << c.szName;
  }
}

// Meshes built ahead: the grid is marked prebuilt with its chunks clean. A change made before the
// render system took them waits for the build and gives them up (every chunk is meshed again), and
// so does a build that failed.
TEST(ShapeGridDataTest, MeshesBuiltAheadAreGivenUpByAChangeOrAFailedBuild) {
  // bPrebuilt is the expected state after the wait: either the meshes are kept and all chunks are
  // clean, or they are given up and all chunks are dirty.
  struct Case {
    const char* szName;
    bool bThrows;
    bool bChangeAfter;
    bool bPrebuilt;
  };
  const Case arrCases[] = {
      {"built", false, false, true},
      {"built, then a block changed", false, true, false},
      {"a chunk failed", true, false, false},
  };
  for (const Case& c : arrCases) {
    ShapeGridData grid;
    // Twenty cells widen to x = -1 to 20, which is three chunks on x and two on y and z. That
    // makes 12, so chunk 3, the one that throws, exists.
    grid.addBlock(kIndex, {0, 0, 0}, {20, 1, 1}, 0x123456u);
    std::atomic<uint32_t> uBuilt{0};
    // The callback holds references to grid, uBuilt and c, so the build must be over before they
    // leave scope. It writes only to its own chunk's entry, and the shared counter is atomic.
    grid.startPrebuild([&](uint32_t k) {
      if (c.bThrows && k == 3) throw std::bad_alloc();
      grid.m_arrChunkCellBlocks[k][0].m_uCount = 6;
      ++uBuilt;
    });
    // This holds for the failing case too: a failed build makes the chunks dirty again no earlier
    // than the wait.
    for (uint32_t k = 0; k < grid.m_uChunkCount; ++k)
      EXPECT_FALSE(grid.isDirty(k)) << c.szName << ": the build owns chunk " << k;
    if (c.bChangeAfter) grid.addBlock(kIndex, {0, 0, 0}, {1, 1, 1}, 0x654321u);
    grid.waitForPrebuild();
    EXPECT_FALSE(grid.isPrebuilding());
    if (!c.bThrows) {
      // A change does not cut the build short, so the full count is reached in that case as well.
      // After a throw the number is left unchecked.
      EXPECT_EQ(uBuilt.load(), grid.m_uChunkCount) << c.szName;
    }
    EXPECT_EQ(grid.m_uPrebuilt, c.bPrebuilt ? 1u : 0u) << c.szName;
    for (uint32_t k = 0; k < grid.m_uChunkCount; ++k)
      EXPECT_EQ(grid.isDirty(k), !c.bPrebuilt) << c.szName << ", chunk " << k;
  }
}

// A separate fixture, because this test needs a shape manager and the recorded asserts, which the
// plain grid tests do without.
class ShapeGridRenderIndexTest : public ShapeTestFixture {};

// The render index lies in the cell's top byte, above the 24 colour bits.
TEST_F(ShapeGridRenderIndexTest, CellHoldsTheBlocksRenderIndexAboveItsColour) {
  const Uuid kFirst = Uuid::parse("aaaaaaaa-0000-4000-8000-000000000002");
  const Uuid kSecond = Uuid::parse("aaaaaaaa-0000-4000-8000-000000000003");
  const Uuid kLast = Uuid::parse("aaaaaaaa-0000-4000-8000-000000000004");
  const Uuid kTooMany = Uuid::parse("aaaaaaaa-0000-4000-8000-000000000005");
  ShapeManager& m = loadSet(R"({"blockList": [{"uuid": "aaaaaaaa-0000-4000-8000-000000000002"},
                                              {"uuid": "aaaaaaaa-0000-4000-8000-000000000003"}]})");
  m.registerNewShapeRenderables(false);
  // After the zero record (0) and the default block (1).
  ASSERT_EQ(m.getBlockRenderIndex(kFirst), 2u);
  ASSERT_EQ(m.getBlockRenderIndex(kSecond), 3u);
  // Written straight into the map to reach the limit without registering hundreds of blocks: 255
  // is the last index that fits in the top byte, and 0x1A5 (421) lies beyond it.
  m.m_blockRenderIndexMap[kLast] = 255;
  m.m_blockRenderIndexMap[kTooMany] = 0x1A5;
  struct Case {
    Uuid block;
    uint32_t uColor, uExpected;
  };
  const std::vector<Case> cases = {
      {kBlock, 0xFF123456u, 0x00123456u}, // unknown: index 0
      {kFirst, 0xAA112233u, 0x02112233u},
      {kSecond, 0x00FFFFFFu, 0x03FFFFFFu},
      {kLast, 0x00000001u, 0xFF000001u},
  };
  ShapeGridData grid;
  for (size_t i = 0; i < cases.size(); ++i) {
    // Every second x is used, so no block overwrites the one before.
    grid.addBlock(m.getBlockRenderIndex(cases[i].block), {int32_t(i) * 2, 0, 0}, {1, 1, 1}, cases[i].uColor);
    EXPECT_EQ(grid.getCell({int32_t(i) * 2, 0, 0}), cases[i].uExpected) << i;
  }
  // Checked before the oversized index is used, to show that 255 passes without an assert.
  EXPECT_TRUE(m_asserts->texts().empty());
  // The failed assert is recorded and the write goes on: 0x1A5 is cut to 0xA5, above colour 7.
  grid.addBlock(m.getBlockRenderIndex(kTooMany), {20, 0, 0}, {1, 1, 1}, 0x000007u);
  EXPECT_EQ(m_asserts->texts(),
            std::vector<std::string>{"iBasicMaterialIndex < 256 && \"Max basic materials 256\""});
  EXPECT_EQ(grid.getCell({20, 0, 0}), 0xA5000007u) << "only the low 8 bits of the index are kept";
}

} // namespace

} // namespace shape_grid_data_test
