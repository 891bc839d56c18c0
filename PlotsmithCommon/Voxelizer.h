#pragma once
// Turns one triangle mesh into voxel samples of 1-unit cells: the cells its triangles touch get
// the share of their 64 sub-samples that lie behind every touching triangle, the closed inside of
// the mesh is filled solid, and the result is optionally smoothed with one of the blur kernels
// (EditorTables.h). Keeps no state between calls; any thread.
#include "core/math/Aabb.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace plotsmith {

// One voxel's share of a mesh: cell coordinates, material index and weight (> 0).
struct VoxelSample {
  int16_t x = 0;
  int16_t y = 0;
  int16_t z = 0;
  uint8_t uMaterial = 0;
  float fWeight = 0.0f;

  friend bool operator==(const VoxelSample&, const VoxelSample&) = default;
};

// (x, y, z) ascending, x first, signed: the order of every sample list.
inline bool voxelKeyLess(const VoxelSample& a, const VoxelSample& b) {
  if (a.x != b.x) return a.x < b.x;
  if (a.y != b.y) return a.y < b.y;
  return a.z < b.z;
}
inline bool voxelKeyEqual(const VoxelSample& a, const VoxelSample& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

class Voxelizer {
public:
  using CancelFlag = std::atomic<bool>;

  struct CellKey {
    int32_t x, y, z;
    friend bool operator==(const CellKey&, const CellKey&) = default;
  };
  struct CellKeyHash {
    size_t operator()(const CellKey& k) const noexcept;
  };
  // Cell key to its mask of sub-samples in front of a touching triangle (bit 16 ix + 4 iy + iz).
  using SurfaceMap = std::unordered_map<CellKey, uint64_t, CellKeyHash>;
  using Triangle = std::array<glm::vec3, 3>;

  // vecVertices: x, y, z per vertex, three vertices per triangle (a trailing partial triangle is
  // ignored), in mesh space; mTransform maps them to world space. worldBounds should hold the
  // transformed mesh (the grid grows to every touched cell either way). Blur mode indexes the
  // kernels; 0 or less smooths nothing. pCancel (may be null) is polled throughout; a set flag
  // gives an empty list. The samples come in voxelKeyLess order with material 0.
  static std::vector<VoxelSample> voxelize(const std::vector<float>& vecVertices, Aabb worldBounds,
                                           const glm::mat4& mTransform, int32_t iBlurMode,
                                           const CancelFlag* pCancel);

  // Stage 1: the cells each triangle (world space) touches, with their sub-sample masks.
  static SurfaceMap voxelizeTriangles(const std::vector<glm::vec3>& vecWorld, const CancelFlag* pCancel);
  // Separating-axis test of a triangle against the box at the centre with the half size.
  static bool triBoxOverlap(const glm::vec3& vCentre, const glm::vec3& vHalf, const Triangle& tri);
  static bool planeBoxOverlap(const glm::vec3& vNormal, const glm::vec3& vVertex, const glm::vec3& vHalf);
  // Stages 2 and 3: fills the closed inside around the surface samples and smooths.
  static std::vector<VoxelSample> fillAndBlur(const std::vector<VoxelSample>& vecSurface,
                                              const Aabb& worldBounds, int32_t iBlurMode,
                                              const CancelFlag* pCancel);

  // A dense grid of floats over cells, indexed [x][y][z] (z fastest).
  struct Grid {
    glm::ivec3 vOrigin{0};
    glm::ivec3 vSize{0};
    std::vector<float> vecValues;
    size_t index(int iX, int iY, int iZ) const {
      return (size_t(iX) * size_t(vSize.y) + size_t(iY)) * size_t(vSize.z) + size_t(iZ);
    }
  };
  // Separable smoothing along x, y then z; cells at 0 stay 0, neighbours outside count as 0.
  static Grid blur(const Grid& grid, const std::vector<float>& vecKernel);
};

} // namespace plotsmith
