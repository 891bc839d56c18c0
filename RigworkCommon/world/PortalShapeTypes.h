#pragma once
// The zoned worlds' own shape records: what the portal shape group keeps per body and per zone
// (placed part and slant instances, body slots with their generations, a zone's block cells) and
// what its render system finds per view before it writes the shape streams of the render queues.
//
// Main thread (the thread that also renders); the render system's per-zone tasks each touch their
// own zone.
#include "core/BlockVertexArray.h"
#include "core/Uuid.h"
#include "core/math/Aabb.h"
#include "core/math/MathTypes.h"
#include "renderer/Renderable.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ShapeGridData;
class ZoneTree;
struct Frustum;
struct ZonePortalSet;

namespace zoned {

// Six planes (normal, d), inside where normal . p + d >= 0.
using FrustumPlanes = std::array<Vec4, 6>;

// Instances keep positions in eighths of a metre in 16 bits: each coordinate times 8, truncated
// toward zero, must lie in -32768..32767.
bool inShapeRange(const Vec3& p);

// The draw state of one part or slant instance.
struct ShapeInstance {
  uint64_t uShapeId = 0;
  Uuid uuid; // of the shape's renderable
  std::shared_ptr<Renderable> pRenderable;
  uint32_t uTransformIndex = 0;
  Vec3 position{0.0f};
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 size{1.0f};
  uint32_t uColor = 0xFFFFFFFFu;
  uint32_t uCollectionFlags = 0;
  // Centre and negated radius of the bounding sphere, and the box, in world metres.
  Vec3 centre{0.0f};
  float fNegRadius = 0.0f;
  Aabb bounds;
  std::array<uint16_t, 3> arrPoseWeights{};
  uint16_t uUvFrame = 0;
  uint8_t uGlow = 0;
  // Per level of detail 0..3: bit j set shows sub-mesh j of that level.
  std::array<uint32_t, 4> arrSubMeshMasks{~0u, ~0u, ~0u, ~0u};
  std::map<std::string, float> mapAnimationTimes;
  bool bAnimationsDirty = false;
  std::vector<Mat4> vecBonePose;
  uint32_t uSkinningOffset = 0;
};

// The bone matrices of one frame's skinned instances, one after another.
class SkinningBuffer {
public:
  uint32_t reserve(uint32_t uMatrices);
  Mat4* at(uint32_t uOffset) { return m_vecMatrices.data() + uOffset; }
  const std::vector<Mat4>& getMatrices() const { return m_vecMatrices; }
  void reset() { m_vecMatrices.clear(); }

private:
  std::vector<Mat4> m_vecMatrices;
};

// The level of detail of a renderable for an instance seen by a view: mode 0 by the sphere's size,
// mode 1 one level coarser, mode 2 the coarsest; -1 without levels.
int32_t selectPartLod(uint32_t uMode, const Renderable& renderable, const Vec3& centre, float fNegRadius,
                      const Frustum& view);
// The render queues a sub-mesh of a renderable's level is drawn in (none without a material).
uint64_t subMeshQueueMask(const Renderable& renderable, uint32_t uLod, uint32_t uSubMesh);

// Instances where removal moves the last one into the hole.
class ShapeInstanceCollection {
public:
  uint32_t add(uint32_t uFlags);
  // Removes the instance; the id of the instance moved into its place.
  uint64_t remove(uint32_t uIndex);
  uint32_t size() const { return uint32_t(m_vecInstances.size()); }
  ShapeInstance& at(uint32_t uIndex) { return m_vecInstances[uIndex]; }
  const ShapeInstance& at(uint32_t uIndex) const { return m_vecInstances[uIndex]; }
  std::vector<ShapeInstance>& instances() { return m_vecInstances; }

private:
  std::vector<ShapeInstance> m_vecInstances;
};

// Per body slot: generation, state, transform index and block grid; freed slots reused last in,
// first out, at most 16383 of them.
class BodyCollection {
public:
  static constexpr int32_t kMaxSlot = 16382;
  static constexpr uint32_t kStateUsed = 0x1;

  struct Slot {
    uint8_t uGeneration = 0;
    uint32_t uState = 0;
    uint32_t uTransformIndex = 0;
    std::shared_ptr<ShapeGridData> pGrid;
  };

  virtual ~BodyCollection();
  virtual int32_t add();
  virtual void reserve(uint32_t uCount);
  virtual void resize(uint32_t uCapacity);
  virtual void remove(uint32_t uIndex);

  uint32_t getCount() const { return uint32_t(m_vecSlots.size()); }
  Slot& slot(uint32_t uIndex) { return m_vecSlots[uIndex]; }
  const Slot& slot(uint32_t uIndex) const { return m_vecSlots[uIndex]; }

protected:
  std::vector<Slot> m_vecSlots;
  std::vector<uint32_t> m_vecFree;
};

// A block cell the group's render system builds in a zone's collection.
struct BlockBuildJob {
  std::shared_ptr<ShapeGridData> pGrid;
  uint32_t uChunk = 0;
  uint8_t uFlags = 0;
  uint32_t uTransformIndex = 0;
  CellBlock* pCellBlock = nullptr;
};

// One draw of a visible item's sub-mesh in one render queue.
struct ShapeDraw {
  uint32_t uVisibleItem = 0; // zone << 18 | index in that zone's collection
  uint32_t uSubMesh = 0;
  uint32_t uLod = 0;
  uint64_t uSortKey = 0;
  uint32_t uQueue = 0;
};

// What one view sees of a group.
struct ViewResult {
  const ZoneTree* pZoneTree = nullptr;
  const std::vector<ZonePortalSet>* pPortalSets = nullptr;
  uint32_t uZoneCount = 0;
  uint32_t uBlockChunkTotal = 0;
  std::vector<std::vector<FrustumPlanes>> vecVisibleZones;
  std::vector<uint32_t> vecVisibleChunks, vecVisibleParts, vecVisibleSlants;
  std::vector<ShapeDraw> vecBlockDraws, vecPartDraws, vecSlantDraws;

  void reset() {
    pZoneTree = nullptr;
    pPortalSets = nullptr;
    uZoneCount = 0;
    uBlockChunkTotal = 0;
    for (std::vector<FrustumPlanes>& vec : vecVisibleZones)
      vec.clear();
    for (std::vector<uint32_t>* pVec : {&vecVisibleChunks, &vecVisibleParts, &vecVisibleSlants})
      pVec->clear();
    for (std::vector<ShapeDraw>* pVec : {&vecBlockDraws, &vecPartDraws, &vecSlantDraws})
      pVec->clear();
  }
};

} // namespace zoned
