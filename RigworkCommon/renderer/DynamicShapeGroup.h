#pragma once
// The shape group that keeps everything per body, so that a moving body is drawn with one transform
// and culled with one bounding volume: every world has one for its moving and plain bodies and one
// for its ghosts (inside its creation rendering), and previews make standalone ones, each drawn by
// its own DynamicShapeRenderSystem. Blocks are drawn from each body's block grid by the render
// system; the group holds the parts, joints and slants on the bodies.
//
// Main thread; the render system reads the group and uploads its bones during its own pass.
#include "renderer/BodyCollection.h"
#include "renderer/ShapeGroup.h"

#include <cstdint>
#include <unordered_map>

namespace rend {

class BoneBuffer;

struct ShapeRenderIdHash {
  size_t operator()(uint64_t uId) const noexcept;
};

class DynamicShapeGroup : public ShapeGroupI {
public:
  // Allocates a standalone group; null after the logged allocation failure.
  static DynamicShapeGroup* create(const char* szFile, int iLine);

  DynamicShapeGroup() = default;
  ~DynamicShapeGroup() override = default;
  DynamicShapeGroup(const DynamicShapeGroup&) = delete;
  DynamicShapeGroup& operator=(const DynamicShapeGroup&) = delete;

  uint32_t addBody(uint32_t uKind) override;
  void removeBody(uint32_t uBodyId) override;
  void setShapeGrid(uint32_t uBodyId, std::shared_ptr<ShapeGridData> pGrid) override;
  void setTransformIndex(uint32_t uBodyId, uint32_t uTransformIndex) override;
  const Aabb& getBodyAabb(uint32_t uBodyId) override;
  uint64_t addShape(const PartDesc& desc, uint32_t uBodyId) override;
  void removeShape(uint64_t uShapeId) override;
  void setPartDesc(uint64_t uShapeId, const PartDesc& desc) override;
  bool setAnimTime(uint64_t uShapeId, const std::string& sAnimation, float fTime, uint8_t uActive) override;
  void updateAnimations(uint64_t uShapeId) override;
  Skeleton* getSkeleton(uint64_t uShapeId) override;
  SkeletonAnimation* getAnimation(uint64_t uShapeId, const std::string& sAnimation) override;
  void setPoseWeight(uint64_t uShapeId, uint8_t uPose, float fWeight) override;
  void setUvFrame(uint64_t uShapeId, int32_t iFrame) override;
  void setGlowMultiplier(uint64_t uShapeId, float fGlow) override;
  void showSubMesh(uint64_t uShapeId, uint32_t uSubMeshId, uint8_t uVisible) override;
  const Uuid& getUuid(uint64_t uShapeId) override;

  // The bone matrices of every animated part into the frame's bone buffer.
  void uploadBones(BoneBuffer& bones);
  // Shows steering parts of previews in their centred pose (the shape database's controller type
  // of the uuid is given by the caller: 3 steering, or a scripted part with a "steering" entry).
  void bindShapeAnimation(uint64_t uShapeId, bool bSteering);
  // The GPU instance of a part or joint shape, or of a slant (null for an id the group does not hold
  // or of the other kind).
  PartInstance* findPartInstance(uint64_t uShapeId);
  SlantInstance* findSlantInstance(uint64_t uShapeId);
  // Removes every body; the serial keeps running.
  void clear();

  DynamicBodyCollection m_bodies;
  std::unordered_map<uint64_t, uint32_t, ShapeRenderIdHash> m_mapShapeSlots;
  uint8_t m_bRefreshAll = 0;
  uint32_t m_uPartCount = 0;
  uint32_t m_uCellCount = 0;
  uint32_t m_uSlantCount = 0;
  uint32_t m_uShapeSerial = 0;

private:
  // The entry index of a shape id whose body part is valid; false (after the located log line
  // naming the operation, when it is given) otherwise.
  bool findEntry(uint64_t uShapeId, uint32_t& uEntry, const char* szOperation);
};

} // namespace rend
