// Generated voxel terrain reaches the world's voxel terrain with its cell, and leaves with it.
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "support/LogCapture.h"
#include "terrain/CellVoxelTerrain.h"
#include "terrain/Visited.h"
#include "world/SimplePhysicsTerrain.h"
#include "world/VoxelTerrainManager.h"
#include "world/VoxelTerrainNetChunk.h"
#include "world/World.h"

#include "../terrain/FakeTerrainGenerator.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

constexpr uint16_t kWorld = 5;

// Ground up to z 3 in the chunk (5, 1, 0) of every cell it is asked for that holds it.
class VoxelGenerator : public FakeTerrainGenerator {
public:
  void getVoxelTerrainForCell(int32_t iCellX, int32_t iCellY, terrain::CellVoxelTerrain& grid) override {
    const terrain::Vec3i chunk(5, 1, 0);
    if (!(terrain::VoxelTerrainWorld::cellOfChunk(chunk) == terrain::IntPos{iCellX, iCellY})) return;
    uint8_t* p = grid.chunkAt(chunk);
    for (int x = 0; x < 17; ++x)
      for (int y = 0; y < 17; ++y)
        for (int z = 0; z < 17; ++z)
          p[terrain::voxelIndex(x, y, z)] = z <= 3 ? 63 : 0;
  }
};

TEST(VoxelHandOver, AGeneratedCellsChunksJoinTheVoxelTerrainAndLeaveWithTheCell) {
  LogCapture log{LogCapture::Asserts::Apart};
  NetObjManager host; // the host: one-time parts are generated, chunks are published
  UniqueIdProvider ids;
  VoxelTerrainManager manager;
  TerrainInfo info;
  info.bSurface = info.bAssets = info.bClutter = info.bNodes = info.bCreations = info.bHarvestables =
      info.bKinematics = false;
  info.iCellMinX = info.iCellMinY = -2;
  info.iCellMaxX = info.iCellMaxY = 2;
  World world(kWorld, info);
  VoxelTerrainDescription voxels;
  voxels.min = Vec3(-128, -128, 0);
  voxels.max = Vec3(192, 192, 256);
  manager.addWorld(kWorld, nullptr, voxels);
  terrain::VoxelTerrainWorld& voxelWorld = *manager.findWorld(kWorld)->pWorld;

  terrain::SimplePhysicsTerrain physicsTerrain(info, kWorld, {std::make_shared<VoxelGenerator>()}, nullptr,
                                               std::make_shared<terrain::Visited>(kWorld, false));
  physicsTerrain.m_applyFeatures = [&](const Cell& cell, uint32_t uA, uint32_t uD, uint32_t uS, uint32_t uR,
                                       uint32_t uRS) {
    return world.applyCellFeatures(cell.getX(), cell.getY(), uA, uD, uS, uR, uRS);
  };

  struct Step {
    terrain::CellCoord cell;
    uint32_t uWanted;
    size_t uChunks; // chunks of the voxel world after the step
  };
  // Cell (0, 0) has no chunks of its own; cell (1, 0) brings (5, 1, 0) and its three lower
  // neighbours in the same cell, made once the cell is loaded; dropping it drops all four.
  const Step steps[] = {
      {{0, 0}, CellFeature::VoxelTerrain, 0}, {{1, 0}, CellFeature::VoxelTerrain, 4}, {{1, 0}, 0, 0}};
  for (const Step& step : steps) {
    ASSERT_TRUE(physicsTerrain.requestCellFeatures(step.cell, step.uWanted, 0));
    physicsTerrain.waitAll();
    physicsTerrain.processFinished();
    physicsTerrain.update(1);
    manager.update();
    EXPECT_EQ(voxelWorld.getChunkCount(), step.uChunks) << step.cell.x << " wants " << step.uWanted;
    if (step.uChunks == 0) continue;
    const uint32_t uIndex = voxelWorld.findChunk(terrain::Vec3i(5, 1, 0));
    ASSERT_NE(uIndex, terrain::InvalidChunkIndex);
    EXPECT_EQ(voxelWorld.getVoxel(terrain::Vec3i(80, 16, 3)), 63);
    EXPECT_EQ(voxelWorld.getVoxel(terrain::Vec3i(80, 16, 4)), 0);
    for (const terrain::Vec3i& lower :
         {terrain::Vec3i(4, 1, 0), terrain::Vec3i(5, 0, 0), terrain::Vec3i(4, 0, 0)})
      EXPECT_NE(voxelWorld.findChunk(lower), terrain::InvalidChunkIndex);
    // The generated chunk is published: its networked object carries it to clients and the save.
    size_t uGenerated = 0;
    for (const auto& pChunk : manager.findWorld(kWorld)->cellChunks[terrain::IntPos{1, 0}])
      uGenerated += pChunk->m_coordinates == terrain::Vec3i(5, 1, 0);
    EXPECT_EQ(uGenerated, 1u);
  }
  EXPECT_EQ(manager.getChunkCount(), 0u) << "the dropped cell's networked chunks are gone";
  physicsTerrain.shutdown();
}

} // namespace
