#pragma once
// The voxel terrain of the worlds that have one. So far the least of it: no world has voxel
// terrain, so findWorld never finds one and the tick has nothing to do. Main thread only.
#include <cstdint>

class VoxelTerrainManager {
public:
  VoxelTerrainManager();
  ~VoxelTerrainManager();
  VoxelTerrainManager(const VoxelTerrainManager&) = delete;
  VoxelTerrainManager& operator=(const VoxelTerrainManager&) = delete;

  // The voxel terrain of a world; null when it has none.
  void* findWorld(uint16_t /*uWorldId*/) const { return nullptr; }
  void tick() { ++m_uTicks; }
  uint32_t getTickCount() const { return m_uTicks; }

private:
  uint32_t m_uTicks = 0;
};

extern VoxelTerrainManager* g_rigworkVoxelTerrainManager;
