#pragma once
// The creations of the game: their bodies, joints, part controllers and shape groups by id, with
// the physics proxies they own, and the background check that splits a body whose shapes no
// longer touch into one body per connected cluster.
//
// Threads: registered and unregistered on the logic side while no physics pass or query runs;
// looked up from any thread in between. Split checks are queued and collected on the tick thread;
// only the check itself runs on a worker, on its own copy of the body's shape boxes.
#include "core/math/Aabb.h"
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"
#include "core/memory/IdTable.h"
#include "core/memory/RecordPool.h"
#include "creation/LoadedAreas.h"
#include "renderer/CreationRendering.h"

#include <LinearMath/btTransform.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

class ChildShape;
class CreationControllerPasses;
class ShapeGridData;
class Lift;
class Uuid;
class NetObj;
class ShapeGroup;

class BodyPhysicsProxy;
class DynamicBody;
class GhostBody;
class StaticBody;
class ControllerBase;
class Joint;
class JointPhysicsProxy;
class NetObjManager;
class RigidBody;

class CreationManager {
public:
  CreationManager();
  virtual ~CreationManager();
  CreationManager(const CreationManager&) = delete;
  CreationManager& operator=(const CreationManager&) = delete;

  // On the host an object registered before it was ever marked changed (revision 0) is marked
  // changed, so that the tick's queueing sends it. Removing a child shape, joint or controller on
  // the host requests its destruction and keeps it for the next tick's queueing, so that the users
  // learn that it went. A body the users may know goes by setWantsDestroy and the tick instead:
  // removeBody lets go of it at once (a body that never left the host, such as a failed import's).
  //
  // Each object is registered once: registering a taken id is refused (false) with a report of
  // what holds the id (the dump lines of the kind), and the first registration stays.
  bool addBody(const std::shared_ptr<RigidBody>& pBody, const std::shared_ptr<BodyPhysicsProxy>& pProxy);
  void removeBody(int32_t iBodyId);
  // A body whose destruction was requested is found only with bIncludeDestroyed; the other kinds
  // are never found once their destruction was requested (their records stay until the tick).
  std::shared_ptr<RigidBody> getBody(int32_t iBodyId, bool bIncludeDestroyed = false) const;
  std::vector<int32_t> getBodyIds() const;
  std::shared_ptr<BodyPhysicsProxy> getBodyProxy(int32_t iBodyId) const;

  bool addJoint(const std::shared_ptr<Joint>& pJoint,
                const std::shared_ptr<JointPhysicsProxy>& pProxy = nullptr);
  void removeJoint(uint32_t uJointId);
  // The render instance of a body's, a joint's or a controller's graphics, ~0u while it has none.
  uint32_t getBodyRenderId(int32_t iBodyId) const;
  uint32_t getJointRenderId(uint32_t uJointId) const;
  uint32_t getControllerRenderId(uint32_t uControllerId) const;
  std::shared_ptr<Joint> getJoint(uint32_t uJointId) const;
  // The joint's record, also while its destruction is pending; null without one.
  std::shared_ptr<Joint> findJointRecord(uint32_t uJointId) const;
  std::shared_ptr<JointPhysicsProxy> getJointProxy(uint32_t uJointId) const;
  // A joint whose state was read is attached to the child shapes it names (each end's joint list,
  // body A from shape A's body); a named shape that is missing or was never replicated is reported
  // and leaves that end unlinked.
  void linkJoint(Joint& joint);
  void unlinkJoint(Joint& joint);

  // Part controllers under their own id (the caller passes it: controllers are built above this
  // library). Each id is registered once; a taken id or an empty pointer is refused (false). The
  // controller classes live above this library, so the caller, which sees them, also hands over the
  // controller's network object, which the manager replicates.
  template <typename Controller>
  bool addController(uint32_t uControllerId, const std::shared_ptr<Controller>& pController) {
    return addControllerObject(uControllerId, pController, pController);
  }
  bool addController(uint32_t, std::nullptr_t) { return false; }
  void removeController(uint32_t uControllerId);
  std::shared_ptr<ControllerBase> getController(uint32_t uControllerId) const;
  const std::map<uint32_t, std::shared_ptr<ControllerBase>>& getControllers() const {
    return m_mapControllers;
  }
  // Moves whenever a controller is registered or leaves getControllers (main thread); never the
  // same for two different lists of the process.
  uint64_t getControllersRevision() const { return m_uControllersRevision; }
  // The whole-pass caller of the controllers' physics step and frame update; null (the default)
  // for the manager's own calls per controller. The caller outlives its registration.
  void setControllerPasses(CreationControllerPasses* pPasses) { m_pControllerPasses = pPasses; }

  // Child shapes by id. Merging puts the shape into the body as its next child; the body's
  // children are kept in child-index order. A new shape is drawn by the next tick, which writes a
  // block into its body's grid (an imported body's grid may hold it already: prebuildBodyBlocks).
  bool addChildShape(const std::shared_ptr<ChildShape>& pShape);
  void removeChildShape(uint32_t uShapeId);
  std::shared_ptr<ChildShape> getChildShape(uint32_t uShapeId) const;
  // Every registered child shape, in id order (the initial snapshot of a joining client).
  void collectChildShapes(std::vector<std::shared_ptr<NetObj>>& vecOut) const;
  void mergeIntoBody(const std::shared_ptr<ChildShape>& pShape, const std::shared_ptr<RigidBody>& pBody);
  // The same for many shapes entering one body together, in their order (an imported creation's):
  // the body takes them in one pass (RigidBody::addChildShapes), with the same lists and links.
  void mergeIntoBody(const std::vector<std::shared_ptr<ChildShape>>& vecShapes,
                     const std::shared_ptr<RigidBody>& pBody);
  // Takes the shape out of its body (the last child takes its index); it stays registered.
  void takeOutOfBody(uint32_t uShapeId);
  // Host edits of a body's shapes: the shape enters the body as its next child, a block first
  // growing into the aligned blocks of its kind beside it (outside shape groups); or it leaves the
  // body, the last child taking its index, and stays registered. Refused (false, nothing changes)
  // without the shape or the body, for a shape the body does not hold (removal) and by the thread
  // rule below; a body without a world or being destroyed, a shape already in a body (taken out of
  // it first) and a client are reported and carried on with.
  bool addShapeToBody(const std::shared_ptr<ChildShape>& pShape, const std::shared_ptr<RigidBody>& pBody);
  bool removeShapeFromBody(const std::shared_ptr<ChildShape>& pShape,
                           const std::shared_ptr<RigidBody>& pBody);
  const std::vector<std::shared_ptr<ChildShape>>& getBodyChildShapes(int32_t iBodyId) const;
  // An imported body shown in a world that is drawn: its block grid takes its block shapes as the
  // next tick would write them, and the grid's meshes are built beside the main thread, to become
  // the body's when it is first drawn (the tick's writes then change nothing). False when nothing
  // was started: no drawing, no blocks, or a body without its world's drawing.
  bool prebuildBodyBlocks(const std::shared_ptr<RigidBody>& pBody);
  // Moves every child shape of one body into another, the last first (each enters as the other's
  // next child); fnBetween, when set, gets each shape after it left and before it enters. The
  // joints a moved shape hosts hang on the other body. Nothing moves into the body itself or when
  // the thread rule below refuses either body.
  void moveAllShapesTo(RigidBody& from, const std::shared_ptr<RigidBody>& pTo,
                       const std::function<void(ChildShape&)>& fnBetween = {});
  // Moves every child shape of one body into another, shifted by a grid offset (cells).
  void moveChildShapes(int32_t iFromBodyId, const std::shared_ptr<RigidBody>& pTo, int32_t iDx, int32_t iDy,
                       int32_t iDz);

  // Host: takes the shape out of its body and the manager with everything hanging on it: the joints
  // it hosts are removed (their ids added to vecRemovedJoints) and let go of the shapes at their far
  // ends; a joint whose far end it is keeps its host and becomes free at that end again; its
  // controller and those of its joints are unregistered. False when the shape is not in the body.
  bool removeShapeWithJoints(const std::shared_ptr<RigidBody>& pBody, uint32_t uShapeId,
                             std::vector<uint32_t>& vecRemovedJoints);
  // Refused (false, nothing changes) by the thread rule below.
  //
  // Thread rule: the shapes of a registered body change only outside the frame's physics, audio,
  // trigger and render tasks; a body that is not registered yet may be built anywhere.
  bool mayChangeBodyShapes(const RigidBody& body) const;

  // A shape turns into another part of the same cell size, collision kind, interactable type and
  // (for scripted parts) script; anything else is refused with a logged reason and the shape stays
  // as it was. False also without a record or a body.
  bool upgradeShape(uint32_t uShapeId, const Uuid& uuid);

  // The joints a removal of the shape takes along: the ones it hosts.
  std::vector<uint32_t> getHostedJoints(const ChildShape& shape) const;

  // The world box of the body's creation (of the body alone while it has no creation id): its child
  // shapes' cells turned and placed by each body's grid. Empty for a creation without shapes.
  Aabb getCreationBounds(const RigidBody& body) const;

  // The bodies placed in the world, in id order.
  std::vector<std::shared_ptr<RigidBody>> getBodiesInWorld(uint16_t uWorldId) const;
  // Every registered body, in id order, handed to fn with no list made: for the checks that run
  // every frame (the placement ghost's). fn must not add or remove bodies.
  template <class Fn> void forEachBody(Fn&& fn) const {
    for (const auto& entry : m_mapBodyState)
      fn(entry.second.pBody);
  }
  // The joints of the body's joint set hosted by its shapes (body A is the body), in id order.
  std::vector<std::shared_ptr<Joint>> getBodyJoints(int32_t iBodyId) const;
  // Inserts the body and every registered body reachable from it through joints, each once (the
  // body's own joint walk).
  void collectConnectedBodies(const std::shared_ptr<RigidBody>& pBody,
                              std::set<std::shared_ptr<RigidBody>>& setOut) const;

  // Shape groups by id; a taken id or an empty pointer is refused (false).
  bool addShapeGroup(const std::shared_ptr<ShapeGroup>& pGroup);
  // Empty when none has the id or it is being destroyed.
  std::shared_ptr<ShapeGroup> getShapeGroup(int32_t iGroupId) const;
  // Host: removes every member shape of the group with its joints and controller, queues a split
  // check of each body that keeps shapes, marks each body left empty for destruction, then empties
  // the group and marks it for destruction. The removed joints are added to pRemovedJoints.
  void destroyShapeGroup(int32_t iGroupId, std::vector<uint32_t>* pRemovedJoints = nullptr);

  // Once a frame with at least one logic tick (uTickCount 1 or 2), on the main thread before the
  // frame's tasks, in this order: (host) the fall check every 2400 ticks, the loaded areas and the
  // unloading of the creations outside them; the finished split checks; the bodies whose revision
  // moved on since the physics last saw them (on the host with the other bodies of their creations
  // and their joints); (host) static bodies that left their lift become dynamic; new creation ids
  // for every group of jointed bodies among them; the controllers (tick, graphics, world-script
  // notices, removal); the joints' outdated constraints and instances; the bodies (proxy, render
  // instance, creation records, removal); the child shapes noted in the shape update set (block
  // grid or instance, removal); the joints' constraints and instances; the shape groups. On the host
  // every object visited is queued for every user; an object whose revision is negative loses its
  // record once its graphics and proxy were released and it was queued the last time.
  virtual void tick(uint32_t uTickCount);
  // A body whose state changed on this side: a lift moved it (on its world's physics task) or a
  // child shape's network state was read into it. Nothing here; the client's manager queues it for
  // its frame update. Any thread.
  virtual void queueBodyUpdate(uint32_t /*uBodyId*/) {}
  // Around every physics step of a world, on its physics task (reads the records only): before
  // it, on a client every dynamic body of the world applies the host's state for that client tick,
  // if it has one (DynamicBody::applyTickState), then the world's controllers and joint motors run
  // their step; after it, the joints whose body A is in the world update their angle.
  void prePhysicsTick(uint16_t uWorldId, uint32_t uClientTick);
  void postPhysicsTick(uint16_t uWorldId);
  // Once a frame after the frame's tasks: every controller's and joint's frame update.
  virtual void frameUpdate(double dFrameSeconds, uint32_t uTickCount);
  // Once a frame before drawing: every moving body (dynamic or on a lift) with a proxy and a slot
  // in the GPU transform store writes its drawn pose there, the interpolated one between ticks,
  // so that it moves smoothly at any frame rate; then every joint's hittable copy follows its
  // body A (updateJointCollision).
  virtual void updateTransforms();
  // Notes a registered child shape whose state, graphics or life changed, for the next tick
  // (ChildShape calls it from setChanged, bumpRevision, setWantsDestroy and setWantsUnload). A
  // shape's new place or size (a merge, a resize) comes without its body changing, so the body's
  // physics is rebuilt from its shapes at that tick as well, on either side.
  void noteChildShapeChanged(uint32_t uShapeId);
  // Every record torn down: shapes leave their bodies, everything is marked for destruction and
  // every map is emptied (the game's end).
  void removeAll();
  bool isRemovingAll() const { return m_bRemovingAll; }
  // Host: destruction of everything of a world (bodies, their shapes, the controllers and joints
  // whose graphics are in it).
  void destroyWorldObjects(uint16_t uWorldId);
  // Host: the shape leaves its body with everything attached (its joints are reported into
  // setJoints, its controller destroyed) and the bodies around it are woken. False without the
  // shape, without the body, or when the thread rule refuses the change (nothing changes then).
  bool removeShape(const std::shared_ptr<RigidBody>& pBody, uint32_t uShapeId,
                   std::set<std::shared_ptr<Joint>>& setJoints);
  // Host: cuts the cells [min, max) of the body's grid out of every block of the body they meet.
  // Each cut block leaves with the joints it hosts inside the box (reported into setJoints); what
  // is left of it stays as blocks of their own holding the joints on their side. mapRemoved gains
  // the cells taken away under each block's part uuid. The bodies around the box grown by 0.125 m
  // are woken even when no block was cut. False when no block was cut, or when the thread rule
  // refuses the change (nothing changes then). Restrictions are the caller's to check.
  bool removeBlocksInBox(const std::shared_ptr<RigidBody>& pBody, const Vec3i& min, const Vec3i& max,
                         std::map<Uuid, int64_t>& mapRemoved, std::set<std::shared_ptr<Joint>>& setJoints);
  // What removeBlocksInBox would count and report for the same box, changing nothing.
  void previewBlockRemoval(const std::shared_ptr<RigidBody>& pBody, const Vec3i& min, const Vec3i& max,
                           std::map<Uuid, int64_t>& mapRemoved,
                           std::set<std::shared_ptr<Joint>>& setJoints) const;

  // --- records ---
  struct BodyState {
    std::shared_ptr<RigidBody> pBody;
    std::shared_ptr<BodyPhysicsProxy> pProxy;
    bool bGraphics = false;
    // The body revision the physics last saw (the proxy's body revision); 0 before the first pass.
    int32_t iProxyRevision = 0;
    // The body's world box from its shapes' cells (empty without shapes).
    Aabb worldAabb;
    uint32_t uRenderId = ~0u;
    // The tick the body joined the manager.
    uint32_t uAddedTick = 0;
    // Its transform slot was made for meshes built ahead, before its drawing took it: given back
    // when the body goes without having been drawn.
    bool bTransformAhead = false;
  };
  // What a note of a change and the tick's checks read comes first, in one cache line where the
  // record's place allows.
  // What the tick reads of every noted shape, 72 bytes. Whether it waits in the update queue and
  // the cells it wrote into a block grid are kept beside it by its place (the note and the pass
  // write the one, a block's change reads the other): an unmoved shape's tick only reads this.
  struct ShapeState {
    std::shared_ptr<ChildShape> pShape;
    std::shared_ptr<RigidBody> pGraphicsBody;
    int32_t iBlockGraphicsRevision = 0;
    int32_t iPartGraphicsRevision = 0;
    // The sphere of its cells as last worked out, with the shape's cells stamp and the body's
    // placement stamp it was worked out at (0: none yet): a shape noted again in a body that did
    // not move keeps it.
    uint32_t uRegionCellsStamp = 0;
    // Its place in the record pool.
    uint32_t uPlace = 0;
    uint64_t uRegionPlacementStamp = 0;
    ChangedRegion region;
    // The centre and half extents of its cell box in the body's grid (metres), kept with the cells
    // stamp above: a moved body's shape turns and places them without reading its cells again.
    float localCentre[3] = {0, 0, 0};
    float localHalf[3] = {0, 0, 0};
  };
  struct JointState {
    std::shared_ptr<Joint> pJoint;
    std::shared_ptr<JointPhysicsProxy> pProxy;
    int32_t iProxyRevision = 0;
    int32_t iGraphicsRevision = 0;
    uint16_t uWorldId = 0xFFFF;
    uint32_t uRenderId = ~0u;
  };
  struct ControllerState {
    std::shared_ptr<ControllerBase> pController;
    std::shared_ptr<NetObj> pObject; // the same controller as a network object
    int32_t iGraphicsRevision = 0;
    bool bScriptNotified = false;
    uint16_t uWorldId = 0xFFFF;
    uint32_t uRenderId = ~0u;
  };
  // A creation: the bodies one group of joints holds together, rebuilt every tick.
  struct Creation {
    uint16_t m_uWorldId = 0;
    Aabb m_aabb;
    std::vector<int32_t> m_vecBodies;
  };
  // The hittable copies of the shown world's joints that a client keeps in its own collision world
  // (nothing here): all dropped when the shown world changes; one dropped when its joint went or
  // changed (the tick, for every joint before its constraint is checked); one made for a joint
  // brought up to date (the tick, after its constraint); each placed at the drawn pose once a
  // frame.
  virtual void clearJointCollisions() {}
  virtual void removeJointCollision(const std::shared_ptr<Joint>& /*pJoint*/) {}
  virtual void addJointCollision(const JointState& /*state*/) {}
  virtual void updateJointCollision(const std::shared_ptr<Joint>& /*pJoint*/) {}

  const BodyState* findBodyState(int32_t iBodyId) const;
  const ShapeState* findShapeState(uint32_t uShapeId) const;
  const JointState* findJointState(uint32_t uJointId) const;
  const ControllerState* findControllerState(uint32_t uControllerId) const;
  const std::map<int32_t, Creation>& getCreations() const { return m_mapCreations; }
  // The creation's box, NullAabb for an unknown creation.
  const Aabb& getCreationAabb(int32_t iCreationId) const;
  // The child shapes noted for the next tick, in id order.
  std::set<uint32_t> getShapeUpdates() const;
  int32_t getFallCheckCountdown() const { return m_iFallCheckCountdown; }

  // Loaded cells: the world code adds an entry when a cell's creations load and removes it when
  // they unload. The host's tick merges them into areas and unloads the creations outside them.
  std::vector<LoadedCell> m_vecLoadedCells;
  const std::vector<LoadedArea>& getLoadedAreas() const { return m_vecLoadedAreas; }
  // Host: rebuilds the areas (once per game tick) and lists the creations to unload.
  void updateLoadedAreas();
  const std::vector<int32_t>& getUnloadCreations() const { return m_vecUnloadCreations; }

  // The render instances of a world's creations: the client's creation rendering's instance of the
  // world (given this manager's sources on first use), null without one. Objects of a world
  // without an instance are not drawn.
  CreationRendering::WorldInstance* getWorldRendering(uint16_t uWorldId);
  // A world just added to the creation rendering: its objects are drawn again from the next tick
  // (those made before it had an instance were not drawn at all).
  void redrawWorld(uint16_t uWorldId);
  // The regions of static bodies of a world whose graphics changed in the last tick (for the
  // world's surfaces); the tick empties the lists it fills again.
  std::vector<ChangedRegion>& getChangedStaticRegions(uint16_t uWorldId);
  // The same regions as spheres {centre x, y, z, minus the radius}: where static structures of the
  // world changed since the last tick (scripts ask for them).
  std::vector<Vec4> getDirtySpheres(uint16_t uWorldId) const;
  // The block grid of a registered body (the body's own), null for an id without a body.
  const ShapeGridData* getBlockGrid(int32_t iBodyId) const;

  // Queues a check of whether the body still holds together, replacing a queued check of the same
  // body. The check runs in the background; its result is applied by tick, which gives every
  // cluster of shapes that no longer touches the largest one a body of its own. The flag is handed
  // through to the result.
  void queueBodySplit(const std::shared_ptr<RigidBody>& pBody, bool bFlag);
  // Collects the finished split checks and applies their results (called by tick).
  void collectSplitChecks();
  // Blocks until every queued split check has finished (their results wait for collection).
  void waitForSplitChecks();
  size_t getQueuedSplitCheckCount() const;

  // What a split check found: the clusters that leave the body, numbered 0, 1, ... from the
  // largest, and the (cluster, shape index) pairs of their shapes, ordered by shape index.
  struct SplitResult {
    int32_t iBodyId = -1;
    int32_t iRevision = 0;
    bool bFlag = false;
    uint64_t uSequence = 0;
    uint32_t uLeavingClusters = 0;
    std::vector<std::pair<uint32_t, uint32_t>> vecLeaving;
    // The body's shape ids when queued, index by index: a result is only applied to the same list.
    std::vector<uint32_t> vecShapeIds;
  };
  // The completion of a split check. A result for a body that changed since it was queued is
  // dropped with a warning and the body is checked again.
  void applySplitResult(const SplitResult& result);

  // The split check itself (any thread), over a copy of a body's neighbour lists (entry i: the
  // child indices shape i touches): the clusters of shapes that reach each other through the lists,
  // sorted largest first; the first stays, the rest leave. Indices outside the lists are no
  // neighbours. A set cancel flag ends the search early with no clusters.
  static SplitResult findSplit(const std::vector<std::vector<int32_t>>& vecNeighbours,
                               const std::atomic<bool>* pCancel = nullptr);
  // The clusters alone, in the order of their lowest shape index, each in the order a depth-first
  // walk from that shape meets its shapes; empty when cancelled.
  static std::vector<std::vector<uint32_t>>
  findShapeClusters(const std::vector<std::vector<int32_t>>& vecNeighbours,
                    const std::atomic<bool>* pCancel = nullptr);
  // A static body that may fall becomes dynamic (the old body is marked for destruction): not one
  // whose restrictions or shapes forbid it, not one on a lift (the lift lets go of the bodies it no
  // longer carries instead), not one resting on the ground of its world. Empty otherwise.
  std::shared_ptr<RigidBody> tryMakeDynamic(const std::shared_ptr<RigidBody>& pBody);

  // Host: a new body of the kind with an id of kind 0, its grid placed at origin and turned by
  // rotation in the world, registered without a proxy (the tick builds it). A placement or velocity
  // component that is not a number is reported and the body is still made. Empty on a client
  // (reported) and when memory runs out (the allocator's line).
  std::shared_ptr<StaticBody> createStaticBody(const Vec3& origin, const Quat& rotation, uint16_t uWorldId);
  std::shared_ptr<DynamicBody> createDynamicBody(const Vec3& origin, const Quat& rotation, uint16_t uWorldId,
                                                 const Vec3& vInitialLinearVelocity,
                                                 const Vec3& vInitialAngularVelocity);
  std::shared_ptr<GhostBody> createGhostBody(const Vec3& origin, const Quat& rotation, uint16_t uWorldId);
  // Host: a new joint of the part's kind (bearing, spring, piston or generic rotational) in the
  // colour, with an id of kind 1, registered (its constraint follows with the tick). Empty on a
  // client (reported), for a uuid that names no joint, and when memory runs out.
  std::shared_ptr<Joint> createJoint(const Uuid& uuid, uint32_t uColor);
  // Host: the part's controller (its id from the shape database), hosted by the shape or the joint
  // and registered. Empty on a client (reported), for a part without a controller, and without the
  // controller classes (CreationControllerHooks::fnHost). fnBeforeRegistration is the placing
  // handler's own set-up of the hosted controller (an item stack's count, a carried part's items),
  // run before registration makes the controller's containers, so a carried chest keeps its size.
  std::shared_ptr<ControllerBase>
  createShapeController(const Uuid& uuid, const std::shared_ptr<ChildShape>& pShape,
                        const std::function<void(ControllerBase&)>& fnBeforeRegistration = {});
  std::shared_ptr<ControllerBase> createJointController(const Uuid& uuid,
                                                        const std::shared_ptr<Joint>& pJoint);

  // Rebuilds a body as a static (or dynamic) body with a new id at the given grid placement: its
  // child shapes move over in their cells, joints hosted on it follow, its creation and its
  // restrictions but convert-to-dynamic (which belongs to the kind of body) stay. The old body is left
  // registered for the caller to mark destroyed. Empty for a missing body, one being destroyed, or without an
  // id provider.
  std::shared_ptr<RigidBody> convertBody(const std::shared_ptr<RigidBody>& pBody, bool bStatic,
                                         const Vec3& gridOrigin, const Quat& gridRotation);
  // A body replaced by one of another kind: a new body in the old one's world (a dynamic copy at the
  // old placement at rest, a static or ghost copy at the transform given) takes the old body's
  // restriction bits but the convert-to-dynamic bit, and every child shape moves over (joints
  // follow). The old body is left empty, to ask for its destruction when it is next validated.
  // Empty, moving nothing, unless the old body is of a kind the copy is made from (dynamic: a static
  // body holding shapes; static: dynamic or ghost; ghost: static or dynamic) and not on its way out.
  std::shared_ptr<DynamicBody> makeDynamicCopy(const std::shared_ptr<RigidBody>& pStatic);
  std::shared_ptr<StaticBody> makeStaticCopy(const std::shared_ptr<RigidBody>& pBody,
                                             const btTransform& transform);
  std::shared_ptr<GhostBody> makeGhostCopy(const std::shared_ptr<RigidBody>& pBody,
                                           const btTransform& transform);
  // Host: removes the body's child shapes one by one with the joints each hosts (a joint that
  // merely ends on a shape waits for its own host), marking each joint, shape and finally the body
  // for destruction; fnShapeGone hears each removed shape's cells [min, max) in the body's grid.
  // The shape groups whose root shape went are added to setGroups.
  void dismantleBody(const std::shared_ptr<RigidBody>& pBody, std::set<int32_t>& setGroups,
                     const std::function<void(const Vec3i& min, const Vec3i& max)>& fnShapeGone);

private:
  // Wakes the bodies of the body's world touching its cells' box grown by 0.125 m on every side.
  void wakeAroundCells(const RigidBody& body, const Vec3i& min, const Vec3i& max) const;
  struct SplitCheckQueue;
  // The lines of a refused duplicate registration.
  void logParentBodyDump(const RigidBody& body, bool bShapeCount) const;
  void logJointEndDump(const Joint& joint, bool bSideA) const;
  void logControllerDump(uint32_t uControllerId) const;
  // Takes the shape out of the body's children: the last child takes its index, and the body's
  // neighbour lists and the pipe links follow (RigidBody::removeChildShape).
  void eraseBodyChild(RigidBody& body, const ChildShape& shape);
  // A body that gained, lost or changed a shape: its physics proxy is behind and the next tick
  // builds it again, so that rays and contacts meet what the body holds.
  void markProxyBehind(const RigidBody& body);
  // A shape of a static body keeps the ground clutter out of its box: entered into the world's
  // terraforming index when it joins the body (in the synchronised phase, in a world with an
  // index) and taken out with the box it was entered with when it leaves (a shape joining another
  // body is taken out of its old place first).
  void indexGroundBox(const RigidBody& body, const ChildShape& shape);
  void unindexGroundBox(uint32_t uShapeId);
  struct GroundBox {
    uint16_t uWorldId = 0;
    Vec3 min{0.0f}, max{0.0f};
  };
  std::unordered_map<uint32_t, GroundBox> m_mapGroundBoxes;
  // A new registered body for shapes leaving the body: static in the body's place for a static or
  // ghost body; dynamic for a dynamic body, where it is simulated (at rest without a proxy),
  // moving as those shapes' mass centre moves with the body. Empty when it cannot be made.
  std::shared_ptr<RigidBody> splitOffBody(const RigidBody& body,
                                          const std::vector<const ChildShape*>& vecShapes);
  // Moves a registered shape from its body into another body (both registered).
  void moveShapeToBody(const std::shared_ptr<ChildShape>& pShape, const std::shared_ptr<RigidBody>& pTo);

  // The body layer's hooks and the physics layer's proxy lookups, filled while the manager lives.
  static void installBodyHooks();
  static void clearBodyHooks();
  // A revision of the controller list never given before in the process.
  static uint64_t nextControllersRevision();

  // The tick's passes over the records, in the tick's order (pNet queues on the host):
  // the bodies whose physics is behind, static bodies off their lift made dynamic and the new
  // creation ids; the controllers; the joints' releases; the bodies and creations; the noted shapes.
  void tickChangedBodies(bool bServer, NetObjManager* pNet);
  void tickControllers(uint32_t uTickCount, bool bServer, NetObjManager* pNet);
  void tickJointReleases(bool bServer, NetObjManager* pNet);
  void tickBodies(bool bServer, NetObjManager* pNet);
  void tickShapes(bool bServer, NetObjManager* pNet);
  void destroyFallenBodies();
  void unloadCreations();
  void unloadObject(const std::shared_ptr<NetObj>& pObject);
  void unloadController(uint32_t uControllerId);
  void updateBodyState(BodyState& state);
  void releaseBodyPhysics(BodyState& state);
  // Gives back the transform slot meshes built ahead took, when the body was never drawn.
  static void releaseTransformAhead(BodyState& state);
  // An object whose destruction was requested and whose id is taken over before the tick let go
  // of it: its last state goes to the users at once.
  static void queueLastState(const std::shared_ptr<NetObj>& pObject);
  void releaseShapeForDestruction(ChildShape& shape);
  void releaseJointState(JointState& state);
  void updateJointState(JointState& state);
  // Springs' and pistons' pieces on the body: stretched to the distance between the joint's ends.
  void stretchJointPieces(BodyPhysicsProxy& proxy) const;
  void updateControllerState(ControllerState& state);
  // A body's grid placement as a matrix, made once for the run of its shapes that a pass meets
  // together (the shape pass meets them in id order, which keeps a body's shapes mostly together).
  struct GridFrame {
    // The body whose placement stamp was read last, and that stamp: read once per run of its shapes.
    const RigidBody* pStampBody = nullptr;
    uint64_t uPlacementStamp = 0;
    const RigidBody* pBody = nullptr;
    // The grid's rotation by columns, each entry's magnitude (turns a box's half extents) and the
    // grid's origin, each column four floats (the last 0) that the sphere's arithmetic takes whole.
    alignas(16) float rotation[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    alignas(16) float absRotation[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    alignas(16) float origin[4] = {0, 0, 0, 0};
    // Where that body's changed regions go (its world's static list when static, its world's
    // instance), looked up once for the run of its shapes.
    const RigidBody* pTargetsBody = nullptr;
    std::vector<ChangedRegion>* pStaticRegions = nullptr;
    CreationRendering::WorldInstance* pRendering = nullptr;
  };
  // pFrame: the last body's placement, kept while the caller knows no body moves (one pass).
  // The release reports the region the shape leaves (true, into pReleased when given); an update in
  // the same pass reports pReleased again when the shape stayed in that body, the same region.
  bool releaseShapeGraphics(ShapeState& state, GridFrame* pFrame = nullptr,
                            ChangedRegion* pReleased = nullptr);
  void updateShapeGraphics(ShapeState& state, GridFrame* pFrame = nullptr,
                           const ChangedRegion* pReleased = nullptr);
  // The sphere around the shape's cells placed by the body's grid.
  ChangedRegion getShapeBoundingSphere(const ChildShape& shape, const RigidBody& body,
                                       GridFrame* pFrame = nullptr) const;
  // The same for the record's shape, worked out again only when its cells or the body's
  // placement changed since the record's sphere was.
  ChangedRegion shapeRegion(ShapeState& state, const RigidBody& body, GridFrame* pFrame);
  // The frame's rotation and origin made for the body.
  static void placeGridFrame(GridFrame& frame, const RigidBody& body);
  // The region of a cell box (centre and half extents in the grid) placed by the frame.
  static ChangedRegion placedRegion(const GridFrame& frame, const float (&localCentre)[3],
                                    const float (&localHalf)[3]);
  // Notes the shape for the next tick's shape pass.
  // Inline: every change of a shape comes here.
  void queueShapeUpdate(uint32_t uShapeId, uint32_t uPlace) {
    if (m_vecShapeQueued[uPlace]) return;
    m_vecShapeQueued[uPlace] = 1;
    m_vecShapeUpdates.emplace_back(uShapeId, &m_poolShapeStates[uPlace]);
  }
  void reportChangedRegion(const RigidBody& graphicsBody, const ChangedRegion& region,
                           GridFrame* pFrame = nullptr);
  // The body's world box from its shapes' cells, placed by its grid.
  Aabb computeBodyAabb(const RigidBody& body) const;
  // Takes the finished record out; false (asserted) when there is none.
  bool removeBodyState(int32_t iBodyId);
  bool removeShapeState(uint32_t uShapeId);
  bool removeJointState(uint32_t uJointId);
  // The joint leaves the joint sets of its end shapes' bodies and of its body A.
  void forgetJointInBodies(const Joint& joint);
  uint16_t controllerWorldId(const ControllerState& state) const;
  std::shared_ptr<ControllerBase>
  createHostedController(const Uuid& uuid, const std::shared_ptr<ChildShape>& pShape,
                         const std::shared_ptr<Joint>& pJoint,
                         const std::function<void(ControllerBase&)>& fnBefore);

  std::map<int32_t, BodyState> m_mapBodyState;
  // The record markProxyBehind found last; null whenever a record leaves the map.
  BodyState* m_pMarkedBodyState = nullptr;
  // The records of the child shapes, side by side in the order they were added (a creation's
  // shapes mostly in id order), each at a place that stays while other records come and go: a
  // pass over many changed shapes in id order then reads them in order.
  RecordPool<ShapeState> m_poolShapeStates;
  // Beside each record, by its place: 1 while its id waits in the shape update queue (noted once
  // however often it changes before the tick), and the cells last written into the graphics
  // body's block grid.
  std::vector<uint8_t> m_vecShapeQueued;
  struct BlockCells {
    Vec3i min{0, 0, 0}, max{0, 0, 0};
  };
  std::vector<BlockCells> m_vecShapeBlockCells;
  // The records' places by id in a flat table: every change of a shape looks its record up, and a
  // large creation changes many at once. The passes over all records go through it (in its
  // array's order; those that need id order sort).
  IdTable<uint32_t> m_tableShapeStates;
  // Each record with its id, in the table's order; fn must not add or remove records.
  template <class Fn> void forEachShapeState(Fn&& fn) {
    m_tableShapeStates.forEach([&](uint32_t uId, uint32_t uPlace) { fn(uId, m_poolShapeStates[uPlace]); });
  }
  template <class Fn> void forEachShapeState(Fn&& fn) const {
    m_tableShapeStates.forEach(
        [&](uint32_t uId, uint32_t uPlace) { fn(uId, std::as_const(m_poolShapeStates[uPlace])); });
  }
  // From how many records a note looks ahead, and how far (in ids, or places in the pool).
  static constexpr size_t kNoteLookAheadFrom = 4096;
  static constexpr uint32_t kNoteLookAhead = 16;
  // Found by place, without the table's look-ups on the way, a note can ask further ahead: for the
  // record this many places on, and for the shape half as far.
  static constexpr uint32_t kNotePlaceAhead = 64;
  // The shape noted last and its record's place: the next note tries the place after it (a
  // guess, checked against the record's shape, never trusted).
  uint32_t m_uLastNotedId = ~0u;
  uint32_t m_uLastNotedPlace = ~0u;
  ShapeState* shapeStateOf(uint32_t uShapeId) const {
    const uint32_t* pPlace = m_tableShapeStates.find(uShapeId);
    return pPlace ? &const_cast<ShapeState&>(m_poolShapeStates[*pPlace]) : nullptr;
  }
  std::map<uint32_t, JointState> m_mapJointState;
  bool addControllerObject(uint32_t uControllerId, const std::shared_ptr<ControllerBase>& pController,
                           const std::shared_ptr<NetObj>& pObject);
  std::map<uint32_t, ControllerState> m_mapControllerState;
  uint64_t m_uControllersRevision = 0;
  CreationControllerPasses* m_pControllerPasses = nullptr;
  // The same controllers under their class (what getControllers hands out).
  std::map<uint32_t, std::shared_ptr<ControllerBase>> m_mapControllers;
  std::map<int32_t, Creation> m_mapCreations;
  std::map<int32_t, std::shared_ptr<ShapeGroup>> m_mapShapeGroups;
  std::vector<int32_t> m_vecUnloadCreations;
  std::vector<LoadedArea> m_vecLoadedAreas;
  std::set<uint16_t> m_setStreamedWorlds; // worlds that ever had loaded cells
  uint32_t m_uLoadedAreasTick = 0;
  // Child shapes whose graphics and record the next tick looks at, in the order they were noted
  // (each once; the tick visits them in id order), with their records (whose places in the pool
  // stay while other records come and go).
  std::vector<std::pair<uint32_t, ShapeState*>> m_vecShapeUpdates;
  // The shape pass's own lists, kept with their room between ticks: the queue it works through
  // (which trades places with m_vecShapeUpdates) and the shapes it took down to show again, each
  // with the region it left.
  std::vector<std::pair<uint32_t, ShapeState*>> m_vecShapeUpdatesInPass;
  // 32 bytes: the pass writes one for every noted shape and reads it back in its second half.
  struct ShapeVisit {
    ShapeState* pState;
    // The region taken down; read only for a shape that stayed in the body it was taken down
    // from, which a shape without graphics to take down (no body shown in) cannot have.
    ChangedRegion released;
    // Set when the shape stayed in that body and is shown there at its revision: its update only
    // reports the region again, without its record or shape.
    const RigidBody* pShownIn;
  };
  std::vector<ShapeVisit> m_vecShapeVisits;
  bool m_bRemovingAll = false;
  int32_t m_iFallCheckCountdown = 2400;
  std::map<uint16_t, std::vector<ChangedRegion>> m_mapChangedStaticRegions;
  std::unique_ptr<SplitCheckQueue> m_pSplitChecks;
  // Body id -> (sequence number, task id) of its queued check, so that a newer check replaces it.
  std::map<int32_t, std::pair<uint64_t, uint32_t>> m_mapQueuedSplits;
  uint64_t m_uNextSplitSequence = 1;
};

extern CreationManager* g_rigworkCreationManager;

// The smallest prime above n for n >= 1 (1 for n <= 0): a stride coprime to a list of n entries for
// managers that update a rotating part of a list per tick. Above the largest 32-bit prime the
// answer stays 2147483647.
int32_t nextPrime(int32_t n);
