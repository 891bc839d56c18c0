#pragma once
// The render-side store of a world's bodies and shapes, as the creation rendering talks to it: the
// shape-group interface (bodies, their block grids and transforms, part and slant shapes with
// their instance data) and the collections a group keeps them in. These are the least versions
// that zoned worlds' groups are built on; the GPU side of the instances comes with the part and
// slant renderers.
//
// Main thread only (the thread that also renders).
#include "core/Uuid.h"
#include "core/math/Aabb.h"
#include "core/math/MathTypes.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rend {
class Renderable;
}
using Renderable = rend::Renderable;
class ShapeGridData;
struct Frustum;

namespace rend {

// What the creation rendering says about a shape.
struct ShapeDescription {
  static constexpr uint32_t kFlagPassedToCollection = 0x1;
  static constexpr uint32_t kFlagSlant = 0x2;
  Uuid uuid;
  Vec3 position{0.0f}; // body coordinates
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  uint32_t uColor = 0xFFFFFFFFu;
  uint32_t uFlags = 0;
};

// Instances keep positions in eighths of a metre in 16 bits: each coordinate times 8, truncated
// toward zero, must lie in -32768..32767 (at least -4096 m, below 4096 m).
bool inShapeRange(const Vec3& p);

// The draw state of one part or slant instance.
struct ShapeInstance {
  uint64_t uShapeId = 0;
  Uuid uuid; // of the shape's renderable
  std::shared_ptr<Renderable> pRenderable;
  uint32_t uTransformIndex = 0;
  Vec3 position{0.0f};
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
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
  // The bone matrices of the instance's current pose (empty without an animation state), and
  // where the frame's skinning buffer holds them once uploaded.
  std::vector<Mat4> vecBonePose;
  uint32_t uSkinningOffset = 0;
};

// The bone matrices of one frame's skinned instances, one after another; the draws of an instance
// read its matrices from its offset. Emptied at the start of each frame.
class SkinningBuffer {
public:
  // Room for the matrices; their first index.
  uint32_t reserve(uint32_t uMatrices);
  Mat4* at(uint32_t uOffset) { return m_vecMatrices.data() + uOffset; }
  const std::vector<Mat4>& getMatrices() const { return m_vecMatrices; }
  void reset() { m_vecMatrices.clear(); }

private:
  std::vector<Mat4> m_vecMatrices;
};

// The part renderer's choice of a renderable's level of detail for an instance (bounding sphere
// centre and negated radius) seen by a view: mode 0 by the sphere's size on screen, mode 1 one level
// coarser than mode 0, mode 2 the coarsest level. -1 when the renderable has no levels.
int32_t selectPartLod(uint32_t uMode, const Renderable& renderable, const Vec3& centre, float fNegRadius,
                      const Frustum& view);
// The render queues a sub-mesh of a renderable's level is drawn in: its material's (none without a
// material or for a level or sub-mesh the renderable does not have).
uint64_t subMeshQueueMask(const Renderable& renderable, uint32_t uLod, uint32_t uSubMesh);

// The hash a sub-mesh is shown or hidden by: h = h * 101 + c over the name's bytes taken as signed,
// in 32-bit arithmetic from 0 (the hash scripts name sub-meshes with).
uint32_t subMeshNameHash(std::string_view sName);

// A structure of instances where removal moves the last one into the hole.
class ShapeInstanceCollection {
public:
  // The new instance's index.
  uint32_t add(uint32_t uFlags);
  // Removes the instance; the id of the instance moved into its place (the removed one's own id
  // when it was the last).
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
  // The new slot's index, or -1 when the limit is reached (asserted).
  virtual int32_t add();
  virtual void reserve(uint32_t uCount);
  virtual void resize(uint32_t uCapacity);
  // Frees a used slot and advances its generation (125 wraps to 0).
  virtual void remove(uint32_t uIndex);

  uint32_t getCount() const { return uint32_t(m_vecSlots.size()); }
  Slot& slot(uint32_t uIndex) { return m_vecSlots[uIndex]; }
  const Slot& slot(uint32_t uIndex) const { return m_vecSlots[uIndex]; }

protected:
  std::vector<Slot> m_vecSlots;
  std::vector<uint32_t> m_vecFree;
};

// The 4 m block-mesh chunks a group draws, with their 16 sub-mesh slots.
struct BlockSubMesh {
  std::vector<uint8_t> vecVertices;
  uint32_t uElementCount = 0;
  uint64_t uRenderQueueMask = 0;
};
using BlockSubMeshes = std::array<BlockSubMesh, 16>;

class ShapeGroupI {
public:
  // The body's kind: 0 plain, 1 moving (dynamic or on a lift), 2 ghost.
  virtual uint32_t addBody(uint32_t uKind) = 0;
  virtual void removeBody(uint32_t uBodyId) = 0;
  virtual void setBodyShapeGrid(uint32_t uBodyId, std::shared_ptr<ShapeGridData> pGrid) = 0;
  virtual void setBodyTransform(uint32_t uBodyId, uint32_t uTransformIndex) = 0;
  virtual uint32_t& unsupported() = 0;
  virtual uint64_t addShape(const ShapeDescription& description, uint32_t uBodyId) = 0;
  virtual void removeShape(uint64_t uShapeId) = 0;
  virtual void setPartDesc(uint64_t uShapeId, const ShapeDescription& description) = 0;
  virtual bool setAnimTime(uint64_t uShapeId, const std::string& sAnimation, float fTime, bool bFlag) = 0;
  virtual void updateAnimations(uint64_t uShapeId) = 0;
  virtual const Renderable* getSkeleton(uint64_t uShapeId) = 0;
  virtual const float* getAnimation(uint64_t uShapeId, const std::string& sAnimation) = 0;
  virtual void setPoseWeight(uint64_t uShapeId, uint32_t uIndex, float fWeight) = 0;
  virtual void setUvFrame(uint64_t uShapeId, uint16_t uFrame) = 0;
  virtual void setGlowMultiplier(uint64_t uShapeId, float fGlow) = 0;
  // Shows or hides every sub-mesh, in every level, whose name hashes (subMeshNameHash) to the value.
  virtual void showSubMesh(uint64_t uShapeId, uint32_t uNameHash, bool bShow) = 0;
  virtual const Uuid& getUuid(uint64_t uShapeId) = 0;
  virtual ~ShapeGroupI() = default;
};

} // namespace rend
