#pragma once
// One mesh file made ready for drawing: every sub-mesh's vertices in one vertex buffer and its
// index lists in one index buffer, with ranges, bounds and material names per sub-mesh, and the
// skeleton and animations when the file has them; or, for CPU-only flag words, hull points or positions.
// Loaded through the ".mco" cache; a miss imports the model file with Assimp and writes the cache. The
// resource manager owns every mesh (loadMesh).
#include "Resources/AnimationCollection.h"
#include "Resources/MeshCache.h"
#include "Resources/MeshVertexFormat.h"
#include "Resources/SkeletonResource.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class BufferResource;
class IndexBufferResource;

namespace MeshFlags {
enum : uint64_t {
  CPU_ONLY_POSITION = 0xE8001,
  CPU_ONLY_COLLISION_HULL = 0xEA001,
  CPU_ONLY_POSITION_UV_NORMAL = 0xE8043,
};
}

struct MeshCollisionHull {
  std::vector<float> vecPoints;
  uint32_t uValue = 0;
};

class MeshResource {
public:
  MeshResource() = default;
  ~MeshResource();
  MeshResource(const MeshResource&) = delete;
  MeshResource& operator=(const MeshResource&) = delete;

  bool load(uint64_t uFlags, const std::string& sPath);
  bool buildFromMco(const MCO& mco, const std::string& sPath);
  // The model file to a cache object (written to the cache unless MESH_NO_CACHE); null on failure.
  // A cache that cannot be written fails the import, unless the caller asks to keep the object
  // all the same (pbCacheWritten then tells it whether the cache holds it).
  static std::unique_ptr<MCO> importMesh(uint64_t uFlags, const std::string& sPath,
                                         bool* pbCacheWritten = nullptr);
  static std::vector<Vec3> readObjPoints(const std::string& sPath);
  static bool removeDuplicateHullPoints(std::vector<Vec3>& vecPoints, const std::string& sPath);

  const std::vector<std::vector<float>>& getCpuPositions() const;
  const std::vector<MeshCollisionHull>& getCollisionHulls() const;
  std::vector<float> getCpuData() const;
  static uint32_t getVertexFormat(uint64_t uFlags, std::vector<MeshVertexElement>* pOut) {
    return MeshVertexFormat::getVertexFormat(uFlags, pOut);
  }
  static std::vector<InputElement> getVertexLayout(uint64_t uFlags) {
    return MeshVertexFormat::getVertexLayout(uFlags);
  }

  std::vector<Aabb> m_vecSubMeshBounds;
  BufferResource* m_pVertexBuffer = nullptr;
  IndexBufferResource* m_pIndexBuffer = nullptr;
  std::vector<std::pair<uint32_t, uint32_t>> m_vecVertexRanges;
  std::vector<std::pair<uint32_t, uint32_t>> m_vecIndexRanges;
  std::vector<std::pair<uint32_t, uint32_t>> m_vecPositionIndexRanges;
  std::vector<std::string> m_vecSubMeshNames;
  std::string m_sName;
  std::string m_sFilePath;
  uint64_t m_uFlags = 0;
  uint32_t m_uSourceHash = 0;
  bool m_b32BitIndices = false;
  std::unique_ptr<SkeletonResource> m_pSkeleton;
  // The file's animations, when it has any; looping and reference marks from the flag word.
  std::unique_ptr<AnimationCollection> m_pAnimations;
  std::unique_ptr<AnimationTrackStorage> m_pAnimationStorage;
  std::vector<std::vector<float>> m_vecCpuPositions;
  std::vector<MeshCollisionHull> m_vecCollisionHulls;
  bool m_bManagerDestruction = false;
};
