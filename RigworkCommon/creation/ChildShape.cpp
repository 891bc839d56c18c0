/*
 * Keeps a shape's cells, record and joint links in step with its body, and moves its state in and
 * out of bit streams. readState settles the definition and kind first, because the kind decides
 * which fields follow, then takes the shape out of its body, writes its cells and merges it back
 * through the creation manager. writeState must put out the same fields in the same order. Writes
 * to position, axes or size here move m_uCellsStamp on, so results worked out from older cells can
 * be told apart. Joint edits update the shape's own list and the body's joint set together.
 */
#include "creation/ChildShape.h"

#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "core/math/GridTransform.h"
#include "core/net/SharedCore.h"
#include "creation/CreationHooks.h"
#include "creation/CreationManager.h"
#include "network/UuidNetworkMap.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>

// The shape's log lines name their source as "ChildShape:<line> ".
#define CHILD_SHAPE_ERROR(...) ::UTILS::logError("ChildShape", __LINE__, ::UTILS::concat(__VA_ARGS__))

// A value fits when cutting it to 16 bits and widening it again gives it back: 32767 passes, while
// 40000 would return as -25536.
bool ChildShape::fitsStream(const Vec3i& position, const Vec3i& size) {
  for (int i = 0; i < 3; ++i)
    if (int16_t(position[i]) != position[i] || int16_t(size[i]) != size[i]) return false;
  return true;
}

// The axes are tested before anything is written, so a refused position leaves the old one and its
// stamp untouched. A position equal to the old one still moves the stamp.
bool ChildShape::setPosition(const Vec3i& position) {
  for (int i = 0; i < 3; ++i) {
    if (int16_t(position[i]) != position[i]) {
      RW_ASSERT_TEXT("(int16_t)m_pos == m_pos");
      CHILD_SHAPE_ERROR("Shape ", getId(), " refused position (", position.x, ", ", position.y, ", ",
                        position.z, "): outside the 16-bit cell range");
      return false;
    }
  }
  m_position = position;
  ++m_uCellsStamp;
  return true;
}

bool ChildShape::setSize(const Vec3i& size) {
  // The first failing test names the assertion: (2, 0, 3) reports y, and an edge of 40000 passes
  // these three and is caught by the range test below. The zero position there is a filler that
  // fits.
  const char* szFailed = size.x <= 0   ? "vNewSize.x > 0"
                         : size.y <= 0 ? "vNewSize.y > 0"
                         : size.z <= 0 ? "vNewSize.z > 0"
                                       : nullptr;
  if (!szFailed && !fitsStream(Vec3i(0, 0, 0), size)) szFailed = "(int16_t)ivSize == ivSize";
  if (szFailed) {
    RW_ASSERT_TEXT(szFailed);
    CHILD_SHAPE_ERROR("Shape ", getId(), " refused size (", size.x, ", ", size.y, ", ", size.z, ")");
    return false;
  }
  m_size = size;
  ++m_uCellsStamp;
  return true;
}

bool ChildShape::setBox(const Vec3i& position, const Vec3i& size) {
  // A position out of range is caught before the size is touched; setPosition is called here just
  // for its report and its false result.
  if (!fitsStream(position, Vec3i(1, 1, 1))) return setPosition(position);
  const Vec3i oldSize = m_size;
  if (!setSize(size)) return false;
  if (!setPosition(position)) {
    m_size = oldSize;
    ++m_uCellsStamp;
    return false;
  }
  // The axes are reset after both setters have accepted, so a refused box keeps the shape's turn.
  // The setters have already moved the stamp; the extra step below covers the axes.
  m_zAxis = Vec3i(0, 0, 1);
  m_xAxis = Vec3i(1, 0, 0);
  ++m_uCellsStamp;
  return true;
}

void ChildShape::applyTransform(const GridTransform& grid) {
  for (JointAttachment& attachment : m_vecJoints)
    attachment.position = grid.applyToCell(attachment.position);
  if (getSubType() == NetObjSubType::Block) {
    // A block's record keeps no axes: it stays the unturned box of the cells it now covers.
    Vec3i min, max;
    // The bounds are taken from the old position, axes and size, so they must be read before
    // setBox overwrites them. A box turned to min (2, 0, 0) and max (5, 1, 1) is stored as
    // position (2, 0, 0), size (3, 1, 1).
    getCellBounds(min, max);
    grid.applyToBox(min, max);
    setBox(min, Vec3i(max - min));
    return;
  }
  // The position is the origin corner; the axes turn with the grid, so the box turns with it.
  m_position = grid.applyToPoint(m_position);
  // The size stays as it is, since it is measured along the shape's own axes and getCellBounds
  // turns it. These fields are written without the setters, so the stamp has to be moved by hand.
  m_zAxis = grid.rotate(m_zAxis);
  m_xAxis = grid.rotate(m_xAxis);
  ++m_uCellsStamp;
}

namespace {

// Block is tested before slant, so a definition with both bits is a block; flags of 0, as for a
// machine without a shape manager, give a part.
uint8_t subTypeOfFlags(uint32_t uFlags) {
  if (uFlags & ShapeFlag::Block) return NetObjSubType::Block;
  if (uFlags & ShapeFlag::Slant) return NetObjSubType::Slant;
  return NetObjSubType::Part;
}

uint32_t definitionFlags(const Uuid& uuid) {
  return g_rigworkShapeManager ? g_rigworkShapeManager->getShapeFlags(uuid) : 0;
}

bool isShapeSubType(uint8_t uSubType) {
  return uSubType == NetObjSubType::Block || uSubType == NetObjSubType::Slant ||
         uSubType == NetObjSubType::Part;
}

// Whether a stored kind still matches what the definition has become; a collision bit (box,
// cylinder, hull, sphere, slant) and none of block, slant, bearing, spring, piston or generic
// rotational make a part.
bool definitionStillIs(uint8_t uSubType, uint32_t uFlags) {
  switch (uSubType) {
  case NetObjSubType::Block:
    return (uFlags & ShapeFlag::Block) != 0;
  case NetObjSubType::Slant:
    return (uFlags & ShapeFlag::Slant) != 0;
  default:
    return (uFlags & 0x3Eu) != 0 && (uFlags & 0x1F40u) == 0;
  }
}

const char* subTypeName(uint8_t uSubType) {
  switch (uSubType) {
  case NetObjSubType::Block:
    return "Block";
  case NetObjSubType::Slant:
    return "Slant";
  case NetObjSubType::Part:
    return "Part";
  default:
    return "Unknown";
  }
}

void writeInt16(BitStream& stream, int32_t iValue) { stream.Write(uint16_t(int16_t(iValue))); }

// The cast through int16_t restores the sign: -2 is written as 0xFFFE and comes back as -2. When
// the stream has run out, the caller's default is returned, which readState uses to keep the old
// value.
int32_t readInt16(BitStream& stream, int32_t iDefault) {
  uint16_t u = 0;
  return stream.Read(u) ? int32_t(int16_t(u)) : iDefault;
}

// High nibble z axis + 4, low nibble x axis + 4 (the default axes give 0x75).
uint8_t packAxes(const Vec3i& zAxis, const Vec3i& xAxis) {
  return uint8_t(((Vec3i::toAxis(zAxis) + 4) << 4) | ((Vec3i::toAxis(xAxis) + 4) & 0x0F));
}

// Bits from the record's subtype byte to the first bit of the shape's state: store value, id and
// the body column lie between.
constexpr uint32_t kStoredSubTypeDistance = 80;

} // namespace

// Every change of a registered shape's state or life is noted for the creation manager's next tick
// (its graphics, its record and, on the host, its replication).
void ChildShape::setChanged() {
  NetObj::setChanged();
  if (g_rigworkCreationManager) g_rigworkCreationManager->noteChildShapeChanged(getId());
}

// readState and detachLinks end with this call, so a state that was read or a removal reaches the
// manager's next tick as well as the revision.
void ChildShape::bumpRevision() {
  NetObj::bumpRevision();
  if (g_rigworkCreationManager) g_rigworkCreationManager->noteChildShapeChanged(getId());
}

void ChildShape::setWantsDestroy() {
  NetObj::setWantsDestroy();
  if (g_rigworkCreationManager) g_rigworkCreationManager->noteChildShapeChanged(getId());
}

void ChildShape::setWantsUnload() {
  NetObj::setWantsUnload();
  if (g_rigworkCreationManager) g_rigworkCreationManager->noteChildShapeChanged(getId());
}

// The stored kind wins over the definition, so a saved slant whose definition is gone stays a
// slant, with the slant's record layout, under the nil uuid.
uint8_t ChildShape::getSubType() const {
  if (m_uStoredSubType != 0) return m_uStoredSubType;
  return getCollisionSubType();
}

uint8_t ChildShape::getCollisionSubType() const { return subTypeOfFlags(definitionFlags(m_uuid)); }

uint8_t ChildShape::getRestrictionFlags() const {
  std::shared_ptr<RigidBody> pBody = getBody();
  if (!pBody) RW_ASSERT_TEXT("getParentBody()");
  const bool bEnforced = creationRestrictionsEnabled();
  uint8_t uBody = pBody ? pBody->m_uRestrictions : 0;
  if (!bEnforced) uBody &= ShapeRestriction::ConvertToDynamic;
  const ShapeManager* pShapes = g_rigworkShapeManager;
  const uint8_t uMask = pShapes ? pShapes->getRestrictionMask(m_uuid) : 0;
  const uint8_t uValues = pShapes ? pShapes->getRestrictions(m_uuid) : 0;
  // Bits in the mask come from the definition, the others from the body. With a body of 0x05
  // (Erase and Paint), a mask of 0x04 and values of 0, Paint is dropped and 0x01 remains.
  uint8_t uFlags = uint8_t((uBody & ~uMask) | (uValues & uMask));
  // Masked a second time because the definition's values may have brought in bits that the masking
  // of the body's bits did not cover.
  if (!bEnforced) uFlags &= ShapeRestriction::ConvertToDynamic;
  return uFlags;
}

bool ChildShape::isPersistent() const {
  if (!fitsStream(m_position, m_size)) return false;
  const RigidBody* pBody = bodyWhileAlive();
  return pBody ? pBody->isPersistent() : true;
}

int32_t ChildShape::getParentBodyId() const {
  const RigidBody* pBody = bodyWhileAlive();
  return pBody ? pBody->getBodyId() : -1;
}

// Both the shape and its body are asked, because a body on its way out takes no further removals
// even when the shape itself is not marked yet.
bool ChildShape::canBeRemovedNow() const {
  if (wantsDestroyOrUnload()) return false;
  std::shared_ptr<RigidBody> pBody = getBody();
  return pBody && !pBody->wantsDestroyOrUnload();
}

// These 32 bits lie between the subtype byte and the state, so they count in
// kStoredSubTypeDistance: changing the width of this column means changing that constant.
void ChildShape::writeDatabaseKeys(BitStream& stream) const { stream.Write(getParentBodyId()); }

// The order is definition, body id, position, colour, then size for blocks and slants, then axes
// for slants and parts. The stream holds no field tags, so a change here needs the same change in
// readState.
void ChildShape::writeState(BitStream& stream, bool bToDatabase) const {
  if (bToDatabase) {
    stream.Write<Uuid>(m_uuid);
  } else {
    const uint16_t uIndex =
        g_rigworkUuidNetworkMap ? g_rigworkUuidNetworkMap->getNetworkId(0, m_uuid) : UuidNetworkMap::kUnknown;
    stream.Write(uIndex);
  }
  const RigidBody* pBody = bodyWhileAlive();
  if (!pBody) RW_ASSERT_TEXT("m_parentBody");
  stream.Write(pBody ? pBody->getBodyId() : int32_t(-1));
  // These checks report and do not stop the write, so the fields after them keep their place in
  // the stream.
  if (int16_t(m_position.x) != m_position.x) RW_ASSERT_TEXT("(int16_t)m_pos.x == m_pos.x");
  if (int16_t(m_position.y) != m_position.y) RW_ASSERT_TEXT("(int16_t)m_pos.y == m_pos.y");
  if (int16_t(m_position.z) != m_position.z) RW_ASSERT_TEXT("(int16_t)m_pos.z == m_pos.z");
  writeInt16(stream, m_position.x);
  writeInt16(stream, m_position.y);
  writeInt16(stream, m_position.z);
  stream.Write(m_uColor);
  const uint8_t uSubType = getSubType();
  if (uSubType == NetObjSubType::Block || uSubType == NetObjSubType::Slant) {
    if (uSubType == NetObjSubType::Block) {
      if (int16_t(m_size.x) != m_size.x) RW_ASSERT_TEXT("(int16_t)ivSize.x == ivSize.x");
      if (int16_t(m_size.y) != m_size.y) RW_ASSERT_TEXT("(int16_t)ivSize.y == ivSize.y");
      if (int16_t(m_size.z) != m_size.z) RW_ASSERT_TEXT("(int16_t)ivSize.z == ivSize.z");
    }
    writeInt16(stream, m_size.x);
    writeInt16(stream, m_size.y);
    writeInt16(stream, m_size.z);
  }
  if (uSubType == NetObjSubType::Slant || uSubType == NetObjSubType::Part)
    stream.Write(packAxes(m_zAxis, m_xAxis));
}

void ChildShape::readState(BitStream& stream, bool bFromDatabase) {
  Uuid uuid;
  uint8_t uSubType = 0;
  if (bFromDatabase) {
    // The record's kind stands before the state, so the read offset is moved back to fetch it and
    // then restored; otherwise the uuid would be read from the wrong bits. With too little stream
    // behind the offset, uSubType stays 0 and is handled as a part below.
    const uint32_t uOffset = stream.GetReadOffset();
    if (uOffset >= kStoredSubTypeDistance) {
      stream.SetReadOffset(uOffset - kStoredSubTypeDistance);
      stream.Read(uSubType);
      stream.SetReadOffset(uOffset);
    }
    if (!isShapeSubType(uSubType)) {
      RW_ASSERT_TEXT("uSubType == NetObjSubType_Block || uSubType == NetObjSubType_Slant || uSubType == "
                     "NetObjSubType_Part");
      uSubType = NetObjSubType::Part;
    }
    stream.Read(uuid);
    // Without the shape database at hand (tools, tests) the stored kind stands.
    if (g_rigworkShapeManager && !definitionStillIs(uSubType, definitionFlags(uuid))) {
      CHILD_SHAPE_ERROR("Invalid database deserialize Shape {", uuid.toString(), "} is no longer ",
                        subTypeName(uSubType), " sub type. Defaults to error ",
                        uSubType == NetObjSubType::Block   ? "block"
                        : uSubType == NetObjSubType::Slant ? "slant"
                                                           : "part",
                        " shape.");
      CHILD_SHAPE_ERROR("Failed to create '", subTypeName(uSubType), "' {", uuid.toString(), "}.");
      uuid = UidNil; // the nil uuid stands for the error shape of the kind
    }
    // Kept even when the uuid was replaced by nil, so that the rest of this record is read, and
    // later written, in the layout of its kind.
    m_uStoredSubType = uSubType;
  } else {
    uint16_t uIndex = UuidNetworkMap::kUnknown;
    stream.Read(uIndex);
    uuid = g_rigworkUuidNetworkMap ? g_rigworkUuidNetworkMap->getUuid(0, uIndex) : UidNil;
    uSubType = subTypeOfFlags(definitionFlags(uuid));
    if (m_bHasState) {
      // An update naming another definition is an upgrade, which the creation manager checks (same
      // size, kind and interactable); a refused one keeps the part the shape had.
      if (uuid != m_uuid) {
        if (g_rigworkCreationManager) g_rigworkCreationManager->upgradeShape(getId(), uuid);
        // Taken from the shape after the manager's call, because an accepted upgrade has changed
        // m_uuid by then and a refused one has not. Either way the assignment to m_uuid below
        // keeps that decision.
        uuid = m_uuid;
        uSubType = getSubType();
      }
    } else if (g_rigworkShapeManager && !g_rigworkShapeManager->exists(uuid)) {
      CHILD_SHAPE_ERROR("Failed to create '", subTypeName(uSubType), "' {", uuid.toString(), "}.");
      uuid = UidNil; // the error shape of the kind
    }
    // From here on a shape fed by the network takes its kind from its definition, even if it was
    // first loaded from a database record.
    m_uStoredSubType = 0;
  }
  m_uuid = uuid;

  int32_t iBodyId = -1;
  stream.Read(iBodyId);
  // Written directly rather than through setPosition: a value read from 16 bits is in range by
  // construction. The missing stamp step follows once the axes are read.
  m_position.x = readInt16(stream, m_position.x);
  m_position.y = readInt16(stream, m_position.y);
  m_position.z = readInt16(stream, m_position.z);
  stream.Read(m_uColor);

  // Resizing needs the shape outside its body; it goes back in below.
  if (getBody()) {
    if (bFromDatabase) RW_ASSERT_TEXT("!fromDatabase");
    if (g_rigworkCreationManager) g_rigworkCreationManager->takeOutOfBody(getId());
  }
  if (uSubType == NetObjSubType::Block || uSubType == NetObjSubType::Slant) {
    // Read into a local so that setSize can judge all three edges together; a record with (4, 0,
    // 1) leaves the former size in place.
    Vec3i size = m_size;
    size.x = readInt16(stream, size.x);
    size.y = readInt16(stream, size.y);
    size.z = readInt16(stream, size.z);
    if (size.x < 0) RW_ASSERT_TEXT("size.x >= 0");
    if (size.y < 0) RW_ASSERT_TEXT("size.y >= 0");
    if (size.z < 0) RW_ASSERT_TEXT("size.z >= 0");
    // A shape of no extent cannot be placed: setSize reports it and the size stays.
    setSize(size);
  } else if (g_rigworkShapeManager && g_rigworkShapeManager->exists(uuid)) {
    // A part's record carries no size: its cells are those of its definition, as where it was built.
    setSize(g_rigworkShapeManager->getShapeCellSize(uuid));
  }
  // A block's record has no axis byte, so the axes are set here; reading one would take bits that
  // belong to whatever follows.
  if (uSubType == NetObjSubType::Block) {
    m_zAxis = Vec3i(0, 0, 1);
    m_xAxis = Vec3i(1, 0, 0);
  } else {
    // The low nibble 5 less 4 gives axis 1 (x), the high nibble 7 less 4 gives axis 3 (z). The
    // preset value makes a stream that ends early yield the unturned axes.
    uint8_t uAxes = 0x75;
    stream.Read(uAxes);
    m_xAxis = Vec3i::fromAxis(int8_t((uAxes & 0x0F) - 4), m_xAxis);
    m_zAxis = Vec3i::fromAxis(int8_t((uAxes >> 4) - 4), m_zAxis);
  }
  ++m_uCellsStamp;

  // The body is looked up after the cells are final, so the merge sees the new position, size and
  // axes.
  std::shared_ptr<RigidBody> pBody =
      g_rigworkCreationManager ? g_rigworkCreationManager->getBody(iBodyId) : nullptr;
  // A body found here also proves that the creation manager exists, which is why the calls inside
  // use it unchecked.
  if (pBody) {
    if (pBody->getWorldId() == 0xFFFF) RW_ASSERT_TEXT("pBody && pBody->getWorldId() != 0xffffui16");
    if (std::shared_ptr<NetObj> pSelf = getSelf())
      g_rigworkCreationManager->mergeIntoBody(std::static_pointer_cast<ChildShape>(pSelf), pBody);
    if (!bFromDatabase) g_rigworkCreationManager->queueBodyUpdate(uint32_t(iBodyId));
  } else {
    CHILD_SHAPE_ERROR("Could not find host body ", iBodyId, " for shape ", getId());
  }
  // Set even when no body was found, so the next network state is treated as an update and a
  // different definition goes through upgradeShape.
  m_bHasState = true;
  bumpRevision();
}

void ChildShape::detachLinks(BitStream&, bool) {
  if (!getBody()) {
    RW_ASSERT_TEXT("m_parentBody");
    return;
  }
  if (g_rigworkCreationManager) g_rigworkCreationManager->takeOutOfBody(getId());
  if (!m_vecJoints.empty()) RW_ASSERT_TEXT("m_posJointMap.empty()");
  if (m_uControllerId != 0) RW_ASSERT_TEXT("m_pController == nullptr");
  bumpRevision();
}

// The attachment is listed whether or not the shape has a body, and no check is made for an id
// already listed. The body's set is touched just while there is a body.
void ChildShape::addJoint(uint32_t uJointId, const Vec3i& position) {
  m_vecJoints.push_back({uJointId, position});
  if (std::shared_ptr<RigidBody> pBody = getBody())
    if (g_rigworkCreationManager) pBody->insertJoint(g_rigworkCreationManager->findJointRecord(uJointId));
}

void ChildShape::removeJoint(uint32_t uJointId) {
  const size_t uBefore = m_vecJoints.size();
  std::erase_if(m_vecJoints, [uJointId](const JointAttachment& a) { return a.uJointId == uJointId; });
  // All attachments with the id go in one pass, and the body is asked to let go when at least one
  // was removed, so an unknown id changes nothing.
  if (m_vecJoints.size() != uBefore) leaveBodyJointSet(uJointId);
}

void ChildShape::leaveBodyJointSet(uint32_t uJointId) const {
  std::shared_ptr<RigidBody> pBody = getBody();
  if (!pBody) return;
  std::shared_ptr<Joint> pJoint =
      g_rigworkCreationManager ? g_rigworkCreationManager->findJointRecord(uJointId) : nullptr;
  if (pJoint) {
    // The end that is not this shape is the far one. An id of 0, or this shape at both ends,
    // leaves no other holder to look for.
    const uint32_t uOther = pJoint->m_uShapeAId == getId() ? pJoint->m_uShapeBId : pJoint->m_uShapeAId;
    std::shared_ptr<ChildShape> pOther =
        uOther != 0 && uOther != getId() ? g_rigworkCreationManager->getChildShape(uOther) : nullptr;
    // For joint 7 between shapes 3 and 5 of one body, removal from 3 returns early while 5 still
    // lists it; removal from 5 then finds it gone from 3 and erases it from the body.
    if (pOther && pOther->getBody() == pBody) {
      const auto& vecOther = pOther->getJoints();
      if (std::any_of(vecOther.begin(), vecOther.end(),
                      [&](const JointAttachment& a) { return a.uJointId == uJointId; }))
        return;
    }
  }
  pBody->eraseJoint(uJointId);
}

void ChildShape::transferJointsTo(ChildShape& other,
                                  const std::function<std::shared_ptr<Joint>(uint32_t)>& fnJoint) {
  if (&other == this) return;
  // The list is emptied before the loop, so this shape holds none of the joints while they are
  // handed over. The clear is needed because a moved-from vector has no guaranteed content.
  const std::vector<JointAttachment> vecMoved = std::move(m_vecJoints);
  m_vecJoints.clear();
  for (const JointAttachment& attachment : vecMoved) {
    // This runs before replaceChildShape because it finds the far end by this shape's id in the
    // joint. addJoint then enters the joint in the other shape's body, which may be the same one.
    leaveBodyJointSet(attachment.uJointId);
    other.addJoint(attachment.uJointId, attachment.position);
    if (std::shared_ptr<Joint> pJoint = fnJoint ? fnJoint(attachment.uJointId) : nullptr)
      pJoint->replaceChildShape(getId(), other.getId());
  }
}

Quat ChildShape::getRotation() const {
  const Vec3 x(m_xAxis), z(m_zAxis);
  // Axis components are whole numbers, so a squared length is 0 or at least 1, and 0.5 separates a
  // zero axis from a usable one without relying on exact float equality.
  if (glm::dot(x, x) < 0.5f || glm::dot(z, z) < 0.5f) return Quat(1.0f, 0.0f, 0.0f, 0.0f);
  // The columns are x, z cross x, and z. For the default axes the cross product is (0, 1, 0), so
  // the matrix and the quaternion are the identity.
  return glm::quat_cast(glm::mat3(x, glm::cross(z, x), z));
}

PartRenderRecord ChildShape::getRenderRecord() const {
  PartRenderRecord record;
  record.uuid = m_uuid;
  Vec3i min, max;
  getCellBounds(min, max);
  // The factor is half of the 0.25 m cell: cells [2, 4) on an axis give (2 + 4) * 0.125 = 0.75 m,
  // the middle of 0.5 m and 1.0 m.
  record.position = (Vec3(min) + Vec3(max)) * 0.125f;
  record.rotation = getRotation();
  // The size is unturned, because the rotation in the record already carries the turn; the turned
  // extent would apply it twice.
  record.size = m_size;
  record.uColor = m_uColor;
  record.uKind = getSubType() == NetObjSubType::Slant ? PartRenderRecord::Slant : PartRenderRecord::Part;
  return record;
}
