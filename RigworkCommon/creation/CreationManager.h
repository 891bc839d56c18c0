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

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class ChildShape;
class Lift;
class Uuid;
class NetObj;
class ShapeGroup;

class BodyPhysicsProxy;
class ControllerBase;
class Joint;
class JointPhysicsProxy;
class RigidBody;

class CreationManager {
public:
  CreationManager();
  ~CreationManager();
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
  std::shared_ptr<RigidBody> getBody(int32_t iBodyId) const;
  std::shared_ptr<BodyPhysicsProxy> getBodyProxy(int32_t iBodyId) const;

  bool addJoint(const std::shared_ptr<Joint>& pJoint,
                const std::shared_ptr<JointPhysicsProxy>& pProxy = nullptr);
  void removeJoint(uint32_t uJointId);
  std::shared_ptr<Joint> getJoint(uint32_t uJointId) const;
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

  // Child shapes by id. Merging puts the shape into the body as its next child; the body's
  // children are kept in child-index order.
  bool addChildShape(const std::shared_ptr<ChildShape>& pShape);
  void removeChildShape(uint32_t uShapeId);
  std::shared_ptr<ChildShape> getChildShape(uint32_t uShapeId) const;
  // Every registered child shape, in id order (the initial snapshot of a joining client).
  void collectChildShapes(std::vector<std::shared_ptr<NetObj>>& vecOut) const;
  void mergeIntoBody(const std::shared_ptr<ChildShape>& pShape, const std::shared_ptr<RigidBody>& pBody);
  // Takes the shape out of its body (the later children move up one index); it stays registered.
  void takeOutOfBody(uint32_t uShapeId);
  const std::vector<std::shared_ptr<ChildShape>>& getBodyChildShapes(int32_t iBodyId) const;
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
  // The joints hosted by the body's shapes (body A is the body), in id order.
  std::vector<std::shared_ptr<Joint>> getBodyJoints(int32_t iBodyId) const;
  // Inserts the body and every body reachable from it through joints, each once.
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

  // Once a frame with at least one logic tick: applies the split checks that have finished; on the
  // host then queues every body, joint, controller and shape group, and every child shape noted as
  // changed or removed since the last tick, for every user of the replication manager (the save
  // database's user 0 among them). Bodies, joints, controllers and groups whose destruction was
  // requested are let go once queued.
  void tick(uint32_t uTickCount);
  // A world's physics task, before each physics tick: on a client every dynamic body of the world
  // applies the host's state for that client tick, if it has one (DynamicBody::applyTickState).
  // Reads the records only.
  void prePhysicsTick(uint16_t uWorldId, uint32_t uClientTick) const;
  // Host: notes a registered child shape whose state changed, for the next tick's queueing (child
  // shapes are not queued every tick). ChildShape::setChanged calls it.
  void noteChildShapeChanged(uint32_t uShapeId);
  // The replication queueing of tick alone (after the split checks).
  void queueReplication();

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

  // The split check itself (any thread): the connected clusters of touching cell boxes [min, max).
  // Clusters are sorted largest first; the first stays, the rest leave.
  static SplitResult findSplit(const std::vector<std::pair<Vec3i, Vec3i>>& vecBoxes);

  // Rebuilds a body as a static (or dynamic) body with a new id at the given grid placement: its
  // child shapes move over in their cells, joints hosted on it follow, its restrictions and
  // creation stay. The old body is left registered for the caller to mark destroyed. Empty for a
  // missing body, one being destroyed, or without an id provider.
  std::shared_ptr<RigidBody> convertBody(const std::shared_ptr<RigidBody>& pBody, bool bStatic,
                                         const Vec3& gridOrigin, const Quat& gridRotation);
  // Host: removes the body's child shapes one by one with the joints each hosts (a joint that
  // merely ends on a shape waits for its own host), marking each joint, shape and finally the body
  // for destruction; fnShapeGone hears each removed shape's cells [min, max) in the body's grid.
  // The shape groups whose root shape went are added to setGroups.
  void dismantleBody(const std::shared_ptr<RigidBody>& pBody, std::set<int32_t>& setGroups,
                     const std::function<void(const Vec3i& min, const Vec3i& max)>& fnShapeGone);

private:
  struct SplitCheckQueue;
  // The lines of a refused duplicate registration.
  void logParentBodyDump(const RigidBody& body, bool bShapeCount) const;
  void logJointEndDump(const Joint& joint, bool bSideA) const;
  void logControllerDump(uint32_t uControllerId) const;
  // Moves a registered shape from its body into another body (both registered).
  void moveShapeToBody(const std::shared_ptr<ChildShape>& pShape, const std::shared_ptr<RigidBody>& pTo);

  struct BodyEntry {
    std::shared_ptr<RigidBody> pBody;
    std::shared_ptr<BodyPhysicsProxy> pProxy;
  };
  struct JointEntry {
    std::shared_ptr<Joint> pJoint;
    std::shared_ptr<JointPhysicsProxy> pProxy;
  };
  std::map<int32_t, BodyEntry> m_mapBodies;
  std::map<uint32_t, JointEntry> m_mapJoints;
  bool addControllerObject(uint32_t uControllerId, const std::shared_ptr<ControllerBase>& pController,
                           const std::shared_ptr<NetObj>& pObject);
  std::map<uint32_t, std::shared_ptr<ControllerBase>> m_mapControllers;
  // The same controllers as network objects.
  std::map<uint32_t, std::shared_ptr<NetObj>> m_mapControllerObjects;
  std::map<uint32_t, std::shared_ptr<ChildShape>> m_mapChildShapes;
  std::map<int32_t, std::vector<std::shared_ptr<ChildShape>>> m_mapBodyChildren;
  std::map<int32_t, std::shared_ptr<ShapeGroup>> m_mapShapeGroups;
  // Host: child shapes changed since the last tick, and the child shapes, joints and controllers
  // taken out of the maps whose removal the users must still hear of.
  std::vector<std::shared_ptr<NetObj>> m_vecToQueue;
  std::unique_ptr<SplitCheckQueue> m_pSplitChecks;
  // Body id -> (sequence number, task id) of its queued check, so that a newer check replaces it.
  std::map<int32_t, std::pair<uint64_t, uint32_t>> m_mapQueuedSplits;
  uint64_t m_uNextSplitSequence = 1;
};

extern CreationManager* g_rigworkCreationManager;
