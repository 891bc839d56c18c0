#pragma once
// The collision of one voxel chunk: the chunk's regular-cell surface as a static triangle mesh in
// world coordinates, in the three worlds of the world's physics. Built on any thread from the
// chunk's voxels; added to and removed from the physics world on the logic thread.
#include <cstdint>
#include <memory>
#include <vector>

#include "body/PhysicsProxy.h"
#include "core/math/MathTypes.h"

class btBvhTriangleMeshShape;
class btTriangleIndexVertexArray;

namespace terrain {
struct TransvoxelTables;
}

class VoxelTerrainPhysicsProxy : public PhysicsProxy {
public:
  static constexpr float kMargin = 0.04f;

  explicit VoxelTerrainPhysicsProxy(uint16_t uWorldId);
  ~VoxelTerrainPhysicsProxy() override;

  PhysicsProxyType getType() const override { return PhysicsProxyType::VoxelTerrain; }
  int32_t getCollisionGroup() const override { return CollisionFilter::VoxelTerrain; }
  int32_t getCollisionMask() const override { return 0x602D; }

  // The proxy of a chunk at the chunk position (chunk units), null when the chunk has no surface,
  // cannot be meshed or the proxy cannot be allocated (logged).
  static std::unique_ptr<VoxelTerrainPhysicsProxy> buildPhysicsProxy(const terrain::TransvoxelTables& tables,
                                                                     const uint8_t* pVoxels, int32_t iChunkX,
                                                                     int32_t iChunkY, int32_t iChunkZ,
                                                                     uint16_t uWorldId);
  // Makes the mesh and the three collision objects from world positions and triangle indices.
  void build(std::vector<Vec3f> vecPositions, std::vector<uint16_t> vecIndices);

  const std::vector<Vec3f>& getPositions() const { return m_vecPositions; }
  const std::vector<uint16_t>& getIndices() const { return m_vecIndices; }

private:
  std::vector<Vec3f> m_vecPositions;
  std::vector<uint16_t> m_vecIndices;
  std::unique_ptr<btTriangleIndexVertexArray> m_pMeshInterface;
  std::unique_ptr<btBvhTriangleMeshShape> m_pShape;
};
