#include "world/VoxelTerrainManager.h"

#include "core/Assert.h"

VoxelTerrainManager* g_rigworkVoxelTerrainManager = nullptr;

VoxelTerrainManager::VoxelTerrainManager() {
  RW_ASSERT(g_rigworkVoxelTerrainManager == nullptr);
  g_rigworkVoxelTerrainManager = this;
}

VoxelTerrainManager::~VoxelTerrainManager() {
  RW_ASSERT(g_rigworkVoxelTerrainManager);
  if (g_rigworkVoxelTerrainManager == this) g_rigworkVoxelTerrainManager = nullptr;
}
