/*
 * Connects part controllers to the code that manages creations, bodies and seated characters, by
 * filling three tables of function hooks. The functions in the anonymous namespace answer
 * questions about a controller: where its part is in the world, how the body under a seat moves,
 * and what pose its seat gives. Most go from the controller to its host shape, from there to the
 * body, and then to the body's physics proxy, and report failure when a link is absent. They keep
 * no state of their own and rely on the global managers, which they check for null.
 */
#include "interactable/CreationControllerServices.h"

#include "body/BodyHooks.h"
#include "body/BodyPhysicsProxy.h"
#include "body/BodyProxyBuilder.h"
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "body/Shape.h"
#include "character/CharacterSeatHooks.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/net/SharedCore.h"
#include "creation/ChildShape.h"
#include "creation/CreationHooks.h"
#include "creation/CreationManager.h"
#include "creation/CreationPhysicsProxies.h"
#include "gameplay/GameScript.h"
#include "interactable/ControllerBase.h"
#include "interactable/GyroComponent.h"
#include "interactable/PartControllerRegistry.h"
#include "interactable/PartControllers.h"
#include "interactable/PartFrame.h"
#include "interactable/SeatComponent.h"
#include "interactable/SteeringComponent.h"
#include "script/LuaCallbacks.h"
#include "script/LuaManager.h"
#include "script/LuaScriptClasses.h"
#include "shape/ShapeManager.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <json/value.h>

#include <string>

namespace {

// Gives an empty string for a missing key or a value that is not a string, so the caller has one
// test for both. The object check comes first because jsoncpp treats looking up a key in, say, an
// array or a number as an error.
std::string stringMember(const Json::Value& object, const char* szKey) {
  if (!object.isObject()) return {};
  const Json::Value& value = object[szKey];
  return value.isString() ? value.asString() : std::string();
}

void setUpScript(ScriptController& controller) {
  // A script controller hosted by a joint has no host shape and stops here, with neither feature
  // data nor script.
  const std::shared_ptr<ChildShape>& pHost = controller.getHostShape();
  if (!pHost) {
    RW_ASSERT_TEXT("pController->getHostChildShape()");
    return;
  }
  Json::Value data;
  // Without a shape manager the data stays null, both names come out empty, and the set-up ends at
  // the error line below.
  if (g_rigworkShapeManager) g_rigworkShapeManager->getShapeScriptData(pHost->getUuid(), data);
  const std::string sFile = stringMember(data, "filename"), sClass = stringMember(data, "classname");
  // Stored before the names are checked and before startScript, so the data is in place when the
  // script starts and is kept even when no script can be started.
  controller.m_jsonFeatureData = data.isObject() ? data["data"] : Json::Value();
  if (sFile.empty() || sClass.empty()) {
    RW_LOG_ERROR("Failed to setup script, filename or classname missing from feature data");
    return;
  }
  controller.startScript(sFile, sClass);
}

// The part a hosted area trigger follows: a shape-hosted part at its local frame in its body, a
// joint-hosted one at the joint's frame on its body A; the body's simulated transform places it.
BodyHooks::TriggerHost triggerHost(uint32_t uControllerId, btTransform& partWorld, int32_t& iBodyId,
                                   bool& bMoving) {
  using H = BodyHooks::TriggerHost;
  // Gone means the controller no longer exists or has a negative revision; Unplaced means it
  // exists but cannot be located at the moment. The three output arguments are written only when
  // the result is Placed.
  const std::shared_ptr<ControllerBase> pController =
      g_rigworkCreationManager ? g_rigworkCreationManager->getController(uControllerId) : nullptr;
  if (!pController || pController->getRevision() < 0) return H::Gone;
  btTransform local = btTransform::getIdentity();
  if (const std::shared_ptr<ChildShape>& pShape = pController->getHostShape()) {
    // The local frame is computed from the collision shape together with the part's position and
    // axes, so a part without a collision shape cannot be placed.
    const std::shared_ptr<Shape> pCollision = CreationPhysicsProxies::collisionShapeOf(*pShape);
    if (!pCollision) return H::Unplaced;
    local = childLocalTransform(
        BodyProxyShape{pCollision.get(), pShape->getPosition(), pShape->getZAxis(), pShape->getXAxis()});
  } else if (const std::shared_ptr<Joint> pJoint = pController->getHostJoint()) {
    if (!pJoint->getLocalTransform(local)) return H::Unplaced;
  } else {
    return H::Unplaced;
  }
  // The manager needs no further null check here, because the controller was found through it.
  const std::shared_ptr<RigidBody> pBody = pController->getBody();
  const std::shared_ptr<BodyPhysicsProxy> pProxy =
      pBody ? g_rigworkCreationManager->getBodyProxy(pBody->getBodyId()) : nullptr;
  if (!pProxy || !pProxy->m_pDynamicsWorldRigidBody) return H::Unplaced;
  // Body frame first, then the local one: with an unrotated body at (10, 0, 0) and a part at local
  // (0, 0, 2), the part lands at (10, 0, 2). The reverse order would turn the body's position by
  // the part's rotation.
  partWorld = pProxy->getWorldMatrix() * local;
  iBodyId = pBody->getBodyId();
  const int iState = pProxy->m_pDynamicsWorldRigidBody->getActivationState();
  // Bullet's other activation states, including a body that merely wants to deactivate, count as
  // moving.
  bMoving = iState != ISLAND_SLEEPING && iState != DISABLE_SIMULATION;
  return H::Placed;
}

// Where a seated character sits: the gyro joint's frame for a part with a found gyro joint, else the
// frame of the part, at the body's last tick or (bDrawn) as this frame draws the body.
bool seatFrame(ControllerBase& controller, btTransform& out, bool bDrawn) {
  // GyroComponent looks its joint up in prePhysicsTick, so until that has succeeded a gyro seat
  // uses the part's frame like any other seat.
  if (GyroComponent* pGyro = controller.getGyroComponent(); pGyro && pGyro->m_pJoint) {
    out = pGyro->getJointWorldTransform();
    return true;
  }
  const std::shared_ptr<ChildShape>& pShape = controller.getHostShape();
  std::shared_ptr<RigidBody> pBody = pShape ? pShape->getBody() : nullptr;
  std::shared_ptr<BodyPhysicsProxy> pProxy = pBody && g_rigworkCreationManager
                                                 ? g_rigworkCreationManager->getBodyProxy(pBody->getBodyId())
                                                 : nullptr;
  // A proxy whose body is not in the dynamics world gives no frame; out is left as it was.
  if (!pProxy || pProxy->m_pDynamicsWorldRigidBody == nullptr) return false;
  out = (bDrawn ? pProxy->computeBodyWorldMatrix() : pProxy->getWorldMatrix()) * partLocalTransform(*pShape);
  return true;
}
// The seat hooks take no bDrawn argument, so each variant needs a function of its own.
bool seatTransform(ControllerBase& controller, btTransform& out) { return seatFrame(controller, out, false); }
bool drawnSeatTransform(ControllerBase& controller, btTransform& out) {
  return seatFrame(controller, out, true);
}

// Bullet's linear velocity is that of the centre of mass. A seat 3 units from the axis of a body
// turning at 2 radians per second moves at a further 6 units per second, which the caller has to
// derive from the angular part. Both outputs stay untouched on false.
bool seatBodyVelocity(ControllerBase& controller, btVector3& linear, btVector3& angular) {
  const std::shared_ptr<ChildShape>& pShape = controller.getHostShape();
  std::shared_ptr<RigidBody> pBody = pShape ? pShape->getBody() : nullptr;
  std::shared_ptr<BodyPhysicsProxy> pProxy = pBody && g_rigworkCreationManager
                                                 ? g_rigworkCreationManager->getBodyProxy(pBody->getBodyId())
                                                 : nullptr;
  if (!pProxy || !pProxy->m_pDynamicsWorldRigidBody) return false;
  linear = pProxy->m_pDynamicsWorldRigidBody->getLinearVelocity();
  angular = pProxy->m_pDynamicsWorldRigidBody->getAngularVelocity();
  return true;
}

// Unlike the velocity and frame lookups, this does not ask for a Bullet body, so the returned
// proxy may have a null m_pDynamicsWorldRigidBody.
std::shared_ptr<BodyPhysicsProxy> seatBodyProxy(ControllerBase& controller) {
  const std::shared_ptr<ChildShape>& pShape = controller.getHostShape();
  std::shared_ptr<RigidBody> pBody = pShape ? pShape->getBody() : nullptr;
  return pBody && g_rigworkCreationManager ? g_rigworkCreationManager->getBodyProxy(pBody->getBodyId())
                                           : nullptr;
}

// Returns -1 when the controller has no host shape or the shape has no body.
int32_t seatBodyId(ControllerBase& controller) {
  const std::shared_ptr<ChildShape>& pShape = controller.getHostShape();
  const std::shared_ptr<RigidBody> pBody = pShape ? pShape->getBody() : nullptr;
  return pBody ? pBody->getBodyId() : -1;
}

// A character that goes or is downed gets up; the host's state then tells every peer the seat is
// free (letting go alone marks nothing).
void releaseSeat(ControllerBase& controller) {
  SeatComponent* pSeat = controller.getSeatComponent();
  // Read before the release: asked afterwards, the seat could already be empty and the change
  // would go unmarked.
  const bool bSeated = pSeat && pSeat->getUser();
  controller.releaseInteraction();
  if (bSeated && SharedCore::isServer()) controller.setChanged();
}

// The seated ragdoll's view of a part's seat: its bones, ragdoll file and steering wheel. Only the
// physics step of the part's world reads the wheel angle it is stepping; the frame takes the one
// published at the last hand-over.
bool seatPose(ControllerBase& controller, SeatPoseReader reader, SeatPose& pose) {
  // Fills the caller's pose without clearing it. Bones under other names stay in the map, and the
  // wheel fields keep their values when there is no steering component, so the caller should start
  // from a fresh pose.
  const SeatComponent* pSeat = controller.getSeatComponent();
  if (!pSeat) return false;
  if (const std::shared_ptr<ChildShape>& pShape = controller.getHostShape())
    pose.shapeUuid = pShape->getUuid();
  for (const auto& [sName, bone] : pSeat->m_mapBones)
    pose.mapBones[sName] = SeatBonePose{bone.offset, bone.bFreeRotation, bone.bSteers};
  pose.sRagdollFile = pSeat->m_ragdollFile;
  if (const SteeringComponent* pSteering = controller.getSteeringComponent()) {
    pose.bSteering = true;
    pose.wheelPivot = pSteering->m_vWheelPivot;
    pose.wheelAxis = pSteering->m_vWheelAxis;
    pose.fWheelAngle = reader == SeatPoseReader::PhysicsStep ? pSteering->m_fWheelAngle
                                                             : pSteering->getPublishedWheelAngle();
    // This points at the component's own member, so it follows later changes and must not be used
    // after the controller is gone.
    pose.pSteppedWheelAngle = &pSteering->m_fWheelAngle;
  }
  return true;
}

} // namespace

bool setUpRegisteredController(ControllerBase& controller) {
  // The type value alone justifies the static cast, so it must be returned by ScriptController
  // objects only. A script that could not be started does not refuse the controller, as
  // setUpScript reports nothing back.
  if (controller.getControllerType() == ControllerType_Script)
    setUpScript(static_cast<ScriptController&>(controller));
  SteeringComponent* pSteering = controller.getSteeringComponent();
  if (!pSteering) return true;
  const std::shared_ptr<ChildShape>& pHost = controller.getHostShape();
  if (!pHost || !g_rigworkShapeManager || !g_rigworkShapeManager->findDefinition(pHost->getUuid())) {
    RW_LOG_ERROR(
        "CreationManager::addController: WARNING: controller->getHostChildShape()->getShape() == null");
    return false;
  }
  // A part without a skeleton is still accepted; its wheel reference then stays as it was.
  if (const SkeletonResource* pSkeleton = g_rigworkShapeManager->getPartSkeleton(pHost->getUuid()))
    pSteering->setWheelReference(*pSkeleton);
  return true;
}

void registerCreationControllerServices() {
  CreationRuleHooks rules;
  // With no game script loaded, restrictions count as disabled.
  rules.fnRestrictionsEnabled = [] {
    GameScript* pGameScript = SharedCore::getGameScript();
    return pGameScript && pGameScript->m_gameClass.bEnableRestrictions != 0;
  };
  setCreationRuleHooks(rules);
  CreationControllerHooks hooks;
  hooks.fnUpdateTick = [](ControllerBase& controller, uint32_t uTickCount) {
    controller.updateTick(uTickCount);
  };
  // onDestroy runs while the user and the links are still there. Detaching comes last because it
  // drops links: a steering controller, for one, clears its steered joints in it.
  hooks.fnRelease = [](ControllerBase& controller, uint16_t uWorldId) {
    controller.onDestroy();
    controller.releaseInteraction();
    controller.detachForRemoval(uWorldId);
  };
  // The host tells the part first (a scripted part's script hears it while its instance lives on).
  hooks.fnUnload = [](ControllerBase& controller) {
    // Clients skip the notice but still free the user. Nothing is detached on this path, unlike in
    // fnRelease.
    if (SharedCore::isServer()) controller.onUnload();
    controller.releaseInteraction();
  };
  hooks.fnCheckCreationChanged = [](ControllerBase& controller) { controller.checkCreationChanged(); };
  hooks.fnGetBody = [](const ControllerBase& controller) { return controller.getBody(); };
  // The host kind is reported even when the host itself cannot be reached; bHostPresent tells the
  // two cases apart, and the revision and id are filled only when it is true.
  hooks.fnHostInfo = [](const ControllerBase& controller) {
    ControllerHostInfo info;
    info.iHostKind = controller.m_uHostType;
    if (controller.m_uHostType == ControllerHost::ChildShape) {
      if (const std::shared_ptr<ChildShape>& pShape = controller.getHostShape()) {
        info.bHostPresent = true;
        info.iHostRevision = pShape->getRevision();
        info.uHostId = pShape->getId();
      }
    } else if (controller.m_uHostType == ControllerHost::Joint) {
      if (std::shared_ptr<Joint> pJoint = controller.getHostJoint()) {
        info.bHostPresent = true;
        info.iHostRevision = pJoint->getRevision();
        info.uHostId = pJoint->getId();
      }
    }
    return info;
  };
  hooks.fnControllerType = [](const ControllerBase& controller) { return controller.getControllerType(); };
  hooks.fnPrePhysicsTick = [](ControllerBase& controller) { controller.prePhysicsTick(); };
  hooks.fnPlacedOnLift = [](ControllerBase& controller) { controller.onPlacedOnLift(); };
  hooks.fnFrameUpdate = [](ControllerBase& controller, uint32_t uTickCount) {
    controller.frameUpdate(uTickCount);
  };
  hooks.fnRedrawVisuals = [](ControllerBase& controller) { controller.m_bVisualsChanged = true; };
  hooks.fnHost = [](ControllerBase& controller, const Uuid& partUuid,
                    const std::shared_ptr<ChildShape>& pShape,
                    const std::shared_ptr<Joint>& pJoint) -> std::shared_ptr<NetObj> {
    // A shape takes precedence over a joint. On this path partUuid is not used.
    if (pShape) {
      controller.m_uHostId = pShape->getId();
      controller._setHostChildShape(pShape);
      return controller.getSelf();
    }
    // A joint-hosted controller is set up here from partUuid, after the joint is linked, so the
    // set-up can already reach its host.
    controller.setHostJoint(pJoint);
    if (g_rigworkShapeManager) setupController(*g_rigworkShapeManager, partUuid, controller);
    return controller.getSelf();
  };
  hooks.fnSetUp = &setUpRegisteredController;
  hooks.fnRegistered = [](ControllerBase& controller) {
    if (auto* pChest = dynamic_cast<ChestController*>(&controller))
      pChest->setupAtRegistration();
    else if (auto* pThruster = dynamic_cast<SurvivalThrusterController*>(&controller))
      pThruster->createFuelContainer();
    else if (auto* pScript = dynamic_cast<ScriptController*>(&controller))
      pScript->setupContainers();
  };
  // A part made or destroyed in a world is told to the world's script, when its class has the
  // callback; the argument is the part's interactable.
  hooks.fnWorldScriptCallback = [](uint16_t uWorldId, const char* szCallback, uint32_t uControllerId) {
    const std::shared_ptr<World> pWorld =
        g_rigworkWorldManager ? g_rigworkWorldManager->getWorld(uWorldId) : nullptr;
    // A script reference of zero or below means the world has no script instance to call.
    if (!pWorld || pWorld->m_iScriptRef <= 0 || !g_rigworkLuaManager ||
        !classHasCallback(pWorld->m_worldScriptSettings, szCallback))
      return;
    if (const LuaCallbackDescriptor* pDescriptor =
            LuaClassCallbacks::find(LuaScriptClassId::World, szCallback)) {
      // Only the controller's id travels, as a four-byte signed integer, and the descriptor says
      // how the callback's arguments are to be read.
      const int32_t iId = int32_t(uControllerId);
      g_rigworkLuaManager->pushCallback(*pDescriptor, pWorld->m_iScriptRef, sizeof(iId), &iId);
    }
  };
  setCreationControllerHooks(hooks);

  // The current table is read, one entry changed and the whole written back, so body hooks
  // registered elsewhere survive. A fresh BodyHooks would replace them with defaults.
  BodyHooks bodyHooks = getBodyHooks();
  bodyHooks.fnTriggerHost = &triggerHost;
  setBodyHooks(bodyHooks);

  CharacterSeatHooks seats;
  seats.fnSeatTransform = &seatTransform;
  seats.fnDrawnSeatTransform = &drawnSeatTransform;
  seats.fnReleaseInteraction = &releaseSeat;
  seats.fnSeatPose = &seatPose;
  seats.fnSeatBodyVelocity = &seatBodyVelocity;
  seats.fnSeatBodyId = &seatBodyId;
  seats.fnSeatBodyProxy = &seatBodyProxy;
  setCharacterSeatHooks(seats);
}
