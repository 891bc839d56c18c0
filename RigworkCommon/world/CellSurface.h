#pragma once
// The static collision ground of one 64 m cell: 33 x 33 heights every 2 m as a BVH triangle mesh
// in the world's physics, and the per-metre grid of ground effect materials. Built on a worker
// from a generator the worker holds; the physics worlds are touched only on the logic thread.
#include <array>
#include <cstdint>
#include <memory>

#include "body/TerrainProxies.h"

class btBvhTriangleMeshShape;
class btTriangleIndexVertexArray;
struct btTriangleInfoMap;

namespace terrain {
class ITerrainGenerator;
}

class CellSurface {
public:
  static constexpr int kSide = 33;
  static constexpr int kQuads = 32;
  static constexpr int kTriangles = kQuads * kQuads * 2;
  static constexpr float kMargin = 0.04f;

  CellSurface();
  ~CellSurface();
  CellSurface(const CellSurface&) = delete;
  CellSurface& operator=(const CellSurface&) = delete;

  // Samples the generator and makes the mesh, the static body and the two ray-cast objects. A proxy
  // that cannot be allocated leaves the surface without one (getPhysicsProxy is empty).
  void build(int32_t iCellX, int32_t iCellY, terrain::ITerrainGenerator& generator, uint16_t uWorldId);

  std::shared_ptr<TerrainSurfacePhysicsProxy> getPhysicsProxy() const { return m_pProxy; }
  // Height of vertex (col, row), metres above the world's zero.
  float getVertexHeight(int iCol, int iRow) const { return m_arrVertices[size_t(iRow * kSide + iCol)][2]; }
  // Effect material id of the 1 m square at local (x, y).
  uint8_t getEffectMaterial(int iX, int iY) const { return m_arrEffectMaterials[size_t(iX * 64 + iY)]; }
  const std::array<uint8_t, 64 * 64>& getEffectMaterials() const { return m_arrEffectMaterials; }
  // The three vertex indices of triangle t (two per quad, quad index row * 32 + col).
  std::array<uint16_t, 3> getTriangle(int iTriangle) const;
  float getLowestHeight() const { return m_fLowestHeight; }

private:
  std::array<uint8_t, 64 * 64> m_arrEffectMaterials{};
  alignas(16) std::array<std::array<float, 4>, kSide * kSide> m_arrVertices{};
  std::array<uint16_t, kTriangles * 3> m_arrIndices{};
  float m_fLowestHeight = 0.0f;
  std::shared_ptr<TerrainSurfacePhysicsProxy> m_pProxy;
  std::unique_ptr<btTriangleIndexVertexArray> m_pMeshInterface;
  std::unique_ptr<btBvhTriangleMeshShape> m_pMeshShape;
  std::unique_ptr<btTriangleInfoMap> m_pTriangleInfoMap;
};
