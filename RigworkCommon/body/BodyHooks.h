#pragma once
// The services the body layer needs from the layers above it. The creation manager, which holds the
// bodies' shapes and proxies, fills them while it lives (setBodyHooks); every hook may be empty, and
// each use says what it does then. Set on the logic side while no physics pass runs; the contact
// callback reads the material source from the narrow-phase threads.
#include "body/WaterForces.h"
#include "core/math/Aabb.h"
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class btTransform;
struct GridTransform;

class BodyPhysicsProxy;
class ChildShape;
class IContactMaterialSource;
class Joint;
class RigidBody;
struct PartRenderRecord;

struct BodyHooks {
  // The box whose x/y extent a body's save record is indexed by (its creation's). Without it, the
  // empty box.
  Aabb (*fnBodyBounds)(const RigidBody& body) = nullptr;
  // The physics proxy of a body, whose simulated body the tick data reads. Without it, or for a
  // body without one, null.
  BodyPhysicsProxy* (*fnBodyProxy)(const RigidBody& body) = nullptr;
  // Links a joint whose state was read to the child shapes it names (its body A from shape A's
  // body, each shape's joint list), or takes it off both (bAttach false).
  void (*fnLinkJoint)(Joint& joint, bool bAttach) = nullptr;
  // The joint with an id, whose body A frames a hit on the joint's own proxy. Without it, null.
  std::shared_ptr<Joint> (*fnFindJoint)(uint32_t uJointId) = nullptr;
  // The ids of the bodies that move with a body (its own and every body jointed to it) and whether
  // any of them is static; false when the body is gone or being destroyed. Without it a body moves
  // alone, when the physics world holds its proxy.
  bool (*fnConnectedBodies)(int32_t iBodyId, std::set<int32_t>& setBodies, bool& bAnyStatic) = nullptr;
  // --- what lifts do to the creations on them ---
  // Host: a body was put on a lift: the controllers its child shapes host drop their active state.
  // Without it, they keep it.
  void (*fnPlacedOnLift)(const RigidBody& body) = nullptr;
  // A lift moved a body (its id); a client notes it for drawing. Without it, nobody hears.
  void (*fnBodyMoved)(int32_t iBodyId) = nullptr;
  // --- area triggers hosted by a part ---
  // Where the part of a controller stands: Gone when the controller is gone or being destroyed,
  // Unplaced when it lives but its part has no body with a physics proxy, Placed with the world
  // transform of the part (its body's simulated transform times the part's local transform), the
  // body's id and whether that body moves (neither sleeping nor disabled). Without it, hosted
  // triggers stay where they were made.
  enum class TriggerHost { Gone, Unplaced, Placed };
  TriggerHost (*fnTriggerHost)(uint32_t uControllerId, btTransform& partWorld, int32_t& iBodyId,
                               bool& bMoving) = nullptr;
  // Rebuilds a body as a static (or dynamic) body with a new id at a grid placement; the old one
  // stays registered for the caller to mark destroyed. Without it, or for a body that cannot be
  // converted, empty.
  std::shared_ptr<RigidBody> (*fnConvertBody)(const std::shared_ptr<RigidBody>& pBody, bool bStatic,
                                              const Vec3& gridOrigin, const Quat& gridRotation) = nullptr;
  // Host: removes every child shape of the body with the joints it hosts, marking each (and then
  // the body) for destruction; after each shape, fnShapeGone gets its cells [min, max). The shape
  // groups whose root went are added to setGroups. Without it, the bodies are only let go.
  void (*fnDismantleBody)(const std::shared_ptr<RigidBody>& pBody, std::set<int32_t>& setGroups,
                          const std::function<void(const Vec3i& min, const Vec3i& max)>& fnShapeGone) =
      nullptr;
  // Host: destroys a shape group whole, when it still exists.
  void (*fnDestroyShapeGroup)(int32_t iGroupId) = nullptr;
  // Inserts the body and every body jointed to it, each once. Without it, nothing.
  void (*fnCollectConnected)(const std::shared_ptr<RigidBody>& pBody,
                             std::set<std::shared_ptr<RigidBody>>& setOut) = nullptr;
  // Moves every child shape of one body into another, the last first, calling fnBetween (when set)
  // with each shape after it left and before it enters. Without it, nothing moves.
  void (*fnMoveAllShapes)(RigidBody& from, const std::shared_ptr<RigidBody>& pTo,
                          const std::function<void(ChildShape&)>& fnBetween) = nullptr;
  // Moves every child shape of one body into another, the last first, each carried through the
  // grid transform (from's grid into pTo's) with its joint attachments and the ends of its joints
  // that are at it. Without it, nothing moves.
  void (*fnMoveAllShapesWithGrid)(RigidBody& from, const std::shared_ptr<RigidBody>& pTo,
                                  const GridTransform& grid) = nullptr;
  // Host: a new static or dynamic body (at rest) of a world at a placement, registered; empty when
  // none can be made (reported). Without it, none.
  std::shared_ptr<RigidBody> (*fnCreateBody)(bool bStatic, uint16_t uWorldId,
                                             const btTransform& placement) = nullptr;
  // The cell boxes [min, max) of a body's child shapes in its grid. Without it, none.
  std::vector<std::pair<Vec3i, Vec3i>> (*fnShapeCells)(int32_t iBodyId) = nullptr;
  // The id of the child shape at a child index of a body; 0 when there is none. Without it, 0.
  uint32_t (*fnChildShapeId)(int32_t iBodyId, int32_t iChildIndex) = nullptr;
  // The child shapes of a body as water pushes them (WaterForces.h) and the body's proxy; false when
  // the body or its proxy is missing. Without it, water pushes nothing.
  bool (*fnWaterShapes)(int32_t iBodyId, std::vector<WaterShape>& vecOut,
                        const BodyPhysicsProxy*& pProxy) = nullptr;
  // The position of a user's character; false when the user has none. Without it, every awake body
  // is relevant to every user.
  bool (*fnCharacterPosition)(uint64_t uUserId, Vec3& outPosition) = nullptr;
  // The friction and restitution of the bodies' children (ContactCallback.h). Without it, factors
  // of 1.
  IContactMaterialSource* pContactMaterials = nullptr;
  // --- a child shape's own side of entering and leaving a body (RigidBody::addChildShape) ---
  // The shape class lives above this layer; the body keeps the list, the neighbour lists and the
  // compound, the shape its index, its body and its pipe links. Without these, no shape enters a
  // body (reported).
  int32_t (*fnShapeIndex)(const ChildShape& shape) = nullptr;
  std::shared_ptr<RigidBody> (*fnShapeBody)(const ChildShape& shape) = nullptr;
  void (*fnSetShapeBody)(ChildShape& shape, const std::shared_ptr<RigidBody>& pBody,
                         int32_t iIndex) = nullptr;
  std::set<int32_t>& (*fnShapePipeLinks)(ChildShape& shape) = nullptr;
  // Places the shape, just appended, at the end of the body's compound; false when memory ran out.
  bool (*fnAddToCompound)(RigidBody& body, const ChildShape& shape) = nullptr;
  // The shape's id, and the joints its joint list names that exist (a joint not yet registered
  // joins the body's set when it is). Without them a body keeps no joints.
  uint32_t (*fnShapeId)(const ChildShape& shape) = nullptr;
  std::vector<std::shared_ptr<Joint>> (*fnShapeJoints)(const ChildShape& shape) = nullptr;
  // The body of the registered child shape with an id; empty for none. Without it a body's joint
  // walk reaches no other body.
  std::shared_ptr<RigidBody> (*fnShapeBodyById)(uint32_t uShapeId) = nullptr;
  // The blueprint writer: the bodies with their shapes, joints and controllers as the compact
  // blueprint text without its closing line feed, the options word handed through; false when it
  // could not write them. Registered by the blueprint writer's layer at start-up; without it no
  // body is exported.
  bool (*fnWriteBlueprintText)(const std::vector<std::shared_ptr<RigidBody>>& vecBodies, uint8_t uOptions,
                               std::string& sOut) = nullptr;
  // How a child shape is drawn as a part; false for a block (drawn in the body's grid).
  bool (*fnShapeRenderRecord)(const ChildShape& shape, PartRenderRecord& outRecord) = nullptr;
  // Queues the check of whether a body's child shapes still hold together (a body's validation
  // after a load); the pieces that do not leave as bodies of their own, kept static or dynamic as
  // the body is. Without it, a loaded body stays whole.
  void (*fnQueueSplitCheck)(const std::shared_ptr<RigidBody>& pBody) = nullptr;
  // The touching lists and pipe links of a shape that entered at its index of vecChildren, among
  // the children before it (those after it, entering with it, find it themselves).
  void (*fnUpdateNeighbours)(const std::shared_ptr<ChildShape>& pShape, RigidBody& body,
                             const std::vector<std::shared_ptr<ChildShape>>& vecChildren) = nullptr;
};

void setBodyHooks(const BodyHooks& hooks);
const BodyHooks& getBodyHooks();

class Uuid;

// Whether the shape database holds a part: a joint read from a save keeps a part uuid only when it
// does. The shape database registers it while it lives (an empty function takes it out); with none
// registered every uuid is taken as it stands. Registered on the logic side before loading.
void setKnownShapeQuery(std::function<bool(const Uuid&)> fnQuery);
// True when no query is registered.
bool isKnownShape(const Uuid& uuid);
bool hasKnownShapeQuery();

namespace Json {
class Value;
}

// The script data of a part (its JSON object), which a generic rotational joint reads its axis
// limits and motors from. The shape database registers it while it lives; with none registered,
// or for a part without script data, false.
void setJointScriptDataQuery(std::function<bool(const Uuid&, Json::Value&)> fnQuery);
bool getJointScriptData(const Uuid& uuid, Json::Value& out);
bool hasJointScriptDataQuery();
