#pragma once
// The level-of-detail tree of the drawn terrain surface: a quadtree of square patches that decides,
// from a viewer position, which patches are drawn at which detail, and which patch edges must be
// stitched to a coarser neighbour. The terrain surface owns the node array and turns the removed,
// added and edge-changed lists into patch work. Used from the one thread of its owner.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

namespace terrain {

// Which patches a change of the ground touches. Mode 0 marks nothing, mode 1 everything, any other
// mode the patches that overlap the box in x and y.
struct SurfaceDirtyRegion {
  glm::vec3 m_vMin{0.0f};
  glm::vec3 m_vMax{0.0f};
  int32_t m_iMode = 0;
};

class SurfaceDetailNode {
public:
  static constexpr int32_t kMaxLevel = 7;
  // Units per patch-size step: a level-0 patch is 2 steps wide.
  static constexpr int32_t kUnitsPerStep = 23;
  // Viewer distance below which mode 1 splits every node above level 3.
  static constexpr float kCloseSplitDistance = 1600.0f;

  // Edges of a patch, in the order of its neighbour flags.
  enum Edge : uint8_t { PlusX = 0, PlusY = 1, MinusX = 2, MinusY = 3 };

  // Side of a patch of the level, in surface units (46 at level 0 ... 5888 at level 7).
  static constexpr int32_t side(int32_t iLevel) { return (2 << iLevel) * kUnitsPerStep; }
  static constexpr int32_t halfSide(int32_t iLevel) { return side(iLevel) / 2; }
  // Viewer distance under which a node of the level splits (levels 1 to 8).
  static constexpr float splitDistance(int32_t iLevel) { return float(160 << (iLevel - 1)); }
  // Nodes of a whole tree whose root has the level.
  static constexpr size_t nodeCount(int32_t iLevel) {
    size_t uCount = 0;
    for (int32_t i = 0; i <= iLevel; ++i)
      uCount += size_t(1) << (2 * i);
    return uCount;
  }

  // Builds the tree under pNode from the template's corner and level into the caller's array,
  // depth-first in pre-order starting at uCounter (which pNode itself is expected to occupy).
  static void build(SurfaceDetailNode& node, const SurfaceDetailNode& templateNode,
                    std::vector<SurfaceDetailNode>& vecNodes, size_t& uCounter);
  // A root at (iX, iY) of the level with its whole tree, in a freshly sized array.
  static std::vector<SurfaceDetailNode> buildTree(int32_t iX, int32_t iY, int32_t iLevel);

  bool shouldSplit(float fX, float fY, int32_t iMode) const;
  // Walks the tree for a viewer at (fX, fY): nodes that stop being drawn go to vecRemoved, nodes
  // that start (or must be rebuilt) to vecAdded, leaves whose stitching changed to vecEdgesChanged.
  void update(float fX, float fY, std::vector<SurfaceDetailNode*>& vecRemoved,
              std::vector<SurfaceDetailNode*>& vecAdded, std::vector<SurfaceDetailNode*>& vecEdgesChanged,
              int32_t iMode);
  void markDirty(const SurfaceDirtyRegion& region);
  // Every drawn node below this one stops being drawn and goes to vecRemoved.
  void collectDrawnBelow(std::vector<SurfaceDetailNode*>& vecRemoved);

  int32_t m_iX = 0;
  int32_t m_iY = 0;
  int32_t m_iLevel = 0;
  // The neighbour across the edge is drawn one level coarser.
  std::array<bool, 4> m_arrNeighbourCoarser{};
  // (x, y), (x + h, y), (x, y + h), (x + h, y + h); empty at level 0.
  std::array<SurfaceDetailNode*, 4> m_arrChildren{};
  bool m_bDrawn = false;
  bool m_bDirty = false;

private:
  float squaredDistanceToCentre(float fX, float fY) const;
};

} // namespace terrain
