#pragma once
// Fills a dynamic body's simulation compound with fewer, larger children: neighbouring boxes of one
// kind become one box, rows of equal cylinders along their axis one long cylinder, rows of equal
// wedges along their extrusion axis one long wedge. Merges never leave a 32-cell chunk of the
// body's bounds, so the chunks' groups are independent and built in parallel. One optimiser serves
// one rebuild: addShape for every optimisable child shape, then build once.
#include "body/ShapeCollisionManager.h"
#include "core/math/Vec3.h"

#include <LinearMath/btTransform.h>

#include <cstdint>
#include <vector>

class btCompoundShape;
class Shape;

class BodyPhysicsProxyOptimizer {
public:
  static constexpr int32_t kChunkCells = 32;

  // The merged children go into the compound and their pooled shapes onto the handle list, whose
  // owner gives them back. Bounds are the body's cells [min, max).
  BodyPhysicsProxyOptimizer(btCompoundShape& compound, std::vector<PooledCollisionShape>& vecHandles,
                            const Vec3i& boundsMin, const Vec3i& boundsMax);

  // One child shape: its shape, its cell and axes in the body's grid, and the transform from body
  // space to the compound's frame. False (nothing recorded) for a kind that is not merged or axes
  // that are not two distinct grid axes.
  bool addShape(const Shape& shape, const Vec3i& pos, const Vec3i& zAxis, const Vec3i& xAxis,
                const btTransform& compoundTransform);
  // Merges and adds the children; nothing when no shape was recorded.
  void build();

  size_t getRecordCount() const { return m_vecRecords.size(); }

private:
  struct ShapeRecord {
    uint64_t uKey = 0;
    int32_t iType = 0;
    int32_t iAxis = 0;
    btTransform transform;
    btMatrix3x3 ownRotation;
    float fParam0 = 0.0f, fParam1 = 0.0f; // cylinder: radius, margin (cells)
    Vec3i slantSize{0, 0, 0};             // slant: its size y and z in y, z
    int32_t iAxisB = 0, iAxisA = 0;
  };
  struct CellBox {
    uint32_t uRecord = 0;
    Vec3i min{0, 0, 0};
    Vec3i max{0, 0, 0};
  };
  struct Child {
    btTransform transform;
    PooledCollisionShape handle;
  };
  // The cells of a group's bounds that its items cover, as running sums (how many covered cells a
  // box holds, in eight reads), and the cells of the boxes already merged, as flags. Merges grow
  // only over covered cells, so what the items cover stays as it was built.
  struct Coverage {
    Vec3i origin{0, 0, 0};
    Vec3i size{0, 0, 0};
    std::vector<uint32_t> vecSums; // (size + 1) per axis: covered cells below and before each corner
    std::vector<uint8_t> vecUsed;  // size per axis
    bool bBuilt = false;
  };
  struct Group {
    std::vector<uint32_t> vecItems;
    std::vector<uint32_t> vecUsed;
    std::vector<Child> vecChildren;
    Coverage coverage;
  };
  // Groups whose bounds hold more cells than this are looked at box by box instead.
  static constexpr uint64_t kMaxCoverageCells = 1u << 21;
  void processGroup(Group& group);
  void processCell(Group& group, uint32_t uCell);
  void grow(const Group& group, CellBox& box, int iAxis, btVector3& offset) const;
  void buildCoverage(Group& group) const;
  // Whether every cell of [min, max) is in a box of the list: the items' boxes or the merged ones.
  bool isCoveredByItems(const Group& group, const Vec3i& min, const Vec3i& max) const;
  bool isCoveredByUsed(const Group& group, const Vec3i& min, const Vec3i& max) const;
  bool isCovered(const Vec3i& min, const Vec3i& max, const std::vector<uint32_t>& vecList) const;

  btCompoundShape& m_compound;
  std::vector<PooledCollisionShape>& m_vecHandles;
  Vec3i m_boundsMin, m_boundsMax;
  std::vector<ShapeRecord> m_vecRecords;
  std::vector<CellBox> m_vecCells;
};
