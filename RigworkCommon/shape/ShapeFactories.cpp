// The objects a uuid stands for: its collision shape, its controller and its joint.
#include "shape/ShapeManager.h"

#include "body/Joint.h"
#include "body/Shape.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/memory/MemoryManager.h"
#include "network/UniqueIdProvider.h"
#include "shape/ControllerRegistry.h"
#include "shape/ShapeRenderables.h"

#include <json/value.h>

namespace {

// Builds new shapes, controllers and joints from a uuid by looking up its definition and choosing
// the class from the flags or type stored there. Parts take their dimensions from the definition,
// while blocks and slants take them from the caller. Controllers and joints also need an id, which
// is drawn from the given provider once the type is known to be buildable. Failure comes back as a
// null pointer, so callers must test each result.
constexpr uint32_t kControllerIdKind = 5;
constexpr uint32_t kJointIdKind = 1;

// Through the tracked allocation: empty after its line (this file and iLine) when memory runs out.
template <typename T, typename... Args> std::shared_ptr<T> makeNetObj(int iLine, Args&&... args) {
  // The line is a parameter because __LINE__ written here would name this line for every joint;
  // callers pass their own.
  return NetObj::allocate<T>(__FILE__, iLine, std::forward<Args>(args)...);
}

} // namespace

// Expects the definition to carry one of the collision flags that readCollision sets. The flags
// are tested in the order in which that method reads the shapes, and a definition with none of
// them ends in the error branch.
std::shared_ptr<Shape> ShapeManager::createPartShape(const Uuid& uuid, uint32_t uColor) const {
  const ShapeDefinition* pDef = findDefinition(uuid);
  if (!pDef) {
    RW_LOG_ERROR("Failed to find shape with UUID: {", uuid.toString(), "}");
    return nullptr;
  }
  const ShapeDefinition& e = *pDef;
  // Colour 0 means "use the definition's colour", so a caller can't ask for 0 itself.
  const uint32_t uUseColor = uColor != 0 ? uColor : e.m_uColor;
  std::shared_ptr<Shape> pShape;
  if (e.m_uFlags & ShapeFlag::BoxCollision) {
    if ((e.m_uFlags & ShapeFlag::Block) != 0) RW_ASSERT_TEXT("( e.m_uFlags & ShapeFlag::Block ) == 0x0");
    pShape = RW_NEW_SHARED(BoxShape, uuid, uUseColor, e.m_size, e.m_fDensity, false, e.m_fRestitution,
                           e.m_fFriction);
  } else if (e.m_uFlags & ShapeFlag::CylinderCollision) {
    // For a cylinder m_size holds diameter, depth and axis index, not three edge lengths, so these
    // arguments must stay in step with readCylinder.
    pShape = RW_NEW_SHARED(CylinderShape, uuid, uUseColor, e.m_size.x, e.m_size.y, e.m_fMargin, e.m_size.z,
                           e.m_fDensity, e.m_fRestitution, e.m_fFriction);
  } else if (e.m_uFlags & ShapeFlag::HullCollision) {
    pShape = RW_NEW_SHARED(HullShape, uuid, uUseColor, e.m_size, e.m_fMargin, e.m_hullPoints, e.m_fDensity,
                           e.m_fRestitution, e.m_fFriction);
  } else if (e.m_uFlags & ShapeFlag::SphereCollision) {
    pShape = RW_NEW_SHARED(SphereShape, uuid, uUseColor, e.m_size.x, e.m_fDensity, e.m_fRestitution,
                           e.m_fFriction);
  } else if (e.m_uFlags & ShapeFlag::SlantCollision) {
    if ((e.m_uFlags & ShapeFlag::Slant) != 0) RW_ASSERT_TEXT("( e.m_uFlags & ShapeFlag::Slant ) == 0x0");
    // Take care with the boolean: a slant part passes true and createSlantShape passes false,
    // whereas a box part passes false and createBlockShape passes true.
    pShape = RW_NEW_SHARED(SlantShape, uuid, uUseColor, e.m_size, e.m_fDensity, true, e.m_fRestitution,
                           e.m_fFriction, e.m_iSlantBack, e.m_iSlantBottom);
  } else {
    RW_LOG_ERROR("Failed to create shape for UUID: {", uuid.toString(), "}");
    return nullptr;
  }
  if (!pShape) return nullptr; // reported by the allocator
  pShape->m_uStickySides = e.m_uStickySides;
  // Both branches write the bit, so it follows the definition whatever the constructor left there.
  if (e.m_uFlags & ShapeFlag::ClientControlled)
    pShape->m_uFlags |= Shape::kFlagClientControlled;
  else
    pShape->m_uFlags &= uint8_t(~Shape::kFlagClientControlled);
  return pShape;
}

// The size comes from the caller and the definition's m_size is ignored. Unlike createPartShape,
// this does not copy the sticky sides or the client-controlled flag to the new shape.
std::shared_ptr<BoxShape> ShapeManager::createBlockShape(const Uuid& uuid, uint32_t uColor,
                                                         const Vec3i& size) const {
  const ShapeDefinition* pDef = findDefinition(uuid);
  if (!pDef) {
    RW_ASSERT_TEXT("boxShape");
    return nullptr;
  }
  if (!(pDef->m_uFlags & ShapeFlag::Block)) RW_ASSERT_TEXT("e.m_uFlags & ShapeFlag::Block");
  // Tested before allocating, and for each edge separately: 256 passes and 257 is refused, so the
  // largest block still has 256 * 256 * 256 = 16,777,216 cells.
  if (!isBlockShapeSizeAllowed(size)) {
    RW_LOG_ERROR("Block {", uuid.toString(), "} of ", size.x, " x ", size.y, " x ", size.z,
                 " cells is past the largest block edge, ", kMaxBlockShapeEdge);
    return nullptr;
  }
  return RW_NEW_SHARED(BoxShape, uuid, uColor != 0 ? uColor : pDef->m_uColor, size, pDef->m_fDensity, true,
                       pDef->m_fRestitution, pDef->m_fFriction);
}

std::shared_ptr<SlantShape> ShapeManager::createSlantShape(const Uuid& uuid, uint32_t uColor,
                                                           const Vec3i& size) const {
  const ShapeDefinition* pDef = findDefinition(uuid);
  if (!pDef) {
    RW_ASSERT_TEXT("pSlantShape");
    return nullptr;
  }
  if (!(pDef->m_uFlags & ShapeFlag::Slant)) RW_ASSERT_TEXT("e.m_uFlags & ShapeFlag::Slant");
  if (!isBlockShapeSizeAllowed(size)) {
    RW_LOG_ERROR("Slant {", uuid.toString(), "} of ", size.x, " x ", size.y, " x ", size.z,
                 " cells is past the largest block edge, ", kMaxBlockShapeEdge);
    return nullptr;
  }
  // The slope is fixed with its back to -Z and its bottom to -Y; m_iSlantBack and m_iSlantBottom
  // of the definition matter only for slant parts.
  return RW_NEW_SHARED(SlantShape, uuid, uColor != 0 ? uColor : pDef->m_uColor, size, pDef->m_fDensity, false,
                       pDef->m_fRestitution, pDef->m_fFriction, Axis_NegZ, Axis_NegY);
}

// Needs no definition, so it works where the lookup has nothing to offer: a single cell with the
// nil uuid. Colour 0 is passed on as it is, since there is no definition to supply another. A part
// gets a box here, whatever its real shape, and the booleans match those of the regular create
// methods.
std::shared_ptr<Shape> ShapeManager::createErrorShape(uint8_t uSubType) const {
  const Vec3i one(1, 1, 1);
  switch (uSubType) {
  case NetObjSubType::Block:
    return RW_NEW_SHARED(BoxShape, UidNil, 0, one, 500.0f, true, 0.0f, 2.35f);
  case NetObjSubType::Part:
    return RW_NEW_SHARED(BoxShape, UidNil, 0, one, 500.0f, false, 0.0f, 2.35f);
  case NetObjSubType::Slant:
    return RW_NEW_SHARED(SlantShape, UidNil, 0, one, 500.0f, false, 0.0f, 2.35f, Axis_NegZ, Axis_NegY);
  default:
    RW_ASSERT_TEXT("pErrorShape");
    return nullptr;
  }
}

std::shared_ptr<ControllerBase> ShapeManager::createController(const Uuid& uuid,
                                                               IUniqueIdProvider& ids) const {
  const ShapeDefinition* pDef = findDefinition(uuid);
  // An unknown uuid and a definition without a controller both give null with no log line, so null
  // alone doesn't tell them apart.
  if (!pDef || !(pDef->m_uFlags & ShapeFlag::Controller)) return nullptr;
  const EControllerType eType = pDef->m_eControllerType;
  if (!(eType != ControllerType_Null)) RW_ASSERT_TEXT("e.m_eControllerType != ControllerType_Null");
  if (!(eType < ControllerType_COUNT)) RW_ASSERT_TEXT("e.m_eControllerType < ControllerType_COUNT");
  // A point light ("pointLight") is built like every other kind: its always-on light controller
  // carries the colour and luminance the light draws with, so a lamp must have one.
  if (eType == ControllerType_Reserved25) {
    RW_ASSERT_TEXT("false && \"Missing alloc!\"");
    return nullptr;
  }
  // Repeats the asserted range as a real test, so that a bad type does not reach the registry even
  // if execution continues past the asserts.
  if (eType <= ControllerType_Null || eType >= ControllerType_COUNT) return nullptr;
  // Checked before the id is drawn, so a type without a class takes none from the provider.
  if (!ControllerRegistry::hasConstructor(eType)) {
    RW_LOG_ERROR("No controller class registered for controller type ", int32_t(eType));
    return nullptr;
  }
  return ControllerRegistry::construct(eType, uint32_t(ids.getNextId(kControllerIdKind)));
}

// The colour goes to the joint unchanged; 0 is not replaced by the definition's colour as it is
// for shapes.
std::shared_ptr<Joint> ShapeManager::createJoint(const Uuid& uuid, uint32_t uColor,
                                                 IUniqueIdProvider& ids) const {
  if (!isJoint(uuid)) return nullptr;
  // The id is drawn inside the cases that build something, so a null or unknown type takes none.
  // Arguments are evaluated before the allocation, so a failed allocation has already taken its
  // id.
  switch (getJointType(uuid)) {
  case JointType_Null:
    return nullptr;
  case JointType_Rotational:
    return makeNetObj<RotationalJoint>(__LINE__, uint32_t(ids.getNextId(kJointIdKind)), uuid, uColor);
  case JointType_Spring:
    return makeNetObj<SpringJoint>(__LINE__, uint32_t(ids.getNextId(kJointIdKind)), uuid, uColor);
  case JointType_Piston:
    return makeNetObj<PistonJoint>(__LINE__, uint32_t(ids.getNextId(kJointIdKind)), uuid, uColor);
  case JointType_GenericRotational:
    return makeNetObj<GenericRotationalJoint>(__LINE__, uint32_t(ids.getNextId(kJointIdKind)), uuid, uColor);
  default:
    RW_ASSERT_TEXT("false");
    return nullptr;
  }
}
