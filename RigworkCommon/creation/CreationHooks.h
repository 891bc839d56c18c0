#pragma once
// What the creation manager's tick needs of the layers above it: the physics of each world (its
// proxies and constraints) and the classes of the part controllers. The consumer owns the
// interface; the program fills the physics row over the worlds' physics, the interactable library
// fills the controller row at start-up (registerPartControllers). An empty member means the
// service is not there: the tick then skips that step (a proxy is not built, a controller is not
// ticked), as it does for a world without physics.
//
// Threads: set while no tick runs; read by the tick on the main thread and, for the pre- and
// post-physics calls, by the physics task of each world.
#include "core/math/MathTypes.h"

#include <cstdint>
#include <functional>
#include <memory>

class BodyPhysicsProxy;
class ChildShape;
class ControllerBase;
class NetObj;
class Uuid;
class btCollisionWorld;
class Joint;
class JointPhysicsProxy;
class RigidBody;

struct CreationPhysicsHooks {
  // A physics proxy of the body built from its shapes; flags 1 simulated, 3 carried by a lift, 0 a
  // test proxy that joins no world. Empty when the body cannot have one.
  std::function<std::shared_ptr<BodyPhysicsProxy>(RigidBody& body, uint8_t uFlags)> fnCreateBodyProxy;
  // The world has physics (proxies are added to it, bodies woken in it).
  std::function<bool(uint16_t uWorldId)> fnHasPhysics;
  std::function<void(uint16_t uWorldId, const std::shared_ptr<BodyPhysicsProxy>& pProxy)> fnAddBodyProxyPair;
  std::function<void(uint16_t uWorldId, const std::shared_ptr<BodyPhysicsProxy>& pProxy)>
      fnRemoveBodyProxyPair;
  // The constraint of a complete joint, and its entry into and removal from a world's dynamics.
  std::function<std::shared_ptr<JointPhysicsProxy>(Joint& joint)> fnCreateJointProxy;
  std::function<void(uint16_t uWorldId, const std::shared_ptr<JointPhysicsProxy>& pProxy)> fnAddConstraint;
  std::function<void(uint16_t uWorldId, const std::shared_ptr<JointPhysicsProxy>& pProxy)> fnRemoveConstraint;
  // Wakes every body that a box (centre and half extents in metres, turned by rotation) touches.
  std::function<void(uint16_t uWorldId, const Vec3& centre, const Quat& rotation, const Vec3& halfExtents)>
      fnWakeBodiesTouching;
  // The tick ray-cast world of a world's physics, where welds test what else their creation would
  // meet; null without physics.
  std::function<btCollisionWorld*(uint16_t uWorldId)> fnTickRaycastWorld;
  // The dynamics world of a world's physics, where a new shape's place is tested against what
  // stands there; null without physics.
  std::function<btCollisionWorld*(uint16_t uWorldId)> fnDynamicsWorld;
  // Whether a test proxy of the body penetrates a ground surface of its world.
  std::function<bool(uint16_t uWorldId, RigidBody& body)> fnRestsOnGround;
  // The motor update of a joint before a step and its angle after it.
  std::function<void(Joint& joint)> fnJointPreStep;
  std::function<void(Joint& joint)> fnJointPostStep;
};

// How a controller is hosted, for the tick's report of a controller without a body.
struct ControllerHostInfo {
  int32_t iHostKind = 0; // 1 child shape, 2 joint, else none
  bool bHostPresent = false;
  int32_t iHostRevision = 0;
  uint32_t uHostId = 0; // the host child shape's or joint's id while present
};

// The controllers' physics step and frame update as whole passes, for a caller that walks lists of
// its own (the game's controller frame, registered on the creation manager at start-up). While one
// is registered the manager calls it in place of fnPrePhysicsTick and fnFrameUpdate per controller.
class CreationControllerPasses {
public:
  virtual ~CreationControllerPasses() = default;
  // Physics task of a world: the controllers of that world.
  virtual void prePhysicsTick(uint16_t uWorldId) = 0;
  // Main thread after the tasks joined: every controller.
  virtual void frameUpdate(uint32_t uTickCount) = 0;
};

struct CreationControllerHooks {
  std::function<void(ControllerBase&, uint32_t uTickCount)> fnUpdateTick;
  // A controller being destroyed or unloaded: its destroy callback, its pre-destruction hook and
  // the release of its links (given the world its graphics were made in).
  std::function<void(ControllerBase&, uint16_t uWorldId)> fnRelease;
  // A controller being unloaded: its unload callback and pre-destruction hook.
  std::function<void(ControllerBase&)> fnUnload;
  std::function<void(ControllerBase&)> fnCheckCreationChanged;
  std::function<std::shared_ptr<RigidBody>(const ControllerBase&)> fnGetBody;
  std::function<ControllerHostInfo(const ControllerBase&)> fnHostInfo;
  std::function<int32_t(const ControllerBase&)> fnControllerType;
  std::function<void(ControllerBase&)> fnPrePhysicsTick;
  // Host: the controller's body was put on a lift (it drops its active state).
  std::function<void(ControllerBase&)> fnPlacedOnLift;
  std::function<void(ControllerBase&, uint32_t uTickCount)> fnFrameUpdate;
  // A controller about to be drawn afresh into a new instance of its world: what it shows was
  // pushed to the old instance, so it is pushed again.
  std::function<void(ControllerBase&)> fnRedrawVisuals;
  // Host: a controller the shape database has just made for a part, before it is registered: it
  // takes its host (the shape, or the joint when the shape is empty) and its part's definition.
  // Answers the controller as the network object the manager replicates.
  std::function<std::shared_ptr<NetObj>(ControllerBase&, const Uuid& partUuid,
                                        const std::shared_ptr<ChildShape>& pHostShape,
                                        const std::shared_ptr<Joint>& pHostJoint)>
      fnHost;
  // Host: a controller the creation manager has just registered (its containers are made here).
  std::function<void(ControllerBase&)> fnRegistered;
  // Every peer, right after a controller was registered: the set-ups of its kind (a scripted part's
  // script from its part's script data, a steering wheel's pivot and axis from the part's model).
  // False when it cannot be set up; its record stays.
  std::function<bool(ControllerBase&)> fnSetUp;
  // Host: the world script's callback with a controller id, when the world's script defines it.
  std::function<void(uint16_t uWorldId, const char* szCallback, uint32_t uControllerId)>
      fnWorldScriptCallback;
};

// The game's rules that decide what the restrictions of a body and of a part's definition forbid.
struct CreationRuleHooks {
  // Whether the running game enforces restrictions (its game script's setting); off when empty.
  std::function<bool()> fnRestrictionsEnabled;
};

const CreationPhysicsHooks& getCreationPhysicsHooks();
void setCreationPhysicsHooks(const CreationPhysicsHooks& hooks);
const CreationControllerHooks& getCreationControllerHooks();
void setCreationControllerHooks(const CreationControllerHooks& hooks);
const CreationRuleHooks& getCreationRuleHooks();
void setCreationRuleHooks(const CreationRuleHooks& hooks);
// Whether restrictions are enforced now (false without a rule source).
bool creationRestrictionsEnabled();
