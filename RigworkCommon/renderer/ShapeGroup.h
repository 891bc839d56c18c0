#pragma once
// The shape-group interface through which the creation rendering, previews and visualisation talk
// to a group of bodies and their shapes, the description of one drawn shape, and render ids.
//
// Render ids: a 32-bit body render id is slot index (bits 0-22), slot generation (23-29) and the
// group type (30-31); a 64-bit shape render id adds to the body id the group's 21-bit serial
// (32-52), the slant bit (53) and the portal zone index (54-63). ~0u (0xFFFFFFFF) means none for
// both; its type bits read 3, which no group takes.
//
// Main thread only (the thread that also renders).
#include "core/Uuid.h"
#include "core/math/Aabb.h"
#include "core/math/MathTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace rend {
class Renderable;
}
using Renderable = rend::Renderable;
class ShapeGridData;
class Skeleton;
struct SkeletonAnimation;

namespace rend {

enum ShapeGroupType : uint32_t {
  ShapeGroupType_Dynamic = 0,
  ShapeGroupType_Portal = 1,
  ShapeGroupType_Ghost = 2,
};

inline constexpr uint32_t kInvalidRenderId = 0xFFFFFFFFu;
inline constexpr uint64_t kInvalidShapeRenderId = 0xFFFFFFFFull;

// Bits 30-31 of the low 32 bits: the group type (3 for the invalid id).
inline uint32_t UnpackRenderType(uint64_t uId) { return (uint32_t(uId) >> 30) & 3u; }
inline uint32_t renderIdSlot(uint64_t uId) { return uint32_t(uId) & 0x7FFFFFu; }
inline uint32_t renderIdGeneration(uint64_t uId) { return (uint32_t(uId) >> 23) & 0x7Fu; }
inline uint32_t renderIdSerial(uint64_t uShapeId) { return uint32_t(uShapeId >> 32) & 0x1FFFFFu; }
inline bool renderIdIsSlant(uint64_t uShapeId) { return ((uShapeId >> 53) & 1u) != 0; }
inline uint32_t renderIdZone(uint64_t uShapeId) { return uint32_t(uShapeId >> 54); }

inline uint32_t packBodyRenderId(uint32_t uIndex, uint32_t uGeneration, uint32_t uType) {
  return (((uGeneration & 0x7Fu) | (uType << 7)) << 23) | (uIndex & 0x7FFFFFu);
}
inline uint64_t packShapeRenderId(uint32_t uBodyId, uint32_t uSerial, bool bSlant, uint32_t uZone) {
  return uint64_t(uBodyId) | (uint64_t(uSerial & 0x1FFFFFu) << 32) | (uint64_t(bSlant ? 1 : 0) << 53) |
         (uint64_t(uZone & 0x3FFu) << 54);
}
// The group's serial counter: the next serial (0x1FFFFF is never handed out, the counter starts
// again at 0), the counter advanced.
inline uint32_t takeShapeSerial(uint32_t& uCounter) {
  uint32_t s = uCounter;
  if (s == 0x1FFFFFu) s = 0;
  uCounter = s + 1;
  return s;
}

// The description of one drawn shape: a child shape's definition uuid or a joint's, its place in
// the body (metres), its size (slants) and colour, and kind flags (bit 0 a joint, bit 1 a slant).
struct PartDesc {
  static constexpr uint32_t kFlagJoint = 0x1;
  static constexpr uint32_t kFlagSlant = 0x2;

  Uuid uuid;
  Vec3 position{0.0f};
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 size{1.0f};
  uint32_t uColor = 0xFFFFFFFFu; // as shapes keep it: red in bits 0-7, green 8-15, blue 16-23
  uint32_t uKindFlags = 0;
};

// The kind flags of a joint or slant part.
inline uint32_t partKindFlags(bool bJoint, bool bSlant) {
  return (bJoint ? PartDesc::kFlagJoint : 0u) | (bSlant ? PartDesc::kFlagSlant : 0u);
}

// The hash part instances show and hide sub-meshes by (scripts name sub-meshes with it):
// h = h * 101 + c over the name's bytes taken as signed, in 32-bit arithmetic from 0.
inline uint32_t subMeshNameHash(std::string_view sName) {
  uint32_t h = 0;
  for (char c : sName)
    h = h * 101u + uint32_t(int32_t(static_cast<signed char>(c)));
  return h;
}

// Body kinds of addBody: 0 plain, 1 moving (dynamic or on a lift), 2 ghost.
enum BodyKind : uint32_t { BodyKind_Plain = 0, BodyKind_Moving = 1, BodyKind_Ghost = 2 };

class ShapeGroupI {
public:
  virtual ~ShapeGroupI() = default;

  // The body's render id, or kInvalidRenderId when the group is full.
  virtual uint32_t addBody(uint32_t uKind) = 0;
  virtual void removeBody(uint32_t uBodyId) = 0;
  virtual void setShapeGrid(uint32_t uBodyId, std::shared_ptr<ShapeGridData> pGrid) = 0;
  virtual void setTransformIndex(uint32_t uBodyId, uint32_t uTransformIndex) = 0;
  // The body's bounds in its own frame; the empty box for an invalid id.
  virtual const Aabb& getBodyAabb(uint32_t uBodyId) = 0;
  // The shape's render id (not yet drawn: setPartDesc follows), or kInvalidShapeRenderId.
  virtual uint64_t addShape(const PartDesc& desc, uint32_t uBodyId) = 0;
  virtual void removeShape(uint64_t uShapeId) = 0;
  virtual void setPartDesc(uint64_t uShapeId, const PartDesc& desc) = 0;
  virtual bool setAnimTime(uint64_t uShapeId, const std::string& sAnimation, float fTime,
                           uint8_t uActive) = 0;
  virtual void updateAnimations(uint64_t uShapeId) = 0;
  virtual Skeleton* getSkeleton(uint64_t uShapeId) = 0;
  virtual SkeletonAnimation* getAnimation(uint64_t uShapeId, const std::string& sAnimation) = 0;
  virtual void setPoseWeight(uint64_t uShapeId, uint8_t uPose, float fWeight) = 0;
  virtual void setUvFrame(uint64_t uShapeId, int32_t iFrame) = 0;
  virtual void setGlowMultiplier(uint64_t uShapeId, float fGlow) = 0;
  // Shows or hides every sub-mesh, in every lod, whose name hashes (subMeshNameHash) to the value.
  virtual void showSubMesh(uint64_t uShapeId, uint32_t uSubMeshId, uint8_t uVisible) = 0;
  // The uuid of the renderable bound to the shape; the nil uuid without one.
  virtual const Uuid& getUuid(uint64_t uShapeId) = 0;
};

// A part added to a body of a group and given its description: its shape render id, or
// kInvalidShapeRenderId when the group refused it.
inline uint64_t addPart(ShapeGroupI& group, uint32_t uBody, const Uuid& uuid, const Vec3& position,
                        const Quat& rotation, const Vec3& size, uint32_t uColor, uint32_t uKindFlags) {
  PartDesc desc;
  desc.uuid = uuid;
  desc.position = position;
  desc.rotation = rotation;
  desc.size = size;
  desc.uColor = uColor;
  desc.uKindFlags = uKindFlags;
  const uint64_t uShape = group.addShape(desc, uBody);
  if (uShape != kInvalidShapeRenderId) group.setPartDesc(uShape, desc);
  return uShape;
}

} // namespace rend
