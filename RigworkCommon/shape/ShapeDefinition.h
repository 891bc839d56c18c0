#pragma once
// The record of one block or part type and the enumerations that describe it.
#include "Resources/BlockTextures.h"
#include "core/JointType.h"
#include "core/Uuid.h"
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"
#include "shape/ControllerKind.h"

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ShapeFlag {
enum : uint32_t {
  BoxCollision = 0x2,
  CylinderCollision = 0x4,
  HullCollision = 0x8,
  SphereCollision = 0x10,
  SlantCollision = 0x20,
  Block = 0x40,
  Joint = 0x80,
  Slant = 0x100,
  Bearing = 0x200,
  Spring = 0x400,
  Piston = 0x800,
  GenericRotational = 0x1000,
  Controller = 0x2000,
  CarryItem = 0x4000,
  HarvestablePart = 0x8000,
  Harvest = 0x10000,
  Consumable = 0x20000,
  Pipe = 0x40000,
  Blueprint = 0x80000,
  Flammable = 0x100000,
  ClientControlled = 0x200000,
  ShowInInventory = 0x400000,
  Interactive = 0x800000,

  CollisionMask = 0x3E,
  BlockLikeMask = 0x140,
  JointKindMask = 0x1E00,
  InteractableMask = 0x3E00,
  NotPartMask = 0x1F40,
  CollisionOrJointMask = 0x1E3E,
};
} // namespace ShapeFlag

// The largest edge, in cells, of a block or slant block the shape database makes: what a builder
// asks for and what a blueprint (file, workshop or wire) may hold. A block grid holds every cell of
// a block, so past it one block asks a machine for gigabytes.
inline constexpr int32_t kMaxBlockShapeEdge = 256;
inline bool isBlockShapeSizeAllowed(const Vec3i& size) {
  return size.x <= kMaxBlockShapeEdge && size.y <= kMaxBlockShapeEdge && size.z <= kMaxBlockShapeEdge;
}

// Axis indices of cylinder axes and slant sides.
enum EAxisIndex : int32_t { Axis_PosX = 0, Axis_PosY, Axis_PosZ, Axis_NegX, Axis_NegY, Axis_NegZ };

// The look of a slant block, read by slant rendering: its slope's material, textures, tiling data
// and slant value, and the block whose block type gives its block-like faces their look. Filled by
// a block entry's "slant" object.
struct SlantRenderData {
  std::string m_sName;
  std::vector<std::string> m_vecNames;
  float m_arrFactors[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float m_fValue = 0.15f;
  Uuid m_blockUuid;
};

struct PipeOpening {
  int8_t m_iSide = 0; // 1 +X, 2 +Y, 3 +Z, -1 -X, -2 -Y, -3 -Z, 0 invalid
  Vec3 m_position{0.0f};
};

struct RotationEntry {
  Vec3i m_up{0, 0, 1};
  Vec3i m_east{1, 0, 0};
};

struct RotationSet {
  std::vector<RotationEntry> m_vecRotations;
  bool m_bProp = false;
};

struct ShapeDefinition {
  Uuid m_uuid;
  std::string m_name;
  int32_t m_iRotationSet = -1;
  uint32_t m_uFlags = ShapeFlag::ShowInInventory;
  EControllerType m_eControllerType = ControllerType_Null;
  uint32_t m_uColor = 0xFFFFFFFFu;
  int32_t m_iDensityLevel = 1;
  int32_t m_iDurabilityLevel = 1;
  int32_t m_iFrictionLevel = 1;
  int32_t m_iBuoyancyLevel = 5;
  float m_fDensity = 500.0f;
  float m_fMargin = 0.16f;
  float m_fRestitution = 0.0f;
  float m_fFriction = 1.0f;
  Quat m_previewRotation{1.0f, 0.0f, 0.0f, 0.0f};
  int32_t m_iQualityLevel = 3;
  uint8_t m_uRestrictionMask = 0;
  uint8_t m_uRestrictions = 0;
  Json::Value m_renderable;
  BlockTextureSet m_blockTextures;
  SlantRenderData m_slantData;
  std::string m_physicsMaterial;
  int32_t m_iStackSize = 1;
  float m_fDestroyTime = 0.35f;
  uint8_t m_uStickySides = 63;
  Vec3i m_size{1, 1, 1};
  int32_t m_iSlantBack = Axis_NegZ;
  int32_t m_iSlantBottom = Axis_NegY;
  std::vector<Vec3> m_hullPoints;
  Json::Value m_controllerData;
  uint32_t m_uDataRootFlags = 1;
  Uuid m_contentUuid;
  int32_t m_iModIndex = 0;
  std::vector<PipeOpening> m_pipeOpenings;
  std::string m_shapeSetPath;
  std::string m_blueprintPath;
  Json::Value m_blueprint;
};
