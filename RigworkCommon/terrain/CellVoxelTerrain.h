#pragma once
// The voxel terrain a generator made for one cell: the chunks it filled, each a 4913-byte chunk
// buffer at its chunk position, and the inclusive voxel bounds of the cell. Filled on the worker
// that generates the cell; its chunks move into the world's voxel terrain when the cell's result
// is applied. One thread at a time.
#include "terrain/VoxelTerrainWorld.h"

#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

namespace terrain {

struct CellVoxelTerrain {
  Vec3i vMin{0, 0, 0};
  Vec3i vMax{0, 0, 0};
  // Chunk position to its entry in vecChunks.
  std::unordered_map<Vec3i, size_t, Vec3iHash> mapChunks;
  std::vector<std::pair<Vec3i, VoxelTerrainWorld::ChunkBuffer>> vecChunks;

  // The grid of cell (x, y): voxels 64x..64x+63, 64y..64y+63 and 0..255.
  static CellVoxelTerrain forCell(int32_t iCellX, int32_t iCellY) {
    CellVoxelTerrain grid;
    grid.vMin = Vec3i(64 * iCellX, 64 * iCellY, 0);
    grid.vMax = Vec3i(64 * iCellX + 63, 64 * iCellY + 63, 255);
    return grid;
  }
  // The buffer of the chunk at a position, made empty the first time it is asked for.
  uint8_t* chunkAt(const Vec3i& position) {
    auto it = mapChunks.find(position);
    if (it != mapChunks.end()) return vecChunks[it->second].second.get();
    VoxelTerrainWorld::ChunkBuffer pBuffer(new uint8_t[kVoxelChunkBytes]);
    std::memset(pBuffer.get(), 0, kVoxelChunkBytes);
    uint8_t* p = pBuffer.get();
    mapChunks.emplace(position, vecChunks.size());
    vecChunks.emplace_back(position, std::move(pBuffer));
    return p;
  }
};

} // namespace terrain
