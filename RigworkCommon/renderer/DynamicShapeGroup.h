#pragma once
// The shape group of a world's moving and plain bodies (and, as a second one, of its ghost bodies),
// and of standalone previews: everything is kept per body, so that a body is drawn with one
// transform and culled with one box. Each body slot holds its local bounds and its part and slant
// instances; a shape is found from its id in one lookup.
//
// Ids: a body id is slot (23 bits), generation (7 bits) and group kind (2 bits: 0 for plain and
// moving bodies, 2 for ghosts); a shape id adds a 21-bit serial and the slant bit (zone 0).
//
// Main thread (the thread that also renders).
#include "renderer/ShapeGroup.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace rend {

// Body slots with, per slot, the body's bounds in its own frame and its part and slant instances.
class DynamicBodyCollection : public BodyCollection {
public:
  int32_t add() override;
  void remove(uint32_t uIndex) override;
  std::vector<Aabb> m_vecLocalAabbs;
  std::vector<ShapeInstanceCollection> m_vecPartCollections;
  std::vector<ShapeInstanceCollection> m_vecSlantCollections;
};

class DynamicShapeGroup : public ShapeGroupI {
public:
  // Body kinds as callers give them: plain, moving (dynamic or on a lift), ghost.
  static constexpr uint32_t kBodyPlain = 0, kBodyMoving = 1, kBodyGhost = 2;
  // Slot state bits beside "used": the body moves (its world bounds follow it every frame), the
  // body is drawn, the body's shapes changed since its world bounds were refreshed.
  static constexpr uint32_t kStateMoving = 0x2, kStateDrawn = 0x4, kStateBoundsChanged = 0x8;
  static constexpr uint64_t kInvalidShape = 0xFFFFFFFFull;

  static uint32_t bodyIndex(uint64_t uId) { return uint32_t(uId) & 0x7FFFFF; }
  static uint32_t bodyGeneration(uint64_t uId) { return (uint32_t(uId) >> 23) & 0x7F; }
  static uint32_t groupType(uint64_t uId) { return uint32_t(uId) >> 30; }
  static bool isSlant(uint64_t uShapeId) { return (uShapeId >> 53) & 1; }

  DynamicShapeGroup();
  ~DynamicShapeGroup() override;

  uint32_t addBody(uint32_t uKind) override;
  void removeBody(uint32_t uBodyId) override;
  void setBodyShapeGrid(uint32_t uBodyId, std::shared_ptr<ShapeGridData> pGrid) override;
  void setBodyTransform(uint32_t uBodyId, uint32_t uTransformIndex) override;
  uint32_t& unsupported() override;
  uint64_t addShape(const ShapeDescription& description, uint32_t uBodyId) override;
  void removeShape(uint64_t uShapeId) override;
  void setPartDesc(uint64_t uShapeId, const ShapeDescription& description) override;
  bool setAnimTime(uint64_t uShapeId, const std::string& sAnimation, float fTime, bool bFlag) override;
  void updateAnimations(uint64_t uShapeId) override;
  const Renderable* getSkeleton(uint64_t uShapeId) override;
  const float* getAnimation(uint64_t uShapeId, const std::string& sAnimation) override;
  void setPoseWeight(uint64_t uShapeId, uint32_t uIndex, float fWeight) override;
  void setUvFrame(uint64_t uShapeId, uint16_t uFrame) override;
  void setGlowMultiplier(uint64_t uShapeId, float fGlow) override;
  void showSubMesh(uint64_t uShapeId, uint32_t uNameHash, bool bShow) override;
  const Uuid& getUuid(uint64_t uShapeId) override;

  // The body's bounds in its own frame (grown as shapes are placed), empty for an invalid id.
  const Aabb& getBodyAabb(uint32_t uBodyId) const;
  // Removes every body; the serial keeps running, so no old id becomes valid again by accident.
  void clear();

  // A valid body id names a used slot of the current generation.
  bool isValidBody(uint64_t uId) const;
  // The instance of a shape id, or null.
  ShapeInstance* findInstance(uint64_t uShapeId);

  // The renderable of a part (bSlant false) or slant shape; its owner installs it. Without one no
  // shape is taken.
  std::function<std::shared_ptr<Renderable>(const ShapeDescription&, bool bSlant)> m_fnRenderable;

  DynamicBodyCollection m_bodies;
  std::unordered_map<uint64_t, uint32_t> m_mapShapeSlots;
  uint32_t m_uPartCount = 0;
  uint32_t m_uSlantCount = 0;
  uint32_t m_uShapeSerial = 0;

private:
  uint32_t m_uDummy = 0;
};

} // namespace rend
