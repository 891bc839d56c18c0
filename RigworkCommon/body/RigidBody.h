#pragma once
// A body of a creation: the rigid group of child shapes that moves as one. Static bodies stand
// still, dynamic bodies are simulated; the creation id names the creation the body belongs to.
#include "body/BodyCompound.h"
#include "body/PartRenderRecord.h"
#include "core/ShapeGridData.h"
#include "core/math/Aabb.h"
#include "core/math/MathTypes.h"
#include "core/memory/Aligned16Base.h"
#include "network/NetObj.h"

#include <LinearMath/btTransform.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

class BodyPhysicsProxy;
class ChildShape;
class Joint;
class RigidBody;
struct GridTransform;

// The grid transform from pB's grid into pA's, inverse(A) x B of their placements (a null body
// stands for the world grid): false when the two grids do not meet cell for cell (turned by other
// than quarter turns, or apart by part of a cell).
bool gridTransformBetween(const RigidBody* pA, const RigidBody* pB, GridTransform& out);
// A grid transform as a rigid transform in metres: the basis columns are its axes, the origin its
// shift x 0.25.
btTransform toRigidTransform(const GridTransform& grid);

// A dynamic body's motion at a server tick as the host sent it: the simulated body's pose (its
// centre of mass) and velocities, and a byte of the revision's low 7 bits with bit 7 set while the
// body was awake.
struct BodyTickState {
  uint32_t uTick = 0;
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 origin{0.0f};
  Vec3 linearVelocity{0.0f};
  Vec3 angularVelocity{0.0f};
  uint8_t uRevisionByte = 0;
};

class RigidBody : public NetObj, public Aligned16Base {
public:
  // A body rebuilt from a stream before its data is read: the identity placement.
  explicit RigidBody(uint32_t uId) : NetObj(uId) {}
  // A new body of a world at its placement; the second form keeps the rotation as given.
  RigidBody(uint32_t uId, uint16_t uWorldId, const btTransform& transform)
      : NetObj(uId), m_transform(transform) {
    setWorldId(uWorldId);
  }
  RigidBody(uint32_t uId, uint16_t uWorldId, const Vec3& origin, const Quat& rotation) : NetObj(uId) {
    setWorldId(uWorldId);
    setPlacement(origin, rotation);
  }

  // Records. Create data: the world id (16 bits), then the kind's placement; state: the
  // restriction byte, then the kind's. Every kind but the ghost is kept in the save.
  uint8_t getType() const override { return NetObjType::RigidBody; }
  bool isPersistent() const override { return !isGhostBody(); }
  // World id and the x/y extent of the creation's box.
  void writeDatabaseKeys(BitStream& stream) const override;
  void writeDatabaseData(BitStream& stream, bool bToDatabase) const override;
  // False (refused) when the record ends before the data does.
  bool readDatabaseData(BitStream& stream, bool bFromDatabase) override;
  void writeState(BitStream& stream, bool bToDatabase) const override;
  // A client reports a state received for a body that holds no shapes, and keeps the state.
  void readState(BitStream& stream, bool bFromDatabase) override;
  // The revision counts on the host only; the change stamp moves on both sides (see hasChanged).
  void setChanged() override;
  // After a load: a body that came without shapes asks for its destruction; any other has its
  // pieces checked for having come apart (BodyHooks::fnQueueSplitCheck), so a body stored in
  // pieces that touch nowhere comes back as one body for each.
  void validate() override;

  // Whether the body changed after the given game tick: every change (and every state received)
  // stamps the body with the tick in progress + 1, so a script that remembers the tick it last
  // looked at learns whether to look again. A body never changed reports no change.
  bool hasChanged(uint32_t uTick) const { return uTick < m_changedTick; }
  uint32_t getChangedTick() const { return m_changedTick; }

  int32_t getBodyId() const { return static_cast<int32_t>(getId()); }
  virtual bool isStaticBody() const { return false; }
  bool isDynamicBody() const override { return false; }
  virtual bool isGhostBody() const { return false; }
  int32_t getCreationId() const override { return m_iCreationId; }
  // A body on a lift is a static body the lift carries (m_iLiftId > 0).
  bool isOnLift() const { return m_iLiftId > 0; }
  // A static body a creation import or the blueprint reader marked (m_iLiftId == -2).
  bool isLiftIdMarked() const { return isStaticBody() && m_iLiftId == -2; }
  // A byte that differs from the body's restrictions is stored and marks the body changed.
  void setRestrictionFlags(uint8_t uFlags) {
    if (uFlags == m_uRestrictions) return;
    m_uRestrictions = uFlags;
    setChanged();
  }
  // The restriction bits a body made to stand in for another takes over: all but convert to
  // dynamic, which belongs to the kind of body.
  static constexpr uint8_t kCarriedRestrictions = 0x7F;
  void takeRestrictionsOf(const RigidBody& other) {
    setRestrictionFlags(uint8_t(other.m_uRestrictions & kCarriedRestrictions));
  }
  // Where a body whose saved placement is not a number (or not finite) is put instead, upright.
  static inline const Vec3 kFallbackOrigin{0.0f, 0.0f, 16.0f};
  // The world the body is placed in; its parts and their scripts belong to it.
  void setWorldId(uint16_t uWorldId) { m_uWorldId = uWorldId; }

  // The body's frame in metres. While its proxy is in the physics world the frame comes from the
  // proxy: as simulated, as the last tick left it (readable while the world steps), and as drawn
  // (the correction blend while one runs); without one, all three are the grid placement.
  btTransform getPhysicsTransform() const;
  btTransform getTickTransform() const;
  btTransform getInterpolatedTransform() const;
  // The stored placement: the body's world transform (basis rows, origin in metres), the truth
  // while no proxy simulates the body. Its grid origin and rotation are read from it.
  const btTransform& getPlacementTransform() const { return m_transform; }
  // The placement becomes the transform as given.
  void setTransform(const btTransform& transform);
  // Host, after the frame's physics steps: a body the physics moves takes its placement from its
  // proxy (a dynamic body also notes on the proxy whether it sleeps). A body without shapes, one
  // that stands (a static body off any lift, a ghost) or whose proxy has no simulated body is left
  // as it is; a body the physics should move but that has no proxy is reported, as is a call on a
  // client.
  virtual void syncFromPhysics() {}
  // The placement from a grid origin (metres) and a rotation; the rotation is kept as given beside
  // the basis until the placement next changes, so that the body's records give back the very
  // quaternion they were read with (a basis does not give back its quaternion's low bits or sign).
  void setPlacement(const Vec3& origin, const Quat& rotation);
  // Only the origin moves; the rotation (and the quaternion kept with it) stays.
  void setGridOrigin(const Vec3& origin);
  // Only the rotation turns (kept as given, as above); the origin stays.
  void setGridRotation(const Quat& rotation) { setPlacement(getGridOrigin(), rotation); }
  Vec3 getGridOrigin() const;
  Quat getGridRotation() const;
  // Renewed with every change of the placement and never the same for two bodies (nor 0): what
  // was worked out from a body's placement still holds while its stamp is the same.
  uint64_t getPlacementStamp() const { return m_uPlacementStamp; }
  // The box of the body's compound under its physics transform, kept in m_worldAabbMin/Max. A body
  // without child shapes keeps the box it had (an inverted box is reported and not stored).
  void recalculateWorldAabb();
  Vec3 m_worldAabbMin{0.0f};
  Vec3 m_worldAabbMax{0.0f};

  // --- child shapes ---
  // The shape becomes the body's last child: it takes the next index and this body, an empty
  // neighbour list, no pipe links and the end of the compound, then its touching lists (the
  // creation layer's neighbour update). A body's first child starts the lists and the compound
  // afresh (a body built elsewhere may bring lists naming another list's children). Refused (false,
  // asserted) for a shape that is in a body, and (reported) without the shape side's hooks.
  bool addChildShape(const std::shared_ptr<ChildShape>& pShape);
  // Many shapes become the body's last children at once, in their order (an imported creation's):
  // each as addChildShape would take it, but the compound's tree takes them together, and only
  // then does each find its touching lists among the children before it, so the lists and links
  // are those of adding them one by one. Shapes already in a body are refused (asserted) and
  // left out. The number that entered.
  size_t addChildShapes(const std::vector<std::shared_ptr<ChildShape>>& vecShapes);
  // The shape leaves: its index goes from the neighbour lists and pipe links of the others, the
  // last child moves into the gap with its index, list, compound child and links, and the shape
  // keeps no links, no index and no body. False (asserted) for a shape that is not this body's.
  bool removeChildShape(const ChildShape& shape);
  // The same two over a child list that the body does not hold (a body being built on a worker,
  // whose shapes enter the real body later): the list takes the place of the body's own.
  static bool addChildShapeTo(const std::shared_ptr<RigidBody>& pBody,
                              std::vector<std::shared_ptr<ChildShape>>& vecChildren,
                              const std::shared_ptr<ChildShape>& pShape);
  static bool removeChildShapeFrom(RigidBody& body, std::vector<std::shared_ptr<ChildShape>>& vecChildren,
                                   int32_t iIndex);
  // The touching lists and pipe links let go of the child at the index, and the last child moves
  // into its gap in the child list and the lists (its index with it); the compound is the
  // caller's. The second form over a builder's own child list.
  void removeShapeNeighbours(int32_t iIndex);
  static void removeShapeNeighbours(RigidBody& body, std::vector<std::shared_ptr<ChildShape>>& vecChildren,
                                    int32_t iIndex);
  // The shape at an index; empty (asserted) for an index out of range.
  std::shared_ptr<ChildShape> getChildShape(uint32_t uIndex) const;
  uint32_t getShapeCount() const { return uint32_t(m_shapeVector.size()); }
  const std::vector<std::shared_ptr<ChildShape>>& getChildShapes() const { return m_shapeVector; }
  // The child index of the shape in this body's list, -1 when the body does not hold it.
  int32_t findChildIndex(const ChildShape& shape) const;
  // Lets go of every child at once (the shapes keep their own links); the lists and compound are
  // started afresh by the next shape that enters. The mass and the joint set go with the children.
  void releaseChildShapes() {
    m_shapeVector.clear();
    m_mass = 0.0f;
    m_joints.clear();
  }

  // --- mass and joints, kept as child shapes enter and leave ---
  // The sum of the child shapes' collision shape masses (kg), each as it was when the shape
  // entered; 0 for an empty body.
  float getMass() const { return m_mass; }
  float m_mass = 0.0f;
  // Every joint attached to a child shape of the body, at either end. The shapes' joint lists
  // name joints by id; the creation layer keeps this set in step as joints attach and detach.
  std::unordered_set<std::shared_ptr<Joint>> m_joints;
  // A joint attached to one of the body's shapes (nothing for null).
  void insertJoint(const std::shared_ptr<Joint>& pJoint) {
    if (pJoint) m_joints.insert(pJoint);
  }
  // The joint with the id leaves the set (nothing when it is not there).
  void eraseJoint(uint32_t uJointId);
  // The joints of the set that are not being destroyed, in id order (the set's own order differs
  // from run to run); with bOnlyFromOtherBodies, a joint whose end B is on this body is left out
  // (a joint without end B counts as leading elsewhere).
  std::vector<std::shared_ptr<Joint>> collectJoints(bool bOnlyFromOtherBodies) const;
  // Marks every joint of the set changed.
  void setJointsChanged() const;
  // Visits this body (with no joint) and every body reached through joints, each once, depth
  // first in joint id order: the visitor gets the body and the joint it was reached through.
  // Without the creation layer's shape lookup only this body is visited.
  void walkJointGraph(
      const std::function<void(const std::shared_ptr<RigidBody>&, const std::shared_ptr<Joint>&)>& fnVisit);
  // The body's whole creation, itself included.
  void collectConnectedBodies(std::set<std::shared_ptr<RigidBody>>& setOut);

  // The compound's box under the identity in cells: each bound x 4, rounded half away from zero.
  // A body without children keeps the box it had.
  void recalculateLocalAabb();
  // The last local box; asserted when it was never computed (or the body is empty).
  void getLocalAabb(Vec3i& outMin, Vec3i& outMax) const;
  Vec3i m_localAabbMin{0, 0, 0};
  Vec3i m_localAabbMax{0, 0, 0};

  // The body as drawn on its own: its block grid, the records of its child shapes that are no
  // blocks in child order, then those of the joints its shapes host that end on another body (or
  // nowhere) and whose part the shape database knows.
  PartRenderRecords collectPartRenderRecords() const;

  // The bodies as blueprint text: the compact JSON of the blueprint writer followed by a line
  // feed; empty when the writer fails or none is registered (reported). The set's bodies are
  // written in body id order, so that the same bodies always give the same text.
  static std::string exportBodiesToBlueprintText(const std::set<std::shared_ptr<RigidBody>>& setBodies,
                                                 uint8_t uOptions);
  static std::string exportBodiesToBlueprintText(const std::vector<std::shared_ptr<RigidBody>>& vecBodies,
                                                 uint8_t uOptions);

  // The body's block grid, made with the body: the creation manager enters each block as its
  // graphics are made and takes it out as it leaves or changes; the body's render entry and its
  // part render records hand it out. Never null.
  std::shared_ptr<ShapeGridData> m_shapeGridData = makeShapeGrid();

  // Set by the creation manager while the body's proxy is in its world's physics.
  bool m_isInWorld = false;
  bool getIsInWorld() const { return m_isInWorld; }

  // The game tick + 1 of the body's last change or received state; 0 while it never changed.
  uint32_t m_changedTick = 0;

  // Every child shape goes over to the other body, the last one first, through the creation
  // manager; the second form hands each shape to the callback between leaving and entering. A
  // missing body, this body itself, or no creation manager: nothing moves.
  void moveAllShapesTo(const std::shared_ptr<RigidBody>& pOther);
  void moveAllShapesToWith(const std::shared_ptr<RigidBody>& pOther,
                           const std::function<void(ChildShape&)>& fnBetween);

  int32_t m_iCreationId = -1;
  // Restriction bits of the body (set means forbidden): 0x01 erase, 0x02 build, 0x04 paint,
  // 0x08 connect, 0x10 lift, 0x20 use, 0x40 destroy, 0x80 convert to dynamic.
  uint8_t m_uRestrictions = 0;
  // -1: never on a lift; > 0: the lift carrying the body; 0: its state named a lift that does not
  // exist; -2: marked by a creation import or the blueprint reader.
  int32_t m_iLiftId = -1;
  // For each child index, the child indices of the shapes of this body it touches face to face. The
  // relation is kept symmetric by the creation manager as shapes enter and leave the body; an index
  // can stand twice in a list when both of a blueprint's neighbour passes found the pair.
  std::vector<std::vector<int32_t>> m_vecShapeNeighbours;
  // The child shapes' collision shapes as one compound, child i for child index i, kept in step
  // with the children and the neighbour lists by the creation manager; its tree of child boxes
  // gives the neighbour candidates of a shape.
  BodyCompound m_compound;
  // The child shapes in child-index order.
  std::vector<std::shared_ptr<ChildShape>> m_shapeVector;

protected:
  // The body's grid through the tracked allocation (tagged with this file and line); when memory
  // runs out it throws std::bad_alloc, so that the body's own allocation fails and yields null.
  static std::shared_ptr<ShapeGridData> makeShapeGrid();

private:
  static uint64_t nextPlacementStamp();
  // Where the body stands in its world: rotation as basis rows, origin in metres. Bodies put on a
  // lift turn with the lift's rotation. Written only through setTransform and setPlacement (and
  // setGridOrigin), which renew the placement stamp.
  btTransform m_transform = btTransform::getIdentity();
  // The quaternion the rotation was last given as, while m_bKeptRotation is set.
  Quat m_keptRotation{1.0f, 0.0f, 0.0f, 0.0f};
  bool m_bKeptRotation = false;
  uint64_t m_uPlacementStamp = nextPlacementStamp();

protected:
  // What a kind adds to the create data and the state (nothing for the ghost).
  virtual void writeKindData(BitStream&, bool /*bToDatabase*/) const {}
  virtual bool readKindData(BitStream&, bool /*bFromDatabase*/) { return true; }
  virtual void writeKindState(BitStream&, bool /*bToDatabase*/) const {}
  virtual void readKindState(BitStream&, bool /*bFromDatabase*/) {}
};

class StaticBody : public RigidBody {
public:
  using RigidBody::RigidBody;
  uint8_t getSubType() const override { return 1; }
  bool isStaticBody() const override { return true; }
  // Only a body a lift carries moves.
  void syncFromPhysics() override;

  // Host: every child shape of the other body comes over into this body's grid, the last first,
  // with the ends of the joints at them (the joints the other hosts are hosted here from now on);
  // the other leaves its lift and is marked for destruction. Refused (false, nothing changes)
  // for no body, this body itself, a body of another world, one of either side being destroyed or
  // unloaded, and grids that do not meet cell for cell (reported).
  bool attachBody(const std::shared_ptr<RigidBody>& pOther);
  // Host: the other body's shapes come over as in attachBody; every other body of its creation is
  // rebuilt as a new body of its kind (a static body stays static, the others come to rest) whose
  // grid is carried along the same way, so that every joint end keeps its cell, and the old
  // bodies are marked for destruction. Refused as attachBody, and also when this body belongs to
  // the other's creation; a body whose copy cannot be made keeps its shapes and stays.
  bool absorbCreation(const std::shared_ptr<RigidBody>& pOther);

protected:
  // The grid rotation as 16 raw bytes (x, y, z, w), the origin as three floats; the lift id.
  void writeKindData(BitStream& stream, bool bToDatabase) const override;
  bool readKindData(BitStream& stream, bool bFromDatabase) override;
  void writeKindState(BitStream& stream, bool bToDatabase) const override;
  void readKindState(BitStream& stream, bool bFromDatabase) override;
};

class DynamicBody : public RigidBody {
public:
  using RigidBody::RigidBody;
  uint8_t getSubType() const override { return 2; }
  bool isDynamicBody() const override { return true; }
  void syncFromPhysics() override;

  // --- tick data (message 24): 13 floats and the revision byte, 53 bytes ---
  bool hasTickData() const override { return true; }
  // Host: a body with an awake proxy within 32 m of the user's character (the save database, user
  // 0, takes every one).
  bool isTickRelevantTo(uint64_t uUserId) const override;
  // Host: the simulated body's rotation (x, y, z, w), origin, linear and angular velocity, then the
  // byte. Without a proxy it sends the identity at rest, awake, and reports that once.
  void writeTickData(BitStream& stream) const override;
  // Client: keeps the state for the server tick among the last kTickStates (the oldest goes); a
  // record cut short or holding a value that is not finite is not kept, a missing byte reads as 0.
  void readTickData(uint32_t uServerTick, BitStream& stream) override;

  static constexpr uint32_t kTickStates = 10;
  enum class TickLookup : uint8_t { Empty = 0, Older = 1, Exact = 2, Newer = 3, Between = 4 };
  // The state of a tick, looked up from the newest back: Exact; Newer than every state (the newest
  // given); Older than every state (the oldest given); Between two states (the older given);
  // Empty when none was received.
  TickLookup findTickState(uint32_t uTick, BodyTickState& outState) const;
  uint32_t getTickStateCount() const { return m_uTickStateCount; }
  // Client, once per physics tick: the state the host sent for client tick uClientTick (named on
  // the host's clock by adding the tick lag) is put on the simulated body, which blends towards it,
  // but only an exact match sent for the body as this client knows it (the low 7 bits of its
  // revision byte agree). True when a state was applied. The first form takes the network
  // client's tick lag.
  bool applyTickState(uint32_t uClientTick);
  bool applyTickState(uint32_t uClientTick, int32_t iTickLag);
  // The low byte of the host's revision that came with the last network state: a tick state
  // belongs to the body as this client knows it when their low 7 bits agree.
  uint8_t getReceivedRevisionByte() const { return m_uReceivedRevisionByte; }

  // The velocities the simulated body starts with when its proxy is made (m/s, rad/s): zero for a
  // new body, the saved motion for a loaded one. A value that is not finite reads as zero.
  Vec3 m_initialLinearVelocity{0.0f};
  Vec3 m_initialAngularVelocity{0.0f};

protected:
  // Rotation (x, y, z, w), origin and the two velocities: with a proxy its simulated motion, else the
  // placement and the velocities it was made or loaded with. On the network the state adds the low
  // byte of the revision.
  void writeKindData(BitStream& stream, bool bToDatabase) const override;
  bool readKindData(BitStream& stream, bool bFromDatabase) override;
  void writeKindState(BitStream& stream, bool bToDatabase) const override;
  void readKindState(BitStream& stream, bool bFromDatabase) override;

private:
  std::array<BodyTickState, kTickStates> m_arrTickStates{};
  uint32_t m_uTickStateCount = 0;
  uint32_t m_uTickStateHead = 0; // where the next state goes
  uint8_t m_uReceivedRevisionByte = 0;
  mutable bool m_bMissingProxyReported = false;
};

// A body that others pass through: it takes part in queries but not in collisions.
class GhostBody : public RigidBody {
public:
  using RigidBody::RigidBody;
  uint8_t getSubType() const override { return 19; }
  bool isGhostBody() const override { return true; }
};

// A new static or dynamic body through the tracked allocation, its owner already bound so that it
// can hand out pointers to itself; empty (after the allocator's line) when memory runs out.
std::shared_ptr<RigidBody> makeRigidBody(uint32_t uId, bool bStatic);
