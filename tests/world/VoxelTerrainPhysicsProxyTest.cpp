// The collision of a voxel chunk: its surface in world coordinates, found by rays in the world's
// physics; chunks without a surface get none.
#include "world/VoxelTerrainPhysicsProxy.h"

#include "core/io/DirectoryManager.h"
#include "core/task/ThreadContext.h"
#include "physics/PhysicsBase.h"
#include "terrain/VoxelMesher.h"
#include "terrain/VoxelTerrainWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace voxel_terrain_physics_proxy_test {

namespace {

TEST(VoxelTerrainPhysicsProxy, AChunksGroundIsHitWhereItsSurfaceLies) {
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  if (!szData) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  DirectoryManager directories;
  DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data");
  terrain::TransvoxelTables tables;
  ASSERT_TRUE(tables.load("$GAME_DATA/Terrain/Transvoxel/tables.json"));

  std::vector<uint8_t> vecEmpty(terrain::kVoxelChunkBytes, 0), vecSolid(terrain::kVoxelChunkBytes, 63);
  EXPECT_EQ(VoxelTerrainPhysicsProxy::buildPhysicsProxy(tables, vecEmpty.data(), 0, 0, 0, 1), nullptr);
  EXPECT_EQ(VoxelTerrainPhysicsProxy::buildPhysicsProxy(tables, vecSolid.data(), 0, 0, 0, 1), nullptr);

  // Solid up to a surface half way between z 5 and 6 of the chunk at (2, -1, 3).
  std::vector<uint8_t> vecGround(terrain::kVoxelChunkBytes);
  for (int x = 0; x < 17; ++x)
    for (int y = 0; y < 17; ++y)
      for (int z = 0; z < 17; ++z)
        vecGround[terrain::voxelIndex(x, y, z)] = z <= 5 ? 63 : 0;
  auto pProxy = VoxelTerrainPhysicsProxy::buildPhysicsProxy(tables, vecGround.data(), 2, -1, 3, 1);
  ASSERT_TRUE(pProxy);
  EXPECT_EQ(pProxy->getCollisionGroup(), 0x8000);
  EXPECT_EQ(pProxy->getCollisionMask(), 0x602D);
  tls_threadContext = ThreadContext::Synchronized;
  PhysicsBase physics;
  physics.createWorlds(1);
  ASSERT_TRUE(physics.addProxyToWorlds(pProxy.get()));
  physics.refreshTickRaycastAabbs();
  PhysicsHit hit;
  ASSERT_TRUE(physics.raycastHit(EPhysicsCastWorld::TickRaycastWorld, btVector3(40.0f, -8.0f, 80.0f),
                                 btVector3(0.0f, 0.0f, -40.0f), hit));
  // z = 48 + 5 + 32/63 (the crossing between density 63 and 0 at sample value 32).
  EXPECT_NEAR(hit.pointWorld.z(), 48.0f + 5.0f + 31.0f / 63.0f, 0.05f);
  EXPECT_EQ(hit.pProxy, pProxy.get());
  EXPECT_GT(hit.normalWorld.z(), 0.9f);
  physics.removeProxyFromWorlds(pProxy.get());
}

} // namespace

} // namespace voxel_terrain_physics_proxy_test
