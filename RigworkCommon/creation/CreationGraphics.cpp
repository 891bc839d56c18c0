// What the creation manager shows and simulates of its records: body proxies, joint constraints
// and the render instances of bodies, parts, joints and controllers in the worlds' creation
// rendering, the changed regions of static bodies, the drawn poses of moving bodies, and the
// tick's pass over the noted child shapes (beside the graphics steps it calls for each).
#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/JointPhysicsProxy.h"
#include "body/RigidBody.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/ShapeGridData.h"
#include "core/net/SharedCore.h"
#include "creation/ChildShape.h"
#include "creation/CreationHooks.h"
#include "creation/CreationManager.h"
#include "network/NetObjManager.h"
#include "renderer/BlockCellMesher.h"
#include "renderer/CreationRendering.h"
#include "renderer/TransformManager.h"
#include "shape/ShapeManager.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <string>

namespace {

// Four floats in one register.
using Lanes = float __attribute__((vector_size(16)));
Lanes lanesOf(const float (&values)[4]) {
  Lanes lanes;
  std::memcpy(&lanes, values, sizeof(lanes));
  return lanes;
}

// Where a body's graphics are: its proxy's pose while it has one, else its grid frame.
Mat4 bodyPoseMatrix(const RigidBody& body, const BodyPhysicsProxy* pProxy) {
  Vec3 origin = body.getGridOrigin();
  Quat rotation = body.getGridRotation();
  if (pProxy) {
    const btTransform frame = pProxy->getWorldMatrix();
    const btQuaternion q = frame.getRotation();
    origin = Vec3(frame.getOrigin().x(), frame.getOrigin().y(), frame.getOrigin().z());
    rotation = Quat(q.w(), q.x(), q.y(), q.z());
  }
  glm::mat4 matrix = glm::mat4_cast(rotation);
  matrix[3] = glm::vec4(origin, 1.0f);
  return Mat4(matrix);
}

Mat4 matrixOf(const btTransform& frame) {
  const btQuaternion q = frame.getRotation();
  glm::mat4 matrix = glm::mat4_cast(Quat(q.w(), q.x(), q.y(), q.z()));
  matrix[3] = glm::vec4(frame.getOrigin().x(), frame.getOrigin().y(), frame.getOrigin().z(), 1.0f);
  return Mat4(matrix);
}

// Whether the shape database marks the joint's part generic rotational (an unknown part is not).
bool isGenericRotationalJoint(const Joint& joint) {
  return g_rigworkShapeManager && !g_rigworkShapeManager->isNotGenericRotational(joint.getUuid());
}

// A joint as the creation rendering draws it: on body A, where it sits there.
CreationRendering::JointView jointViewOf(const Joint& joint, const RigidBody& bodyA) {
  CreationRendering::JointView view;
  view.uWorldId = bodyA.getWorldId();
  view.uObjectId = joint.getId();
  view.iRevision = joint.getRevision();
  view.uBodyAId = uint32_t(bodyA.getBodyId());
  view.uuid = joint.getUuid();
  view.uColor = joint.getColor();
  const PartRenderRecord record = joint.getRenderDescription();
  view.position = record.position;
  view.rotation = record.rotation;
  view.bGenericRotational = isGenericRotationalJoint(joint);
  return view;
}

CreationRendering::ControllerView controllerViewOf(const CreationManager& manager,
                                                   const ControllerBase& controller, const NetObj& object,
                                                   const RigidBody& body) {
  CreationRendering::ControllerView view;
  view.uWorldId = body.getWorldId();
  view.uObjectId = object.getId();
  view.iRevision = object.getRevision();
  view.uBodyId = uint32_t(body.getBodyId());
  // The visuals are shown on their host's entry when it is on the same body; a host elsewhere or
  // gone leaves them unplaced (shown nowhere).
  const CreationControllerHooks& hooks = getCreationControllerHooks();
  if (!hooks.fnHostInfo) return view;
  const ControllerHostInfo host = hooks.fnHostInfo(controller);
  if (!host.bHostPresent) return view;
  if (host.iHostKind == 1) {
    std::shared_ptr<ChildShape> pShape = manager.getChildShape(host.uHostId);
    if (!pShape || pShape->getBody().get() != &body) return view;
    const PartRenderRecord record = pShape->getRenderRecord();
    view.uuid = record.uuid;
    view.uColor = record.uColor;
    view.position = record.position;
    view.rotation = record.rotation;
    view.bHostOnBody = true;
    view.uHostObjectId = pShape->getId();
    view.bHostIsJoint = false;
  } else if (host.iHostKind == 2) {
    std::shared_ptr<Joint> pJoint = manager.getJoint(host.uHostId);
    if (!pJoint || pJoint->getBodyA().get() != &body) return view;
    const CreationRendering::JointView joint = jointViewOf(*pJoint, body);
    view.uuid = joint.uuid;
    view.uColor = joint.uColor;
    view.position = joint.position;
    view.rotation = joint.rotation;
    view.bHostOnBody = true;
    view.uHostObjectId = pJoint->getId();
    view.bHostIsJoint = true;
  }
  return view;
}
} // namespace

CreationRendering::WorldInstance* CreationManager::getWorldRendering(uint16_t uWorldId) {
  CreationRendering::WorldInstance* pRendering =
      g_rigworkCreationRendering ? g_rigworkCreationRendering->getWorldInstance(uWorldId) : nullptr;
  if (pRendering && !pRendering->hasSources()) {
    pRendering->markSourcesInstalled();
    // The world's groups draw parts and slants with the shape database's renderables.
    pRendering->routePendingShapes();
    // Animated parts take their bones and animations from the shape database's models.
    pRendering->setAnimationSource([](const Uuid& uuid) {
      CreationRendering::PartAnimationSource source;
      if (!g_rigworkShapeManager) return source;
      source.pSkeleton = g_rigworkShapeManager->getPartSkeleton(uuid);
      if (source.pSkeleton) source.pAnimations = g_rigworkShapeManager->getPartAnimations(uuid);
      return source;
    });
    // Springs show how far they are pressed together, pistons how far they are pushed out. The
    // instance may outlive this manager: the joints are looked up through the global.
    pRendering->setJointPoseSource([](uint32_t uJointId) -> std::optional<float> {
      if (!g_rigworkCreationManager) return std::nullopt;
      const auto& mapJoints = g_rigworkCreationManager->m_mapJointState;
      auto it = mapJoints.find(uJointId);
      if (it == mapJoints.end()) return std::nullopt;
      const Joint& joint = *it->second.pJoint;
      switch (joint.getJointType()) {
      case JointType_Spring:
        return static_cast<const SpringJoint&>(joint).getCompression();
      case JointType_Piston:
        return static_cast<const PistonJoint&>(joint).getExtension();
      default:
        return std::nullopt;
      }
    });
  }
  return pRendering;
}

std::vector<ChangedRegion>& CreationManager::getChangedStaticRegions(uint16_t uWorldId) {
  return m_mapChangedStaticRegions[uWorldId];
}

std::vector<Vec4> CreationManager::getDirtySpheres(uint16_t uWorldId) const {
  std::vector<Vec4> vecSpheres;
  auto itr = m_mapChangedStaticRegions.find(uWorldId);
  if (itr == m_mapChangedStaticRegions.end()) return vecSpheres;
  vecSpheres.reserve(itr->second.size());
  for (const ChangedRegion& region : itr->second)
    vecSpheres.emplace_back(region.x, region.y, region.z, region.fNegRadius);
  return vecSpheres;
}

const ShapeGridData* CreationManager::getBlockGrid(int32_t iBodyId) const {
  auto it = m_mapBodyState.find(iBodyId);
  return it == m_mapBodyState.end() ? nullptr : it->second.pBody->m_shapeGridData.get();
}

void CreationManager::releaseBodyPhysics(BodyState& state) {
  const CreationPhysicsHooks& physics = getCreationPhysicsHooks();
  const uint16_t uWorldId = state.pBody->getWorldId();
  if (state.pProxy && physics.fnHasPhysics && physics.fnHasPhysics(uWorldId) && physics.fnRemoveBodyProxyPair)
    physics.fnRemoveBodyProxyPair(uWorldId, state.pProxy);
  state.pBody->m_isInWorld = false;
  state.pProxy.reset();
  if (state.bGraphics) {
    if (g_rigworkCreationRendering) g_rigworkCreationRendering->removeBody(uWorldId, state.uRenderId);
    state.uRenderId = CreationRendering::kNone;
    state.bGraphics = false;
  }
  releaseTransformAhead(state);
}

void CreationManager::releaseTransformAhead(BodyState& state) {
  if (state.bTransformAhead && !state.bGraphics && g_rigworkTransformManager &&
      g_rigworkTransformManager->hasTransform(uint32_t(state.pBody->getBodyId())))
    g_rigworkTransformManager->destroyTransform(uint32_t(state.pBody->getBodyId()), TransformKind_Body);
  state.bTransformAhead = false;
}

namespace {
// A body as the creation rendering draws it.
CreationRendering::BodyView bodyViewOf(const RigidBody& body, const BodyPhysicsProxy* pProxy) {
  CreationRendering::BodyView view;
  view.uWorldId = body.getWorldId();
  view.uObjectId = uint32_t(body.getBodyId());
  view.iRevision = body.getRevision();
  view.bDynamic = body.isDynamicBody();
  view.bOnLift = body.isOnLift();
  view.bLiftMarker = body.isLiftIdMarked();
  view.bGhost = body.isGhostBody();
  view.pGrid = body.m_shapeGridData;
  view.pose = bodyPoseMatrix(body, pProxy);
  return view;
}
} // namespace

void CreationManager::updateBodyState(BodyState& state) {
  RigidBody& body = *state.pBody;
  if (body.getRevision() == 0) RW_ASSERT_TEXT("bodyState.pBody->getRevision() != 0");
  const uint16_t uWorldId = body.getWorldId();
  const CreationPhysicsHooks& physics = getCreationPhysicsHooks();
  const bool bPhysics = physics.fnHasPhysics && physics.fnHasPhysics(uWorldId);
  if (getBodyChildShapes(body.getBodyId()).empty() || body.getRevision() < 0) {
    releaseBodyPhysics(state);
    state.iProxyRevision = body.getRevision();
    return;
  }
  if (!body.isGhostBody()) {
    if (!state.pProxy || state.iProxyRevision < body.getRevision()) {
      // A rebuilt proxy replaces the old one in the world; the static proxy is rebuilt the same way,
      // its body's compound being current. A moving body goes on from where the old proxy had
      // carried it, at the same speed.
      const btRigidBody* pOldMotion = state.pProxy && state.pProxy->isDynamic() && !body.isStaticBody()
                                          ? state.pProxy->m_pDynamicsWorldRigidBody
                                          : nullptr;
      btVector3 linearVelocity(0, 0, 0), angularVelocity(0, 0, 0);
      if (pOldMotion) {
        body.setTransform(state.pProxy->getWorldMatrix());
        linearVelocity = pOldMotion->getLinearVelocity();
        angularVelocity = pOldMotion->getAngularVelocity();
      }
      std::shared_ptr<BodyPhysicsProxy> pNew =
          physics.fnCreateBodyProxy ? physics.fnCreateBodyProxy(body, body.isOnLift() ? 3 : 1) : nullptr;
      if (pOldMotion && pNew && pNew->isDynamic() && pNew->m_pDynamicsWorldRigidBody) {
        pNew->m_pDynamicsWorldRigidBody->setLinearVelocity(linearVelocity);
        pNew->m_pDynamicsWorldRigidBody->setAngularVelocity(angularVelocity);
      }
      if (state.pProxy && bPhysics && physics.fnRemoveBodyProxyPair)
        physics.fnRemoveBodyProxyPair(uWorldId, state.pProxy);
      state.pProxy = pNew;
      body.m_isInWorld = false;
      if (state.pProxy && bPhysics && physics.fnAddBodyProxyPair) {
        physics.fnAddBodyProxyPair(uWorldId, state.pProxy);
        body.m_isInWorld = true;
      }
    }
  }
  state.iProxyRevision = body.getRevision();
  if (!state.bGraphics && uWorldId == 0xFFFF) RW_ASSERT_TEXT("uWorldId != 0xffffui16");
  // A world without an instance draws nothing; the body is drawn once its world has one.
  CreationRendering::WorldInstance* pRendering = getWorldRendering(uWorldId);
  if (!pRendering) return;
  const CreationRendering::BodyView view = bodyViewOf(body, state.pProxy.get());
  if (!state.bGraphics) {
    g_rigworkCreationRendering->addBody(view, state.uRenderId);
    state.bGraphics = true;
    state.bTransformAhead = false; // the drawing owns the slot now and gives it back
  } else {
    g_rigworkCreationRendering->syncBody(view, state.uRenderId);
  }
}

void CreationManager::redrawWorld(uint16_t uWorldId) {
  // Ids from an instance the world had before are stale: everything is drawn afresh, and the
  // controllers push what they show again.
  for (auto& [iId, state] : m_mapBodyState)
    if (state.pBody->getWorldId() == uWorldId) {
      state.bGraphics = false;
      state.uRenderId = CreationRendering::kNone;
    }
  for (auto& [uId, state] : m_mapJointState) {
    const std::shared_ptr<RigidBody> pBodyA = state.pJoint->getBodyA();
    if (state.uWorldId != uWorldId && !(pBodyA && pBodyA->getWorldId() == uWorldId)) continue;
    state.iGraphicsRevision = 0;
    state.uRenderId = CreationRendering::kNone;
  }
  const CreationControllerHooks& hooks = getCreationControllerHooks();
  for (auto& [uId, state] : m_mapControllerState) {
    const std::shared_ptr<RigidBody> pBody = hooks.fnGetBody ? hooks.fnGetBody(*state.pController) : nullptr;
    if (state.uWorldId != uWorldId && !(pBody && pBody->getWorldId() == uWorldId)) continue;
    state.iGraphicsRevision = 0;
    state.uRenderId = CreationRendering::kNone;
    if (hooks.fnRedrawVisuals) hooks.fnRedrawVisuals(*state.pController);
  }
  // Queueing a shape leaves the table as it is.
  forEachShapeState([&](uint32_t uId, ShapeState& state) {
    ChildShape& shape = *state.pShape;
    const std::shared_ptr<RigidBody> pParent = shape.getBody();
    if (!pParent || pParent->getWorldId() != uWorldId || shape.getSubType() == NetObjSubType::Block) return;
    shape.m_uRenderId = CreationRendering::kNone;
    state.iPartGraphicsRevision = 0;
    if (shape.getRevision() > 0) queueShapeUpdate(uId, state.uPlace);
  });
}

uint32_t CreationManager::getBodyRenderId(int32_t iBodyId) const {
  auto it = m_mapBodyState.find(iBodyId);
  return it == m_mapBodyState.end() ? CreationRendering::kNone : it->second.uRenderId;
}

uint32_t CreationManager::getJointRenderId(uint32_t uJointId) const {
  auto it = m_mapJointState.find(uJointId);
  return it == m_mapJointState.end() ? CreationRendering::kNone : it->second.uRenderId;
}

uint32_t CreationManager::getControllerRenderId(uint32_t uControllerId) const {
  auto it = m_mapControllerState.find(uControllerId);
  return it == m_mapControllerState.end() ? CreationRendering::kNone : it->second.uRenderId;
}

void CreationManager::releaseJointState(JointState& state) {
  Joint& joint = *state.pJoint;
  if (joint.getRevision() == 0) RW_ASSERT_TEXT("jointState.pJoint->getRevision() != 0");
  std::shared_ptr<RigidBody> pBodyA = joint.getBodyA();
  if (!pBodyA && joint.getRevision() >= 0) return; // skipped in this pass
  const uint16_t uBodyWorld = pBodyA ? pBodyA->getWorldId() : uint16_t(0xFFFF);
  const CreationPhysicsHooks& physics = getCreationPhysicsHooks();
  if (state.pProxy && (joint.getRevision() < 0 || state.iProxyRevision < joint.getRevision() ||
                       uBodyWorld != state.uWorldId)) {
    if (physics.fnRemoveConstraint) physics.fnRemoveConstraint(state.uWorldId, state.pProxy);
    state.pProxy.reset();
  }
  if (state.iGraphicsRevision >= 1 && (joint.getRevision() < 0 || uBodyWorld != state.uWorldId)) {
    if (g_rigworkCreationRendering) {
      CreationRendering::JointView view;
      view.uWorldId = state.uWorldId;
      view.uObjectId = joint.getId();
      view.bGenericRotational = isGenericRotationalJoint(joint);
      g_rigworkCreationRendering->removeJoint(view, state.uRenderId);
    }
    state.uRenderId = CreationRendering::kNone;
    state.iGraphicsRevision = 0;
  }
}

void CreationManager::updateJointState(JointState& state) {
  Joint& joint = *state.pJoint;
  if (joint.getRevision() == 0) RW_ASSERT_TEXT("jointState.pJoint->getRevision() != 0");
  std::shared_ptr<RigidBody> pBodyA = joint.getBodyA();
  if (!pBodyA) return;
  const uint16_t uWorldId = pBodyA->getWorldId();
  std::shared_ptr<ChildShape> pShapeB = joint.m_uShapeBId ? getChildShape(joint.m_uShapeBId) : nullptr;
  std::shared_ptr<RigidBody> pBodyB = pShapeB ? pShapeB->getBody() : nullptr;
  const CreationPhysicsHooks& physics = getCreationPhysicsHooks();
  if (!state.pProxy && joint.isComplete() &&
      (pBodyA->isDynamicBody() || (pBodyB && pBodyB->isDynamicBody())) && physics.fnCreateJointProxy) {
    state.pProxy = physics.fnCreateJointProxy(joint);
    state.iProxyRevision = joint.getRevision();
    if (state.pProxy && physics.fnHasPhysics && physics.fnHasPhysics(uWorldId) && physics.fnAddConstraint)
      physics.fnAddConstraint(uWorldId, state.pProxy);
  }
  if (state.iGraphicsRevision < joint.getRevision() || uWorldId != state.uWorldId) {
    if (uWorldId == 0xFFFF) RW_ASSERT_TEXT("uWorldId != 0xffffui16");
    // Drawn once its world has an instance; the world is the joint's either way (its constraint
    // stays while the joint stays there).
    state.uWorldId = uWorldId;
    if (!getWorldRendering(uWorldId)) return;
    g_rigworkCreationRendering->syncJoint(jointViewOf(joint, *pBodyA), state.uRenderId);
    state.iGraphicsRevision = joint.getRevision();
  }
}

void CreationManager::updateControllerState(ControllerState& state) {
  NetObj& object = *state.pObject;
  if (object.getRevision() == 0) RW_ASSERT_TEXT("controllerState.pController->getRevision() != 0");
  const CreationControllerHooks& hooks = getCreationControllerHooks();
  if (!hooks.fnGetBody) return; // no controller classes in this program
  std::shared_ptr<RigidBody> pBody = hooks.fnGetBody(*state.pController);
  const int32_t iRevision = object.getRevision();
  if (iRevision >= 0 && !pBody) {
    const ControllerHostInfo host =
        hooks.fnHostInfo ? hooks.fnHostInfo(*state.pController) : ControllerHostInfo{};
    const int32_t iType = hooks.fnControllerType ? hooks.fnControllerType(*state.pController) : 0;
    std::string sHost;
    if (host.iHostKind == 2) {
      if (!host.bHostPresent) RW_ASSERT_TEXT("pController->getHostJoint()");
      if (host.bHostPresent) sHost = " Joint revision: " + std::to_string(host.iHostRevision);
    } else if (host.iHostKind == 1) {
      if (!host.bHostPresent) RW_ASSERT_TEXT("pController->getHostChildShape()");
      if (host.bHostPresent) sHost = " ChildShape revision: " + std::to_string(host.iHostRevision);
    } else {
      sHost = " Host is null";
    }
    RW_LOG_ERROR("Controller without Body: ", object.getId(), ", host type: ", host.iHostKind,
                 ", controller type: ", iType, " Controller revision: ", iRevision, sHost);
    return;
  }
  const uint16_t uBodyWorld = pBody ? pBody->getWorldId() : uint16_t(0xFFFF);
  if (state.iGraphicsRevision > 0 && (iRevision < 0 || uBodyWorld != state.uWorldId)) {
    if (g_rigworkCreationRendering)
      g_rigworkCreationRendering->removeController(state.uWorldId, state.uRenderId);
    state.uRenderId = CreationRendering::kNone;
    state.iGraphicsRevision = 0;
  }
  if (state.bScriptNotified && (iRevision < 0 || uBodyWorld != state.uWorldId)) {
    if (SharedCore::isServer() && hooks.fnWorldScriptCallback)
      hooks.fnWorldScriptCallback(state.uWorldId, "server_onInteractableDestroyed", object.getId());
    state.bScriptNotified = false;
  }
  if (!pBody) return;
  // Drawn once its world has an instance; the world is the controller's either way.
  CreationRendering::WorldInstance* pRendering = nullptr;
  if (state.iGraphicsRevision < iRevision) {
    pRendering = getWorldRendering(uBodyWorld);
    state.uWorldId = uBodyWorld;
  }
  if (pRendering) {
    g_rigworkCreationRendering->syncController(controllerViewOf(*this, *state.pController, object, *pBody),
                                               state.uRenderId);
    state.iGraphicsRevision = iRevision;
  }
  if (!state.bScriptNotified && iRevision > 0 && !pBody->isGhostBody()) {
    if (SharedCore::isServer() && hooks.fnWorldScriptCallback)
      hooks.fnWorldScriptCallback(uBodyWorld, "server_onInteractableCreated", object.getId());
    state.bScriptNotified = true;
    if (state.uWorldId != uBodyWorld) RW_ASSERT_TEXT("controllerState.uWorldId == pBody->getWorldId()");
  }
}

namespace {
// The centre and half extents of a shape's cell box in its body's grid, in metres.
void localBoxOf(const ChildShape& shape, Lanes& centre, Lanes& half) {
  Vec3i min, max;
  shape.getCellBounds(min, max);
  const Lanes lo{float(min.x), float(min.y), float(min.z), 0.0f};
  const Lanes hi{float(max.x), float(max.y), float(max.z), 0.0f};
  centre = (lo + hi) * 0.125f;
  half = (hi - lo) * 0.125f;
}
} // namespace

void CreationManager::placeGridFrame(GridFrame& frame, const RigidBody& body) {
  frame.pBody = &body;
  const glm::mat3 rotation = glm::mat3_cast(body.getGridRotation());
  const Vec3 origin = body.getGridOrigin();
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) {
      frame.rotation[c][r] = rotation[c][r];
      frame.absRotation[c][r] = std::abs(rotation[c][r]);
    }
    frame.origin[c] = origin[c];
  }
}

ChangedRegion CreationManager::placedRegion(const GridFrame& frame, const float (&localCentre)[3],
                                            const float (&localHalf)[3]) {
  // The world box of the turned cell box: its centre turned and placed, its half extents through
  // the absolute rotation; four lanes at a time, in the order of the plain matrix product.
  Lanes centre = lanesOf(frame.rotation[0]) * localCentre[0] + lanesOf(frame.rotation[1]) * localCentre[1] +
                 lanesOf(frame.rotation[2]) * localCentre[2] + lanesOf(frame.origin);
  const Lanes half = lanesOf(frame.absRotation[0]) * localHalf[0] +
                     lanesOf(frame.absRotation[1]) * localHalf[1] +
                     lanesOf(frame.absRotation[2]) * localHalf[2];
  const Lanes square = half * half;
  centre[3] = -std::sqrt(square[0] + square[1] + square[2]);
  // Made in one register and stored whole: the region lists copy it whole right after, and a copy
  // of four separate stores would wait for them to land.
  return std::bit_cast<ChangedRegion>(centre);
}

ChangedRegion CreationManager::getShapeBoundingSphere(const ChildShape& shape, const RigidBody& body,
                                                      GridFrame* pFrame) const {
  if (!pFrame) {
    GridFrame ownFrame;
    return getShapeBoundingSphere(shape, body, &ownFrame);
  }
  if (pFrame->pBody != &body) placeGridFrame(*pFrame, body);
  Lanes centre, half;
  localBoxOf(shape, centre, half);
  const float localCentre[3] = {centre[0], centre[1], centre[2]};
  const float localHalf[3] = {half[0], half[1], half[2]};
  return placedRegion(*pFrame, localCentre, localHalf);
}

ChangedRegion CreationManager::shapeRegion(ShapeState& state, const RigidBody& body, GridFrame* pFrame) {
  if (!pFrame) {
    GridFrame ownFrame;
    return shapeRegion(state, body, &ownFrame);
  }
  GridFrame& frame = *pFrame;
  if (frame.pStampBody != &body) {
    frame.pStampBody = &body;
    frame.uPlacementStamp = body.getPlacementStamp();
  }
  const uint64_t uPlacement = frame.uPlacementStamp;
  if (state.uRegionPlacementStamp == uPlacement) {
    const uint32_t uCells = state.pShape->getCellsStamp();
    if (state.uRegionCellsStamp == uCells) return state.region;
  }
  // The kept local box holds while the cells did not change (and was worked out at all: a placement
  // stamp is never 0).
  const ChildShape& shape = *state.pShape;
  const uint32_t uCells = shape.getCellsStamp();
  if (state.uRegionCellsStamp != uCells || state.uRegionPlacementStamp == 0) {
    Lanes centre, half;
    localBoxOf(shape, centre, half);
    for (int i = 0; i < 3; ++i) {
      state.localCentre[i] = centre[i];
      state.localHalf[i] = half[i];
    }
    state.uRegionCellsStamp = uCells;
  }
  if (frame.pBody != &body) placeGridFrame(frame, body);
  state.region = placedRegion(frame, state.localCentre, state.localHalf);
  state.uRegionPlacementStamp = uPlacement;
  return state.region;
}

void CreationManager::reportChangedRegion(const RigidBody& graphicsBody, const ChangedRegion& region,
                                          GridFrame* pFrame) {
  if (!pFrame) {
    GridFrame ownFrame;
    reportChangedRegion(graphicsBody, region, &ownFrame);
    return;
  }
  GridFrame& frame = *pFrame;
  if (frame.pTargetsBody != &graphicsBody) {
    // A pass meets a body's shapes together: the lookups are made once for the run.
    const uint16_t uWorldId = graphicsBody.getWorldId();
    frame.pTargetsBody = &graphicsBody;
    frame.pStaticRegions = nullptr;
    frame.pRendering = nullptr;
    if (uWorldId != 0xFFFF) {
      if (graphicsBody.isStaticBody()) frame.pStaticRegions = &getChangedStaticRegions(uWorldId);
      frame.pRendering = getWorldRendering(uWorldId);
    }
  }
  if (frame.pStaticRegions) frame.pStaticRegions->push_back(region);
  if (frame.pRendering) frame.pRendering->reportChangedRegion(region);
}

bool CreationManager::releaseShapeGraphics(ShapeState& state, GridFrame* pFrame, ChangedRegion* pReleased) {
  ChildShape& shape = *state.pShape;
  if (shape.getRevision() == 0) RW_ASSERT_TEXT("shapeState.pShape->getRevision() != 0");
  if (!state.pGraphicsBody) return false;
  RigidBody& graphicsBody = *state.pGraphicsBody;
  const ChangedRegion region = shapeRegion(state, graphicsBody, pFrame);
  reportChangedRegion(graphicsBody, region, pFrame);
  if (pReleased) *pReleased = region;
  // Still in the body it is shown in (the same body is in the same world), or moved out of it.
  const bool bMoved = !shape.isInBody(state.pGraphicsBody);
  if (state.iBlockGraphicsRevision >= 1 &&
      (shape.getRevision() < 0 || state.iBlockGraphicsRevision < shape.getRevision() || bMoved)) {
    // The cells written last time: a block that moved or changed size since leaves no stale cells.
    const BlockCells& cells = m_vecShapeBlockCells[state.uPlace];
    graphicsBody.m_shapeGridData->removeBlock(cells.min, cells.max);
    state.iBlockGraphicsRevision = 0;
  }
  // A part keeps its instance over a new revision (the update changes it in place), unless it
  // is a block now: the update writes it into the grid, and the instance would draw it again.
  if (state.iPartGraphicsRevision >= 1 &&
      (shape.getRevision() < 0 || bMoved ||
       (state.iPartGraphicsRevision < shape.getRevision() && shape.getSubType() == NetObjSubType::Block))) {
    if (g_rigworkCreationRendering)
      g_rigworkCreationRendering->removeChildShape(graphicsBody.getWorldId(), shape.m_uRenderId);
    shape.m_uRenderId = CreationRendering::kNone;
    state.iPartGraphicsRevision = 0;
  }
  // A shape that stays in its body keeps the body's reference for the update that follows; the
  // others let go of it.
  if (bMoved || shape.getRevision() < 0) state.pGraphicsBody.reset();
  return true;
}

bool CreationManager::prebuildBodyBlocks(const std::shared_ptr<RigidBody>& pBody) {
  if (!pBody || !pBody->m_shapeGridData || !g_rigworkShapeManager || !g_rigworkTransformManager ||
      !g_rigworkCreationRendering || !g_rigworkCreationRendering->getWorldInstance(pBody->getWorldId()))
    return false;
  ShapeGridData& grid = *pBody->m_shapeGridData;
  bool bAny = false;
  for (const std::shared_ptr<ChildShape>& pShape : getBodyChildShapes(pBody->getBodyId())) {
    if (!pShape || pShape->getSubType() != NetObjSubType::Block) continue;
    // The cells and value updateShapeGraphics writes for the shape.
    Vec3i min, max;
    pShape->getCellBounds(min, max);
    grid.addBlock(g_rigworkShapeManager->getBlockRenderIndex(pShape->getUuid()), min, max - min,
                  pShape->getColor());
    bAny = true;
  }
  if (!bAny) return false;
  // The vertices carry the body's transform index: the slot its drawing will take (made here when
  // the body has none yet; the drawing sets its pose before the body is shown).
  const uint32_t uBodyId = uint32_t(pBody->getBodyId());
  uint32_t uTransform = 0;
  if (g_rigworkTransformManager->hasTransform(uBodyId)) {
    uTransform = g_rigworkTransformManager->getTransformIndex(uBodyId, TransformKind_Body);
  } else {
    uTransform = g_rigworkTransformManager->createTransform(uBodyId, TransformKind_Body, Mat4(1.0f));
    if (auto it = m_mapBodyState.find(pBody->getBodyId()); it != m_mapBodyState.end())
      it->second.bTransformAhead = true;
  }
  return rend::prebuildGridMeshes(grid, uTransform);
}

void CreationManager::updateShapeGraphics(ShapeState& state, GridFrame* pFrame,
                                          const ChangedRegion* pReleased) {
  ChildShape& shape = *state.pShape;
  if (shape.getRevision() == 0) RW_ASSERT_TEXT("shapeState.pShape->getRevision() != 0");
  // The body it is shown in when it stayed there, else its body now (none: nothing to show).
  std::shared_ptr<RigidBody> pParent;
  if (!shape.isInBody(state.pGraphicsBody)) {
    state.pGraphicsBody.reset();
    pParent = shape.getBody();
    if (!pParent) return;
  }
  RigidBody& parent = pParent ? *pParent : *state.pGraphicsBody;
  // Shown at its revision already, as a block or as a part: that is its kind, and neither step
  // below has anything to do (the kind asks the shape database).
  const int32_t iRevision = shape.getRevision();
  const bool bBlock = state.iBlockGraphicsRevision >= iRevision  ? true
                      : state.iPartGraphicsRevision >= iRevision ? false
                                                                 : shape.getSubType() == NetObjSubType::Block;
  if (bBlock && state.iBlockGraphicsRevision < shape.getRevision()) {
    BlockCells& cells = m_vecShapeBlockCells[state.uPlace];
    shape.getCellBounds(cells.min, cells.max);
    parent.m_shapeGridData->addBlock(
        g_rigworkShapeManager ? g_rigworkShapeManager->getBlockRenderIndex(shape.getUuid()) : 0, cells.min,
        cells.max - cells.min, shape.getColor());
    state.iBlockGraphicsRevision = shape.getRevision();
  }
  CreationRendering::WorldInstance* pRendering = nullptr;
  if (!bBlock && state.iPartGraphicsRevision < shape.getRevision()) {
    const uint16_t uWorldId = parent.getWorldId();
    if (uWorldId == 0xFFFF) RW_ASSERT_TEXT("uWorldId != 0xffffui16");
    // A world without an instance draws nothing: redrawWorld brings the part back when it gets one.
    pRendering = getWorldRendering(uWorldId);
  }
  if (pRendering) {
    const PartRenderRecord record = shape.getRenderRecord();
    CreationRendering::ChildShapeView view;
    view.uWorldId = parent.getWorldId();
    view.uObjectId = shape.getId();
    view.iRevision = shape.getRevision();
    view.uParentBodyId = uint32_t(parent.getBodyId());
    view.uuid = record.uuid;
    view.uColor = record.uColor;
    view.bSlant = record.uKind == PartRenderRecord::Slant;
    view.position = record.position;
    view.rotation = record.rotation;
    view.size = Vec3(record.size);
    g_rigworkCreationRendering->syncChildShape(view, shape.m_uRenderId);
    state.iPartGraphicsRevision = shape.getRevision();
  }
  // Still in the body it was taken down from in this pass: the same cells at the same place.
  reportChangedRegion(parent, pReleased && !pParent ? *pReleased : shapeRegion(state, parent, pFrame),
                      pFrame);
  if (pParent) state.pGraphicsBody = std::move(pParent);
}

void CreationManager::updateTransforms() {
  for (const auto& [iId, state] : m_mapBodyState) {
    if (g_rigworkTransformManager == nullptr) break;
    const BodyPhysicsProxy* pProxy = state.pProxy.get();
    if (!pProxy || !(state.pBody->isDynamicBody() || state.pBody->isOnLift())) continue;
    if (!pProxy->m_pInterpolatedRaycastCollisionObject && !pProxy->m_pDynamicsWorldRigidBody) continue;
    g_rigworkTransformManager->updateTransform(uint32_t(iId), matrixOf(pProxy->computeBodyWorldMatrix()));
  }
  for (const auto& [uId, state] : m_mapJointState)
    updateJointCollision(state.pJoint);
}

// ---- the shape pass of the tick ------------------------------------------------------------
// Beside the graphics steps it calls for every noted shape, so that they are made in one piece with it.

namespace {
// A pass over many shapes mostly waits for each shape's record and object to come from memory
// (a large creation's do not stay in the caches between passes): asking for those of the shapes a
// few places ahead lets the loads overlap. The record comes first, its shape once the record is in.
// Inlined before the compiler's side-effect analysis runs: a helper left to itself is taken for
// one without effects and its calls are dropped.
// The passes read a shape's first 128 bytes (its id, revision, kind, cells and body), which lie in
// two or three cache lines. A small creation's are in the caches: there the asking costs more than
// it saves.
template <typename Vector, typename StateOf>
[[gnu::always_inline]] inline void prefetchAhead(const Vector& vec, size_t i, const StateOf& stateOf) {
  constexpr size_t kShapeAhead = 12, kRecordAhead = 24, kShapeBytesRead = 128;
  if (i + kRecordAhead < vec.size()) {
    // A record mostly straddles two cache lines.
    if (const char* pRecord = reinterpret_cast<const char*>(stateOf(vec[i + kRecordAhead]))) {
      __builtin_prefetch(pRecord);
      __builtin_prefetch(pRecord + sizeof(CreationManager::ShapeState) - 1);
    }
  }
  if (i + kShapeAhead < vec.size()) {
    const auto* pState = stateOf(vec[i + kShapeAhead]);
    if (!pState) return;
    const char* pShape = reinterpret_cast<const char*>(pState->pShape.get());
    __builtin_prefetch(pShape);
    __builtin_prefetch(pShape + 64);
    __builtin_prefetch(pShape + kShapeBytesRead - 1);
  }
}

// How many shapes the users are given at a time: each user then finds them in the cache.
constexpr size_t kShapesPerUserRun = 256;
} // namespace

// One piece with the graphics steps, the sphere and the region lists it calls for every shape.
[[gnu::flatten]] void CreationManager::tickShapes(bool bServer, NetObjManager* pNet) {
  // What a large creation's pass reads and writes for each shape it visits.
  static_assert(sizeof(ShapeState) == 96 && sizeof(ShapeVisit) == 32);
  // What is noted while the pass runs waits for the next tick. The two queues trade places every
  // pass and keep their room: a creation changing every tick allocates nothing for them.
  std::vector<std::pair<uint32_t, ShapeState*>>& vecQueued = m_vecShapeUpdatesInPass;
  vecQueued.clear();
  vecQueued.swap(m_vecShapeUpdates);
  // Mostly noted in id order already (a creation's shapes one after another).
  const auto byId = [](const auto& a, const auto& b) { return a.first < b.first; };
  if (!std::is_sorted(vecQueued.begin(), vecQueued.end(), byId))
    std::sort(vecQueued.begin(), vecQueued.end(), byId);
  // A shape's region as taken down, which its update reports again when it stays in that body.
  std::vector<ShapeVisit>& vecVisits = m_vecShapeVisits;
  vecVisits.clear();
  // No body moves during the pass: each body's placement is made once per run of its shapes.
  GridFrame frame;
  std::vector<uint32_t> vecGoneShapes;
  // Each shape is taken down, and on the host then queued for every user. The users are given the
  // shapes a run at a time, right after the run was taken down: the shapes are still in the cache,
  // and each user's look-ups stay in its own table. Nothing a user is told is written before the
  // tick is over.
  const bool bQueueForUsers = bServer && pNet;
  const bool bAhead = vecQueued.size() >= kNoteLookAheadFrom;
  std::array<const std::shared_ptr<ChildShape>*, kShapesPerUserRun> arrRun;
  for (size_t uBegin = 0; uBegin < vecQueued.size(); uBegin += kShapesPerUserRun) {
    const size_t uEnd = std::min(vecQueued.size(), uBegin + kShapesPerUserRun);
    for (size_t i = uBegin; i < uEnd; ++i) {
      // In a small creation only the shape's first line a few places ahead: its record is in the
      // cache, and the shape's revision is the first thing the release waits for.
      if (bAhead)
        prefetchAhead(vecQueued, i, [](const auto& entry) { return entry.second; });
      else if (i + 4 < uEnd)
        __builtin_prefetch(vecQueued[i + 4].second->pShape.get());
      const auto& [uId, pState] = vecQueued[i];
      ShapeState& state = *pState;
      m_vecShapeQueued[state.uPlace] = 0;
      arrRun[i - uBegin] = &state.pShape;
      // Written in its place in the list: a copy made from the release's separate stores would
      // wait for them to land before it could read them back.
      ShapeVisit& visit = vecVisits.emplace_back(ShapeVisit{pState, ChangedRegion(), nullptr});
      const bool bReleased = releaseShapeGraphics(state, &frame, &visit.released);
      // Kept in the body it is shown in, at its revision (block or part): nothing between here and
      // its update changes that, and the update has only the region to report again.
      const int32_t iRevision = state.pShape->getRevision();
      if (bReleased && iRevision > 0 && state.pGraphicsBody &&
          (state.iBlockGraphicsRevision >= iRevision || state.iPartGraphicsRevision >= iRevision))
        visit.pShownIn = state.pGraphicsBody.get();
      if (iRevision < 0) {
        vecVisits.pop_back();
        releaseShapeForDestruction(*state.pShape);
        vecGoneShapes.push_back(uId);
      }
    }
    if (bQueueForUsers)
      pNet->queueForEveryUser(
          std::span<const std::shared_ptr<ChildShape>* const>(arrRun.data(), uEnd - uBegin));
  }
  // A shape noted again during the pass keeps its queue entry for the next tick, unless it went.
  for (uint32_t uId : vecGoneShapes) {
    const ShapeState* pGone = shapeStateOf(uId);
    if (pGone && m_vecShapeQueued[pGone->uPlace])
      std::erase_if(m_vecShapeUpdates, [uId](const auto& entry) { return entry.first == uId; });
    removeShapeState(uId);
  }
  frame = GridFrame();
  // Held in locals: the region lists' stores could otherwise be taken to change the list, whose
  // size and start would be read again after each one.
  const ShapeVisit* const pVisits = vecVisits.data();
  const size_t uVisits = vecVisits.size();
  for (size_t i = 0; i < uVisits; ++i) {
    if (bAhead)
      prefetchAhead(vecVisits, i,
                    [](const ShapeVisit& visit) { return visit.pShownIn ? nullptr : visit.pState; });
    const ShapeVisit& visit = pVisits[i];
    if (visit.pShownIn)
      reportChangedRegion(*visit.pShownIn, visit.released, &frame);
    else
      updateShapeGraphics(*visit.pState, &frame, &visit.released);
  }
  // No record is held past the pass (the lists keep their room).
  vecQueued.clear();
  vecVisits.clear();
}
