// The voxel terrain world: chunk slots and neighbours, pending lower neighbours, digging, borders
// and unloading.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <unordered_set>
#include <vector>

#include "support/LogCapture.h"
#include "terrain/VoxelTerrainWorld.h"

namespace voxel_terrain_world_test {

using namespace terrain;

namespace {

VoxelTerrainWorldDesc worldDesc() {
  VoxelTerrainWorldDesc desc;
  desc.vMin = Vec3f(-256.0f, -256.0f, 0.0f);
  desc.vMax = Vec3f(256.0f, 256.0f, 256.0f);
  return desc;
}

// A chunk buffer full of solid voxels of material 2.
VoxelTerrainWorld::ChunkBuffer solid() {
  auto p = std::make_unique<uint8_t[]>(kVoxelChunkBytes);
  std::memset(p.get(), 0x80 | 63, kVoxelChunkBytes);
  return p;
}

struct VoxelWorld : ::testing::Test {
  LogCapture log{LogCapture::Asserts::Apart};
  VoxelTerrainWorld world{worldDesc()};
  // A solid block of chunks from (x0, y0, z0) to (x1, y1, z1), all cells loaded.
  void fill(Vec3i lo, Vec3i hi) {
    for (int x = lo.x; x <= hi.x; ++x)
      for (int y = lo.y; y <= hi.y; ++y)
        for (int z = lo.z; z <= hi.z; ++z)
          world.addChunk(true, false, Vec3i(x, y, z), solid());
  }
};

TEST_F(VoxelWorld, ChunksLinkTheirNeighboursBothWaysAndForgetThemOnRelease) {
  const uint32_t uA = world.addChunk(true, false, Vec3i(1, 1, 1), solid());
  const uint32_t uB = world.addChunk(true, false, Vec3i(2, 1, 1), solid());
  ASSERT_NE(uA, InvalidChunkIndex);
  EXPECT_EQ(world.addChunk(true, false, Vec3i(2, 1, 1), nullptr), uB); // the existing one
  EXPECT_EQ(world.getNeighbour(uA, 9), world.getChunkData(uB));        // (+1, 0, 0)
  EXPECT_EQ(world.getNeighbour(uB, 18), world.getChunkData(uA));       // (-1, 0, 0)
  EXPECT_EQ(world.getNeighbour(uA, 0), world.getChunkData(uA));
  world.unloadCell(VoxelTerrainWorld::cellOfChunk(Vec3i(2, 1, 1)));
  world.update();
  EXPECT_EQ(world.findChunk(Vec3i(2, 1, 1)), InvalidChunkIndex);
  EXPECT_EQ(world.getChunkCount(), 0u); // all these chunks share cell (0, 0)
}

TEST_F(VoxelWorld, LowerNeighboursInAnUnloadedCellWaitUntilItLoads) {
  // Chunk (4, 0, 1) is the first of cell (1, 0); its lower neighbours (3, ...) lie in cell (0, 0).
  world.loadCell({1, 0});
  ASSERT_NE(world.addChunk(false, false, Vec3i(4, 0, 1), solid()), InvalidChunkIndex);
  EXPECT_EQ(world.findChunk(Vec3i(3, 0, 1)), InvalidChunkIndex);
  EXPECT_NE(world.findChunk(Vec3i(4, 0, 0)), InvalidChunkIndex); // same, loaded cell
  world.loadCell({0, 0});
  EXPECT_NE(world.findChunk(Vec3i(3, 0, 1)), InvalidChunkIndex);
  EXPECT_EQ(world.findChunk(Vec3i(3, -1, 0)), InvalidChunkIndex); // cell (0, -1) is not loaded
  EXPECT_EQ(world.getChunkCount(), 4u);
  // Outside the bounds nothing is made.
  EXPECT_EQ(world.addChunk(true, false, Vec3i(0, 0, -1), nullptr), InvalidChunkIndex);
}

// The expected density of a voxel after one dig of a full voxel.
uint8_t dugOnce(const Vec3i& v, const Vec3f& centre, float fRadius, float fStrength) {
  const float fW = fRadius - glm::length(Vec3f(v) - centre) + 0.5f;
  if (!(fW > 0.0f)) return 63;
  return uint8_t(std::clamp(1.0f - fW * fStrength, 0.0f, 1.0f) * 63.0f);
}

TEST_F(VoxelWorld, ADigChangesExactlyTheVoxelsOfItsSphereOnceWhateverChunksItTouches) {
  struct Case {
    Vec3f centre;
    int iChunks; // chunks the sphere's box touches
  } cases[] = {{Vec3f(8.2f, 8.3f, 40.1f), 1}, {Vec3f(0.0f, 0.0f, 48.0f), 8}, {Vec3f(-0.4f, 7.7f, 31.6f), 4}};
  const float fRadius = 3.3f, fStrength = 0.4f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iChunks);
    VoxelTerrainWorld fresh(worldDesc());
    for (int x = -2; x <= 1; ++x)
      for (int y = -2; y <= 1; ++y)
        for (int z = 1; z <= 4; ++z)
          fresh.addChunk(true, false, Vec3i(x, y, z), solid());
    VoxelTerrainWorld& world = fresh;
    ASSERT_TRUE(world.queueSphereModification(c.centre, fRadius, fStrength));
    world.update();
    int iChanged = 0;
    for (int x = -8; x <= 8; ++x)
      for (int y = -8; y <= 8; ++y)
        for (int z = -8; z <= 8; ++z) {
          const Vec3i v = Vec3i(glm::floor(c.centre)) + Vec3i(x, y, z);
          const uint8_t uVoxel = world.getVoxel(v);
          const uint8_t uExpected = dugOnce(v, c.centre, fRadius, fStrength);
          ASSERT_EQ(voxelDensity(uVoxel), uExpected) << v.x << ", " << v.y << ", " << v.z;
          ASSERT_EQ(uVoxel & 0xC0, 0x80); // the material stays
          iChanged += uExpected != 63;
        }
    EXPECT_GT(iChanged, 100);
  }
}

TEST_F(VoxelWorld, BadDigsAreRefusedAndChangeNothing) {
  fill(Vec3i(0, 0, 1), Vec3i(0, 0, 1));
  const float fNaN = std::nanf("");
  struct Case {
    Vec3f centre;
    float fRadius, fStrength;
    const char* szMessage;
  } cases[] = {{Vec3f(8.0f, 8.0f, 24.0f), 0.0f, 1.0f, "Invalid radius value"},
               {Vec3f(8.0f, 8.0f, 24.0f), -2.0f, 1.0f, "Invalid radius value"},
               {Vec3f(8.0f, 8.0f, 24.0f), fNaN, 1.0f, "Invalid radius value"},
               {Vec3f(8.0f, 8.0f, 24.0f), 1e9f, 1.0f, "Invalid radius value"},
               {Vec3f(8.0f, 8.0f, 24.0f), 2.0f, 0.0f, "Invalid strenght value"},
               {Vec3f(8.0f, 8.0f, 24.0f), 2.0f, fNaN, "Invalid strenght value"},
               {Vec3f(fNaN, 8.0f, 24.0f), 2.0f, 1.0f, "Invalid centre value"}};
  for (const Case& c : cases) {
    EXPECT_FALSE(world.queueSphereModification(c.centre, c.fRadius, c.fStrength));
    const auto vecAsserts = log.asserts();
    EXPECT_NE(std::find(vecAsserts.begin(), vecAsserts.end(), c.szMessage), vecAsserts.end()) << c.szMessage;
  }
  world.update();
  EXPECT_EQ(world.getVoxel(Vec3i(8, 8, 24)), 0x80 | 63);
  EXPECT_TRUE(world.getChangedRegions().empty());
}

TEST_F(VoxelWorld, TheApronCopiesTheNextChunksFirstLayerAfterARefresh) {
  fill(Vec3i(0, 0, 1), Vec3i(0, 0, 1));
  auto pNext = std::make_unique<uint8_t[]>(kVoxelChunkBytes);
  std::memset(pNext.get(), 7, kVoxelChunkBytes);
  world.addChunk(true, false, Vec3i(1, 0, 1), std::move(pNext));
  world.update();
  const uint32_t uIndex = world.findChunk(Vec3i(0, 0, 1));
  EXPECT_EQ(world.getChunkData(uIndex)[voxelIndex(16, 3, 4)], 7);
  EXPECT_EQ(world.getChunkData(uIndex)[voxelIndex(15, 3, 4)], 0x80 | 63);
  EXPECT_NE(world.getFlags(uIndex) & VoxelTerrainChunkFlags::PhysicsDirty, 0);
}

// An editor block whose voxels differ along every axis, so a transposed or shifted copy shows.
CellVoxelChunk numberedBlock(int32_t iX, int32_t iY, int32_t iZ, uint8_t uSeed) {
  CellVoxelChunk block;
  block.x = iX;
  block.y = iY;
  block.z = iZ;
  for (int x = 0; x < 16; ++x)
    for (int y = 0; y < 16; ++y)
      for (int z = 0; z < 16; ++z)
        block.voxels[size_t(x * 256 + y * 16 + z)] = uint8_t(uSeed + x * 37 + y * 11 + z * 3);
  return block;
}

void expectOwnVoxels(const VoxelTerrainWorld& world, uint32_t uIndex, const CellVoxelChunk& block) {
  ASSERT_NE(uIndex, InvalidChunkIndex);
  int iWrong = 0;
  for (int x = 0; x < 16; ++x)
    for (int y = 0; y < 16; ++y)
      for (int z = 0; z < 16; ++z)
        iWrong +=
            world.getChunkData(uIndex)[voxelIndex(x, y, z)] != block.voxels[size_t(x * 256 + y * 16 + z)];
  EXPECT_EQ(iWrong, 0);
}

TEST_F(VoxelWorld, VoxelBlocksFillTheChunksAtTheirOffsetPositionsAndTheRefreshFillsTheApron) {
  const Vec3i offset(2, 1, 0);
  const std::vector<CellVoxelChunk> vecBlocks = {
      numberedBlock(0, 0, 1, 1), numberedBlock(1, 0, 1, 101),
      numberedBlock(100, 0, 1, 5),                // outside the bounds at any offset
      numberedBlock(INT32_MAX, INT32_MIN, 1, 9)}; // far outside: must not wrap inside
  world.applyVoxelBlocks(vecBlocks, offset);
  // Only the two blocks inside the bounds; their lower neighbours lie in a cell not loaded yet.
  EXPECT_EQ(world.getChunkCount(), 2u);
  const uint32_t uA = world.findChunk(Vec3i(2, 1, 1)), uB = world.findChunk(Vec3i(3, 1, 1));
  expectOwnVoxels(world, uA, vecBlocks[0]);
  expectOwnVoxels(world, uB, vecBlocks[1]);
  EXPECT_EQ(world.getChunkData(uA)[voxelIndex(16, 4, 5)], 0); // the apron waits for the refresh
  EXPECT_EQ(world.findChunk(Vec3i(0, 0, 1)), InvalidChunkIndex);

  world.update();
  EXPECT_EQ(world.getChunkData(uA)[voxelIndex(16, 4, 5)], vecBlocks[1].voxels[size_t(0 * 256 + 4 * 16 + 5)]);
  EXPECT_NE(world.getFlags(uA) & VoxelTerrainChunkFlags::PhysicsDirty, 0);
  EXPECT_EQ(world.getFlags(uA) & VoxelTerrainChunkFlags::NetDirty, 0); // not published
  world.loadAllCells();
  EXPECT_NE(world.findChunk(Vec3i(2, 1, 0)), InvalidChunkIndex); // a pending lower neighbour
}

TEST_F(VoxelWorld, AVoxelBlockOverwritesAnExistingChunkInPlace) {
  fill(Vec3i(0, 0, 1), Vec3i(0, 0, 1));
  const uint32_t uIndex = world.findChunk(Vec3i(0, 0, 1));
  const size_t uCount = world.getChunkCount();
  const CellVoxelChunk block = numberedBlock(-1, 0, 0, 3);
  world.applyVoxelBlocks({block}, Vec3i(1, 0, 1));
  EXPECT_EQ(world.findChunk(Vec3i(0, 0, 1)), uIndex);
  EXPECT_EQ(world.getChunkCount(), uCount);
  expectOwnVoxels(world, uIndex, block);
  EXPECT_EQ(world.getChunkData(uIndex)[voxelIndex(16, 16, 16)], 0x80 | 63); // the apron stays
  EXPECT_FALSE(log.contains("pChunk == nullptr"));
}

TEST(VoxelSlots, ExhaustionIsLoggedOnceAndRefusedEveryTime) {
  LogCapture log(LogCapture::Asserts::Apart);
  VoxelTerrainWorld world(worldDesc(), 3);
  // Lower neighbours in unloaded cells only wait, so each call takes one slot.
  for (int i = 0; i < 3; ++i)
    EXPECT_NE(world.addChunk(false, false, Vec3i(i * 2, 0, 2), nullptr), InvalidChunkIndex);
  EXPECT_EQ(world.addChunk(false, false, Vec3i(9, 9, 9), nullptr), InvalidChunkIndex);
  EXPECT_EQ(world.addChunk(false, false, Vec3i(9, 9, 12), nullptr), InvalidChunkIndex);
  EXPECT_EQ(log.count("Max voxel terrain chunks reached"), 1u);
}

TEST(VoxelSlots, NetDirtyChunksGoToTheSinkOnce) {
  VoxelTerrainWorld world(worldDesc());
  std::vector<uint32_t> vecSent;
  world.m_netDirtySink = [&](uint32_t uIndex) { vecSent.push_back(uIndex); };
  const uint32_t uIndex = world.addChunk(true, true, Vec3i(0, 0, 1), solid());
  world.update();
  world.update();
  EXPECT_EQ(vecSent, (std::vector<uint32_t>{uIndex}));
}

} // namespace

namespace {

// Collision follows the players: a chunk near one and out of date is built, a chunk a load box
// left behind loses its collision until a player comes back, static terrain and worlds without
// collision build nothing.
TEST(VoxelRegion, BoxesTakeTheChunksTheyTouchIncludingTheirEnds) {
  LogCapture log(LogCapture::Asserts::Apart);
  const struct {
    const char* szName;
    Vec3f outerMin, outerMax, innerMin, innerMax;
    std::vector<int> vecNear, vecWanted; // chunk x of the chunks in the near set, flagged near
  } kCases[] = {
      {"inside one chunk", {17, 1, 17}, {31, 15, 31}, {17, 1, 17}, {31, 15, 31}, {1}, {1}},
      {"ends on chunk corners", {16, 0, 16}, {32, 16, 32}, {32, 0, 16}, {32, 16, 32}, {0, 1, 2}, {1, 2}},
      {"a point on a shared face", {48, 4, 20}, {48, 4, 20}, {48, 4, 20}, {48, 4, 20}, {2, 3}, {2, 3}},
      {"beyond the last chunk", {65, 1, 17}, {70, 15, 31}, {65, 1, 17}, {70, 15, 31}, {}, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.szName);
    VoxelTerrainWorld world(worldDesc());
    for (int x = 0; x < 4; ++x)
      world.addChunk(true, false, Vec3i(x, 0, 1), solid());
    std::unordered_set<uint32_t> setNear;
    world.collectChunksInBox(c.outerMin, c.outerMax, c.innerMin, c.innerMax, setNear);
    std::vector<int> vecNear, vecWanted;
    for (int x = 0; x < 4; ++x) {
      const uint32_t uIndex = world.findChunk(Vec3i(x, 0, 1));
      if (setNear.count(uIndex)) vecNear.push_back(x);
      if (world.getFlags(uIndex) & VoxelTerrainChunkFlags::NearPlayer) vecWanted.push_back(x);
    }
    EXPECT_EQ(vecNear, c.vecNear);
    EXPECT_EQ(vecWanted, c.vecWanted);
  }
}

TEST(VoxelCollision, ChunksGainAndLoseCollisionWithThePlayersNearThem) {
  struct Row {
    const char* szName;
    uint32_t uFlags;
    bool bBuilt; // the chunk near the player gets collision
  };
  const Row rows[] = {{"Dynamic", 0x0, true}, {"Static", 0x2, false}, {"NoCollision", 0x1, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    VoxelTerrainWorldDesc desc = worldDesc();
    desc.uFlags = row.uFlags;
    VoxelTerrainWorld world(desc);
    std::vector<uint32_t> vecBuilt, vecRemoved;
    world.m_collisionBuildSink = [&](const std::vector<uint32_t>& v) {
      vecBuilt.insert(vecBuilt.end(), v.begin(), v.end());
    };
    world.m_collisionRemoveSink = [&](uint32_t u) { vecRemoved.push_back(u); };
    const uint32_t uNear = world.addChunk(true, false, Vec3i(0, 0, 0), solid());
    const uint32_t uFar = world.addChunk(true, false, Vec3i(10, 0, 0), solid());
    world.update(); // the new chunks' neighbourhood is refreshed: both out of date
    if (row.uFlags != 0x2) {
      ASSERT_TRUE(world.getFlags(uNear) & VoxelTerrainChunkFlags::PhysicsDirty);
    }
    EXPECT_TRUE(vecBuilt.empty()) << "nobody near yet";

    // Boxes that overlap exactly one chunk each (boxes are inclusive, so they stay clear of the
    // faces the chunks share with the lower neighbours made beside them).
    const Vec3f boxMin(1, 1, 1), boxMax(15, 15, 15);
    world.collectChunksInBox(boxMin, boxMax, boxMin, boxMax, world.getNearSet());
    world.update();
    EXPECT_EQ(vecBuilt, row.bBuilt ? std::vector<uint32_t>{uNear} : std::vector<uint32_t>{});
    if (row.uFlags == 0) {
      EXPECT_FALSE(world.getFlags(uNear) &
                   (VoxelTerrainChunkFlags::NearPlayer | VoxelTerrainChunkFlags::PhysicsDirty));
      EXPECT_TRUE(world.getNearSet().empty());
    }
    // Still near and up to date: nothing is built again.
    vecBuilt.clear();
    world.collectChunksInBox(boxMin, boxMax, boxMin, boxMax, world.getNearSet());
    world.update();
    EXPECT_TRUE(vecBuilt.empty());

    // The player walks over to the far chunk: the near one is left behind.
    const Vec3f farMin(161, 1, 1), farMax(175, 15, 15);
    world.collectChunksInBox(glm::min(boxMin, farMin), glm::max(boxMax, farMax), farMin, farMax,
                             world.getNearSet());
    world.update();
    if (row.bBuilt) {
      EXPECT_NE(std::find(vecRemoved.begin(), vecRemoved.end(), uNear), vecRemoved.end());
      EXPECT_EQ(std::find(vecRemoved.begin(), vecRemoved.end(), uFar), vecRemoved.end());
      EXPECT_TRUE(world.getFlags(uNear) & VoxelTerrainChunkFlags::PhysicsDirty) << "built again on return";
      EXPECT_EQ(vecBuilt, std::vector<uint32_t>{uFar});
    } else {
      EXPECT_TRUE(vecBuilt.empty());
    }
    // A released chunk takes its collision with it.
    vecRemoved.clear();
    world.unloadCell(VoxelTerrainWorld::cellOfChunk(Vec3i(10, 0, 0)));
    world.update();
    EXPECT_NE(std::find(vecRemoved.begin(), vecRemoved.end(), uFar), vecRemoved.end());
  }
}

} // namespace

} // namespace voxel_terrain_world_test
