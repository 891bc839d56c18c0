#pragma once
// A shape placed in a body: its id, the body it belongs to and its index among the body's children
// (the child index of the body's compound collision shape), with where it sits in the body's grid
// of 0.25 m cells, how it is turned, its size, colour and restrictions. A replicated object: its
// state stream (definition, body, cell, colour, size and axes by shape kind) is both its network
// state and its save record.
#include "body/PartRenderRecord.h"
#include "core/Uuid.h"
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"
#include "core/memory/Aligned16Base.h"
#include "network/NetObj.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class Joint;
class RigidBody;
struct GridTransform;

namespace ShapeRestriction {
inline constexpr uint8_t Erase = 0x01, Build = 0x02, Paint = 0x04, Connect = 0x08, Lift = 0x10, Use = 0x20,
                         Destroy = 0x40, ConvertToDynamic = 0x80;
}

class ChildShape : public NetObj, public Aligned16Base {
  // First, beside the object's id and revision: what the tick's passes read of every changed
  // shape (its body, its cells stamp and its kind), so that a shape whose cells did not change is
  // mostly read in one cache line; then what is read when its cells or its kind changed (its
  // definition's uuid and its cells), within its first 128 bytes; the colour, which only a block
  // written into its grid reads, right after.
  std::weak_ptr<RigidBody> m_pBody;
  // Moves on with every write of the position, axes or size (see getCellsStamp).
  uint32_t m_uCellsStamp = 0;
  uint8_t m_uStoredSubType = 0; // 0: take the kind from the definition
  bool m_bHasState = false;     // a state was read: the next one is an update
  Uuid m_uuid;
  Vec3i m_position;
  Vec3i m_zAxis{0, 0, 1};
  Vec3i m_xAxis{1, 0, 0};
  Vec3i m_size{1, 1, 1};
  uint32_t m_uColor = 0xFFFFFFFFu;

public:
  explicit ChildShape(uint32_t uId) : NetObj(uId) {}
  ChildShape(uint32_t uId, const Uuid& uuid, const Vec3i& position, const Vec3i& zAxis, const Vec3i& xAxis,
             const Vec3i& size, uint32_t uColor)
      : NetObj(uId), m_uuid(uuid), m_position(position), m_zAxis(zAxis), m_xAxis(xAxis), m_size(size),
        m_uColor(uColor) {}

  // Final: the passes over many shapes know the type without asking.
  uint8_t getType() const final { return NetObjType::ChildShape; }
  // On the host a changed shape is also noted with the creation manager, whose next tick queues it
  // for every user (shapes are not queued every tick).
  void setChanged() override;
  // On both sides a shape whose destruction is requested is noted too: the next tick lets go of it
  // (on the host after queueing its removal).
  void setWantsDestroy() override;
  void bumpRevision() override;
  void setWantsUnload() override;
  // Block (31), Part (32) or Slant (40): the kind a stored record named, else the collision kind.
  uint8_t getSubType() const override;
  // The kind of the collision shape the shape's definition gives it: Block (31), Slant (40), or
  // Part (32), also when no definition is known.
  uint8_t getCollisionSubType() const;
  // Names the kind for a shape whose definition this machine may not have.
  void setShapeKind(uint8_t uSubType) { m_uStoredSubType = uSubType; }
  // As its body; a shape outside any body is kept. A shape whose position or size left the 16 bits
  // of its record is not saved (its last good record stays).
  bool isPersistent() const override;
  // The column the save database indexes: the parent body's id, -1 without one.
  void writeDatabaseKeys(BitStream& stream) const override;
  // No create data: a shape is made from its state alone.
  bool readFromDatabase(BitStream&) override { return true; }
  // bToDatabase writes the definition uuid whole, else its 16-bit network index.
  void writeState(BitStream& stream, bool bToDatabase) const override;
  // Applies the stream to a new or an existing shape and places it in the body it names.
  void readState(BitStream& stream, bool bFromDatabase) override;
  int32_t getParentBodyId() const;
  // Client side of a removal: leaves its body (it must have no joints or controller by then).
  void detachLinks(BitStream& stream, bool bFromDatabase) override;
  // Empty while the shape is in no body, or once its body is gone.
  std::shared_ptr<RigidBody> getBody() const { return m_pBody.lock(); }
  // Whether the shape is in that body, taking no reference (for the passes over many shapes).
  bool isInBody(const std::shared_ptr<RigidBody>& pBody) const {
    return pBody && !m_pBody.owner_before(pBody) && !pBody.owner_before(m_pBody);
  }
  int32_t getChildIndex() const { return m_iChildIndex; }
  void setBody(const std::shared_ptr<RigidBody>& pBody, int32_t iChildIndex) {
    m_pBody = pBody;
    m_pBodySeen = pBody.get();
    m_iChildIndex = iChildIndex;
  }

  const Uuid& getUuid() const { return m_uuid; }
  // Host: the shape becomes another part of the same kind and size (a part's upgrade level); its
  // state carries the new part to every peer.
  void setUpgradedUuid(const Uuid& uuid) {
    m_uuid = uuid;
    setChanged();
  }
  // Network update to another definition (CreationManager::upgradeShape decides): the uuid alone.
  void replaceUuid(const Uuid& uuid) { m_uuid = uuid; }
  const Vec3i& getPosition() const { return m_position; }
  // The state stream keeps positions and sizes in 16 signed bits: a position outside them is
  // refused (reported, nothing changes) rather than cut into a different cell.
  bool setPosition(const Vec3i& position);
  // Blocks and slants: every edge at least one cell and within the 16 bits of the stream, else
  // the size is refused and kept.
  bool setSize(const Vec3i& size);
  // Changes whenever the position, axes or size are written: what was worked out from the cells
  // at one stamp still holds while the shape's stamp is the same.
  uint32_t getCellsStamp() const { return m_uCellsStamp; }
  const Vec3i& getZAxis() const { return m_zAxis; }
  const Vec3i& getXAxis() const { return m_xAxis; }
  const Vec3i& getSize() const { return m_size; }
  // Places the shape as the box [position, position + size) with unturned axes (blocks that are
  // cut take this form); refused as a whole when the position or size would be.
  bool setBox(const Vec3i& position, const Vec3i& size);
  // Whether the stream can carry the position and size as they are.
  static bool fitsStream(const Vec3i& position, const Vec3i& size);
  uint32_t getColor() const { return m_uColor; }
  void setColor(uint32_t uColor) { m_uColor = uColor; }
  // What may not be done to the shape (ShapeRestriction bits): its body's restrictions, except the
  // bits its part's definition fixes, which the definition decides. While the game does not enforce
  // restrictions only ConvertToDynamic is kept.
  uint8_t getRestrictionFlags() const;
  // False while the shape, or the body it is in, is already being destroyed or unloaded, or once
  // it is in no body: a removal asked for now would name a shape that is going anyway.
  bool canBeRemovedNow() const;

  // The cells the shape covers in its body's grid: [min, max) of the turned size from the
  // position. Shapes turn about their origin cell, so a negative axis grows toward lower cells.
  // In the header: the shape passes of a large creation ask for it for every changed shape.
  void getCellBounds(Vec3i& min, Vec3i& max) const {
    const Vec3i yAxis{m_zAxis.y * m_xAxis.z - m_zAxis.z * m_xAxis.y,
                      m_zAxis.z * m_xAxis.x - m_zAxis.x * m_xAxis.z,
                      m_zAxis.x * m_xAxis.y - m_zAxis.y * m_xAxis.x};
    // The far corner of the shape in the body's grid, relative to the origin cell.
    const Vec3i extent = m_xAxis * m_size.x + yAxis * m_size.y + m_zAxis * m_size.z;
    for (int i = 0; i < 3; ++i) {
      const int32_t iFar = m_position[i] + extent[i];
      min[i] = std::min(m_position[i], iFar);
      max[i] = std::max(m_position[i], iFar);
      if (min[i] == max[i]) ++max[i];
    }
  }
  // How the shape is drawn as a part: its definition, the centre of its cells in the body's grid
  // (metres) turned by its axes, its size, colour and kind (Slant for a slant, else Part). Blocks
  // are drawn in their body's grid instead; the record is still theirs.
  PartRenderRecord getRenderRecord() const;
  // The turn of the shape from its axes (x and z, y completing a right-handed frame); the identity
  // for axes that are not unit axes.
  Quat getRotation() const;
  // Moves and turns the shape by a transform of its grid, with the cells its joints attach at
  // (the joints' own ends are the caller's). A block becomes the unturned box of its new cells.
  void applyTransform(const GridTransform& grid);

  // Joints hosted by the shape, each at the cell of the body's grid it attaches at.
  struct JointAttachment {
    uint32_t uJointId;
    Vec3i position;
  };
  // A joint attached while the shape is in a body joins the body's joint set (once registered).
  void addJoint(uint32_t uJointId, const Vec3i& position);
  const std::vector<JointAttachment>& getJoints() const { return m_vecJoints; }
  // The ids of the joints the shape hosts at one cell, in the order they were added.
  std::vector<uint32_t> findJointsAt(const Vec3i& position) const {
    std::vector<uint32_t> vecIds;
    for (const JointAttachment& a : m_vecJoints)
      if (a.position == position) vecIds.push_back(a.uJointId);
    return vecIds;
  }
  // The joint leaves the shape, and its body's joint set unless its other end is on that body.
  void removeJoint(uint32_t uJointId);
  // Every joint attachment goes over to the other shape at its cell, and each joint fnJoint finds
  // re-links its ends from this shape to the other (a shape swallowed by another); this shape is
  // left without joints. Nothing for the shape itself.
  void transferJointsTo(ChildShape& other, const std::function<std::shared_ptr<Joint>(uint32_t)>& fnJoint);

  uint32_t m_uControllerId = 0;
  // The render instance handle of the creation renderer; 0xFFFFFFFF while the shape has none.
  uint64_t m_uRenderId = 0xFFFFFFFFu;
  // The shape group the shape entered the world with (-1: none), and whether it is the group's root.
  int32_t m_iShapeGroupId = -1;
  bool m_bShapeGroupRoot = false;
  // The child indices of the shapes of the same body whose pipe openings meet one of this shape's
  // (kept symmetric by the body's neighbour updates).
  std::set<int32_t> m_setPipeLinks;
  // Set by a blueprint import (0 otherwise) and handed on to the pieces of a cut block: only blocks
  // of equal tags merge, and of two overlapping shapes the one with the greater tag comes first.
  int32_t m_iImportTag = 0;

private:
  int32_t m_iChildIndex = -1;
  std::vector<JointAttachment> m_vecJoints;
  // The body m_pBody points to, for the record writers: they read the body of every shape of a
  // creation, a save on several threads at once, and a reference taken for each read is a write
  // to the body's one shared count that every thread then waits for. Good only while m_pBody has
  // not expired and on the thread that owns the game's objects (or while it waits for the
  // writers): a body goes only there.
  const RigidBody* m_pBodySeen = nullptr;
  const RigidBody* bodyWhileAlive() const { return m_pBody.expired() ? nullptr : m_pBodySeen; }

  // The body lets go of the joint unless another of its shapes still holds it.
  void leaveBodyJointSet(uint32_t uJointId) const;
};
