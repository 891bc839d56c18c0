#include "creation/CreationManager.h"

#include "body/BodyHooks.h"
#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/JointPhysicsProxy.h"
#include "body/Lift.h"
#include "body/LiftManager.h"
#include "body/ProxyResolvers.h"
#include "body/RigidBody.h"
#include "body/Shape.h"
#include "body/TerraformingManager.h"
#include "core/Assert.h"
#include "core/FrameGlobals.h"
#include "core/Log.h"
#include "core/ShapeGridData.h"
#include "core/task/ThreadContext.h"
#include "creation/BlockCut.h"
#include "creation/BuildUtil.h"
#include "creation/ChildShape.h"
#include "creation/CreationContactMaterials.h"
#include "creation/CreationHooks.h"
#include "creation/ShapeGroup.h"
#include "creation/SplitCheckQueue.h"
#include "renderer/CreationRendering.h"
#include "renderer/ShapeGroup.h"
#include "renderer/TransformManager.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
// Only for the controllers' NetObj base: the controller classes themselves live above this library.
#include "core/net/SharedCore.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>

CreationManager* g_rigworkCreationManager = nullptr;

namespace {
// Controller revisions are unique in the process, so a manager made where another was never
// answers a revision that one gave.
uint64_t nextControllersRevision() {
  static std::atomic<uint64_t> s_uRevision{0};
  return ++s_uRevision;
}
} // namespace

namespace {
// Unique id kind of creation ids.
constexpr uint32_t kCreationIdKind = 13;
// The object subtypes of block and slant child shapes.
constexpr uint8_t kBlockSubType = 31;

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

namespace {

// Host: an object registered before anything marked it changed is new to every user.
void markNew(NetObj& object) {
  if (SharedCore::isServer() && object.getRevision() == 0) object.setChanged();
}

} // namespace

namespace {
CreationContactMaterials s_contactMaterials;
} // namespace

CreationManager::CreationManager() {
  RW_ASSERT(g_rigworkCreationManager == nullptr);
  g_rigworkCreationManager = this;
  // Nothing in the program starts the creations yet: the contact callback gets its materials from
  // the creations as soon as there are creations.
  // What layers above registered (the hosted triggers' parts) stays.
  BodyHooks hooks = getBodyHooks();
  hooks.pContactMaterials = &s_contactMaterials;
  hooks.fnBodyBounds = [](const RigidBody& body) {
    return g_rigworkCreationManager ? g_rigworkCreationManager->getCreationBounds(body) : NullAabb;
  };
  hooks.fnBodyProxy = [](const RigidBody& body) -> BodyPhysicsProxy* {
    return g_rigworkCreationManager ? g_rigworkCreationManager->getBodyProxy(body.getBodyId()).get()
                                    : nullptr;
  };
  hooks.fnLinkJoint = [](Joint& joint, bool bAttach) {
    if (!g_rigworkCreationManager) return;
    if (bAttach)
      g_rigworkCreationManager->linkJoint(joint);
    else
      g_rigworkCreationManager->unlinkJoint(joint);
  };
  hooks.fnFindJoint = [](uint32_t uJointId) -> std::shared_ptr<Joint> {
    return g_rigworkCreationManager ? g_rigworkCreationManager->getJoint(uJointId) : nullptr;
  };
  hooks.fnConnectedBodies = [](int32_t iBodyId, std::set<int32_t>& setBodies, bool& bAnyStatic) {
    if (!g_rigworkCreationManager) return false;
    std::shared_ptr<RigidBody> pBody = g_rigworkCreationManager->getBody(iBodyId);
    if (!pBody || pBody->wantsDestroyOrUnload()) return false;
    std::set<std::shared_ptr<RigidBody>> setConnected;
    g_rigworkCreationManager->collectConnectedBodies(pBody, setConnected);
    for (const std::shared_ptr<RigidBody>& pConnected : setConnected) {
      setBodies.insert(pConnected->getBodyId());
      bAnyStatic |= pConnected->isStaticBody();
    }
    return true;
  };
  hooks.fnConvertBody = [](const std::shared_ptr<RigidBody>& pBody, bool bStatic, const Vec3& gridOrigin,
                           const Quat& gridRotation) -> std::shared_ptr<RigidBody> {
    return g_rigworkCreationManager
               ? g_rigworkCreationManager->convertBody(pBody, bStatic, gridOrigin, gridRotation)
               : nullptr;
  };
  hooks.fnMoveAllShapesWithGrid = [](RigidBody& from, const std::shared_ptr<RigidBody>& pTo,
                                     const GridTransform& grid) {
    BuildUtil::moveShapesWithGrid(from, pTo, grid);
  };
  hooks.fnCreateBody = [](bool bStatic, uint16_t uWorldId,
                          const btTransform& placement) -> std::shared_ptr<RigidBody> {
    if (!g_rigworkCreationManager) return nullptr;
    const btVector3& o = placement.getOrigin();
    const btQuaternion q = placement.getRotation();
    const Vec3 origin(float(o.x()), float(o.y()), float(o.z()));
    const Quat rotation(float(q.w()), float(q.x()), float(q.y()), float(q.z()));
    if (bStatic) return g_rigworkCreationManager->createStaticBody(origin, rotation, uWorldId);
    return g_rigworkCreationManager->createDynamicBody(origin, rotation, uWorldId, Vec3(0.0f), Vec3(0.0f));
  };
  hooks.fnDismantleBody = [](const std::shared_ptr<RigidBody>& pBody, std::set<int32_t>& setGroups,
                             const std::function<void(const Vec3i&, const Vec3i&)>& fnShapeGone) {
    if (g_rigworkCreationManager) g_rigworkCreationManager->dismantleBody(pBody, setGroups, fnShapeGone);
  };
  hooks.fnDestroyShapeGroup = [](int32_t iGroupId) {
    if (g_rigworkCreationManager && g_rigworkCreationManager->getShapeGroup(iGroupId))
      g_rigworkCreationManager->destroyShapeGroup(iGroupId);
  };
  hooks.fnCollectConnected = [](const std::shared_ptr<RigidBody>& pBody,
                                std::set<std::shared_ptr<RigidBody>>& setOut) {
    if (g_rigworkCreationManager) g_rigworkCreationManager->collectConnectedBodies(pBody, setOut);
  };
  hooks.fnMoveAllShapes = [](RigidBody& from, const std::shared_ptr<RigidBody>& pTo,
                             const std::function<void(ChildShape&)>& fnBetween) {
    if (g_rigworkCreationManager) g_rigworkCreationManager->moveAllShapesTo(from, pTo, fnBetween);
  };
  hooks.fnShapeCells = [](int32_t iBodyId) {
    std::vector<std::pair<Vec3i, Vec3i>> vecCells;
    if (!g_rigworkCreationManager) return vecCells;
    for (const std::shared_ptr<ChildShape>& pShape : g_rigworkCreationManager->getBodyChildShapes(iBodyId)) {
      Vec3i min, max;
      pShape->getCellBounds(min, max);
      vecCells.emplace_back(min, max);
    }
    return vecCells;
  };
  hooks.fnQueueSplitCheck = [](const std::shared_ptr<RigidBody>& pBody) {
    if (g_rigworkCreationManager) g_rigworkCreationManager->queueBodySplit(pBody, false);
  };
  hooks.fnChildShapeId = [](int32_t iBodyId, int32_t iChildIndex) -> uint32_t {
    if (!g_rigworkCreationManager || iChildIndex < 0) return 0;
    const auto& vecChildren = g_rigworkCreationManager->getBodyChildShapes(iBodyId);
    return size_t(iChildIndex) < vecChildren.size() ? vecChildren[size_t(iChildIndex)]->getId() : 0;
  };
  // What water pushes of a body: every child's box in cells, its mass, its definition's buoyancy
  // and its place in the body's frame.
  hooks.fnWaterShapes = [](int32_t iBodyId, std::vector<WaterShape>& vecOut,
                           const BodyPhysicsProxy*& pProxy) {
    if (!g_rigworkCreationManager) return false;
    const std::shared_ptr<RigidBody> pBody = g_rigworkCreationManager->getBody(iBodyId);
    const std::shared_ptr<BodyPhysicsProxy> pBodyProxy = g_rigworkCreationManager->getBodyProxy(iBodyId);
    if (!pBody || !pBodyProxy) return false;
    const BodyCompound& compound = pBody->m_compound;
    for (int32_t i = 0; i < compound.size(); ++i) {
      const Shape* pShape = compound.getChildShape(i);
      WaterShape water;
      if (!pShape || !compound.getChildTransform(i, water.local)) continue;
      water.size = pShape->getSizeInCells();
      water.fMass = std::max(pShape->getMass(), 1e-5f);
      water.iBuoyancy = g_rigworkShapeManager ? g_rigworkShapeManager->getBuoyancy(pShape->getUuid()) : 0;
      vecOut.push_back(water);
    }
    pProxy = pBodyProxy.get();
    return true;
  };
  hooks.fnPlacedOnLift = [](const RigidBody& body) {
    const auto& fnPlaced = getCreationControllerHooks().fnPlacedOnLift;
    if (!g_rigworkCreationManager || !fnPlaced) return;
    for (const std::shared_ptr<ChildShape>& pShape :
         g_rigworkCreationManager->getBodyChildShapes(body.getBodyId()))
      if (pShape->m_uControllerId != 0)
        if (std::shared_ptr<ControllerBase> pController =
                g_rigworkCreationManager->getController(pShape->m_uControllerId))
          fnPlaced(*pController);
  };
  hooks.fnBodyMoved = [](int32_t iBodyId) {
    if (g_rigworkCreationManager) g_rigworkCreationManager->queueBodyUpdate(uint32_t(iBodyId));
  };
  hooks.fnShapeBodyById = [](uint32_t uShapeId) -> std::shared_ptr<RigidBody> {
    if (!g_rigworkCreationManager) return nullptr;
    std::shared_ptr<ChildShape> pShape = g_rigworkCreationManager->getChildShape(uShapeId);
    std::shared_ptr<RigidBody> pBody = pShape ? pShape->getBody() : nullptr;
    // Only a registered body counts: one whose record went is no longer part of a creation.
    return pBody && g_rigworkCreationManager->getBody(pBody->getBodyId(), true) == pBody ? pBody : nullptr;
  };
  hooks.fnShapeJoints = [](const ChildShape& shape) {
    std::vector<std::shared_ptr<Joint>> vecOut;
    if (!g_rigworkCreationManager) return vecOut;
    for (const ChildShape::JointAttachment& attachment : shape.getJoints())
      if (std::shared_ptr<Joint> pJoint = g_rigworkCreationManager->findJointRecord(attachment.uJointId))
        vecOut.push_back(std::move(pJoint));
    return vecOut;
  };
  // A child shape's side of entering and leaving a body: the shape alone answers, so these stay
  // after the manager goes (bodies built without one still take shapes).
  hooks.fnShapeIndex = [](const ChildShape& shape) { return shape.getChildIndex(); };
  hooks.fnShapeId = [](const ChildShape& shape) { return shape.getId(); };
  hooks.fnShapeBody = [](const ChildShape& shape) { return shape.getBody(); };
  hooks.fnSetShapeBody = [](ChildShape& shape, const std::shared_ptr<RigidBody>& pBody, int32_t iIndex) {
    shape.setBody(pBody, iIndex);
  };
  hooks.fnShapePipeLinks = [](ChildShape& shape) -> std::set<int32_t>& { return shape.m_setPipeLinks; };
  hooks.fnAddToCompound = [](RigidBody& body, const ChildShape& shape) {
    return BuildUtil::addToBodyCompound(body, shape);
  };
  hooks.fnShapeRenderRecord = [](const ChildShape& shape, PartRenderRecord& outRecord) {
    if (shape.getSubType() == kBlockSubType) return false;
    outRecord = shape.getRenderRecord();
    return true;
  };
  hooks.fnUpdateNeighbours = [](const std::shared_ptr<ChildShape>& pShape, RigidBody& body,
                                const std::vector<std::shared_ptr<ChildShape>>& vecChildren) {
    BuildUtil::updateShapeNeighbours(pShape, body, vecChildren);
  };
  setBodyHooks(hooks);
  // The physics layer finds body and joint proxies by id through us.
  ProxyResolver bodies;
  bodies.fnFind = [](uint32_t uBodyId) -> PhysicsProxy* {
    return g_rigworkCreationManager
               ? g_rigworkCreationManager->getBodyProxy(static_cast<int32_t>(uBodyId)).get()
               : nullptr;
  };
  setProxyResolver(PhysicsProxyType::Body, bodies);
  ProxyResolver joints;
  joints.fnFind = [](uint32_t uJointId) -> PhysicsProxy* {
    // The physics finds no joint whose destruction was requested (its constraint goes at the tick).
    return g_rigworkCreationManager && g_rigworkCreationManager->getJoint(uJointId)
               ? g_rigworkCreationManager->getJointProxy(uJointId).get()
               : nullptr;
  };
  setProxyResolver(PhysicsProxyType::Joint, joints);
}

CreationManager::~CreationManager() {
  // Cancelled checks never call back; none may run while the maps go.
  m_pSplitChecks.reset();
  RW_ASSERT(g_rigworkCreationManager == this);
  g_rigworkCreationManager = nullptr;
  BodyHooks hooks = getBodyHooks();
  hooks.fnBodyBounds = nullptr;
  hooks.fnBodyProxy = nullptr;
  hooks.fnLinkJoint = nullptr;
  hooks.fnFindJoint = nullptr;
  hooks.fnConnectedBodies = nullptr;
  hooks.fnConvertBody = nullptr;
  hooks.fnDismantleBody = nullptr;
  hooks.fnMoveAllShapesWithGrid = nullptr;
  hooks.fnCreateBody = nullptr;
  hooks.fnDestroyShapeGroup = nullptr;
  hooks.fnCollectConnected = nullptr;
  hooks.fnMoveAllShapes = nullptr;
  hooks.fnShapeCells = nullptr;
  hooks.fnChildShapeId = nullptr;
  hooks.fnQueueSplitCheck = nullptr;
  hooks.fnPlacedOnLift = nullptr;
  hooks.fnWaterShapes = nullptr;
  hooks.fnBodyMoved = nullptr;
  hooks.fnShapeBodyById = nullptr;
  hooks.fnShapeJoints = nullptr;
  setProxyResolver(PhysicsProxyType::Body, ProxyResolver{});
  setProxyResolver(PhysicsProxyType::Joint, ProxyResolver{});
  if (hooks.pContactMaterials == &s_contactMaterials) hooks.pContactMaterials = nullptr;
  setBodyHooks(hooks);
}

void CreationManager::dismantleBody(
    const std::shared_ptr<RigidBody>& pBody, std::set<int32_t>& setGroups,
    const std::function<void(const Vec3i& min, const Vec3i& max)>& fnShapeGone) {
  const std::vector<std::shared_ptr<ChildShape>> vecShapes = getBodyChildShapes(pBody->getBodyId());
  for (const std::shared_ptr<ChildShape>& pShape : vecShapes) {
    Vec3i min, max;
    pShape->getCellBounds(min, max);
    if (pShape->m_iShapeGroupId != -1 && pShape->m_bShapeGroupRoot) setGroups.insert(pShape->m_iShapeGroupId);
    // The joints the shape hosts go with it; one that merely ends on it waits for its own host.
    std::vector<std::shared_ptr<Joint>> vecHosted;
    for (const ChildShape::JointAttachment& attachment : pShape->getJoints()) {
      std::shared_ptr<Joint> pJoint = getJoint(attachment.uJointId);
      if (pJoint && pJoint->m_uShapeAId == pShape->getId()) vecHosted.push_back(pJoint);
    }
    std::vector<uint32_t> vecRemovedJoints;
    removeShapeWithJoints(pBody, pShape->getId(), vecRemovedJoints);
    for (const std::shared_ptr<Joint>& pJoint : vecHosted)
      if (!pJoint->wantsDestroyOrUnload()) pJoint->setWantsDestroy();
    if (!pShape->wantsDestroyOrUnload()) pShape->setWantsDestroy();
    if (fnShapeGone) fnShapeGone(min, max);
  }
  if (!pBody->wantsDestroyOrUnload()) pBody->setWantsDestroy();
}

namespace {

// A spring is as long (in cells) as its part's script data says: its unsigned "length". A spring
// keeps at least one cell and at most what its record carries; a part that says nothing usable
// leaves the length as it is.
void takeSpringLength(Joint& joint) {
  auto* pSpring = dynamic_cast<SpringJoint*>(&joint);
  Json::Value data;
  if (!pSpring || !g_rigworkShapeManager ||
      !g_rigworkShapeManager->getShapeScriptData(joint.getUuid(), data) || !data.isObject() ||
      !data["length"].isNumeric())
    return;
  const double dLength = data["length"].asDouble();
  if (dLength >= 1.0 && dLength <= 65535.0) pSpring->setSpringLength(uint32_t(dLength));
}

} // namespace

void CreationManager::linkJoint(Joint& joint) {
  auto attach = [&](uint32_t uShapeId, const Vec3i& cell,
                    const char* szAssert) -> std::shared_ptr<ChildShape> {
    if (uShapeId == 0) return nullptr;
    std::shared_ptr<ChildShape> pShape = getChildShape(uShapeId);
    if (!pShape || pShape->getRevision() <= 0) RW_ASSERT_TEXT(szAssert);
    if (!pShape) return nullptr;
    const auto& vecJoints = pShape->getJoints();
    if (std::none_of(vecJoints.begin(), vecJoints.end(),
                     [&](const ChildShape::JointAttachment& a) { return a.uJointId == joint.getId(); }))
      pShape->addJoint(joint.getId(), cell);
    return pShape;
  };
  if (std::shared_ptr<ChildShape> pShapeA =
          attach(joint.m_uShapeAId, joint.m_posA, "m_childShapeA && m_childShapeA->getRevision() > 0")) {
    joint.setBodyA(pShapeA->getBody());
    // Received or loaded: the spring's length is not in its record but in its part.
    takeSpringLength(joint);
  }
  attach(joint.m_uShapeBId, joint.m_posB, "m_childShapeB && m_childShapeB->getRevision() > 0");
}

void CreationManager::unlinkJoint(Joint& joint) {
  for (uint32_t uShapeId : {joint.m_uShapeAId, joint.m_uShapeBId})
    if (std::shared_ptr<ChildShape> pShape = uShapeId != 0 ? getChildShape(uShapeId) : nullptr)
      pShape->removeJoint(joint.getId());
}

Aabb CreationManager::getCreationBounds(const RigidBody& body) const {
  Aabb bounds;
  auto addBody = [&](const RigidBody& member) {
    for (const std::shared_ptr<ChildShape>& pShape : getBodyChildShapes(member.getBodyId())) {
      Vec3i min, max;
      pShape->getCellBounds(min, max);
      // Cells are 0.25 m; the eight corners of the box, turned and placed by the body's grid.
      for (int i = 0; i < 8; ++i) {
        const Vec3 local((i & 1 ? max.x : min.x) * 0.25f, (i & 2 ? max.y : min.y) * 0.25f,
                         (i & 4 ? max.z : min.z) * 0.25f);
        const Vec3 world = member.getGridRotation() * local + member.getGridOrigin();
        bounds.merge(Aabb::fromMinMax(world, world));
      }
    }
  };
  if (body.m_iCreationId < 0) {
    addBody(body);
  } else {
    for (const auto& [iId, entry] : m_mapBodyState)
      if (entry.pBody->m_iCreationId == body.m_iCreationId) addBody(*entry.pBody);
  }
  return bounds;
}

bool CreationManager::addBody(const std::shared_ptr<RigidBody>& pBody,
                              const std::shared_ptr<BodyPhysicsProxy>& pProxy) {
  if (!pBody) return false;
  auto it = m_mapBodyState.find(pBody->getBodyId());
  if (it != m_mapBodyState.end() && it->second.pBody != pBody && it->second.pBody->wantsDestruction()) {
    // The id of a body already destroyed is taken over: its last state goes out now.
    queueLastState(it->second.pBody);
    releaseBodyPhysics(it->second);
    m_mapBodyState.erase(it);
    it = m_mapBodyState.end();
  }
  if (it != m_mapBodyState.end()) {
    RW_ASSERT_TEXT("itr == m_mapBodyState.end()");
    const RigidBody& old = *it->second.pBody;
    RW_LOG_ERROR("Body id: ", old.getBodyId());
    RW_LOG_ERROR("Body revision: ", old.getRevision());
    RW_LOG_ERROR("Physics proxy exists: ", it->second.pProxy ? 1 : 0);
    RW_LOG_ERROR("Graphics exists: ", it->second.bGraphics ? 1 : 0);
    RW_LOG_ERROR("Creation ID: ", old.m_iCreationId);
    RW_LOG_ERROR("Shape count: ", getBodyChildShapes(old.getBodyId()).size());
    return false;
  }
  markNew(*pBody);
  BodyState state;
  state.pBody = pBody;
  state.pProxy = pProxy;
  state.uAddedTick = g_uCurrentTick;
  if (pProxy) {
    // A proxy made with the body (a load or an import) is current and joins its world at once.
    state.iProxyRevision = pBody->getRevision();
    const CreationPhysicsHooks& physics = getCreationPhysicsHooks();
    if (physics.fnHasPhysics && physics.fnHasPhysics(pBody->getWorldId()) && physics.fnAddBodyProxyPair) {
      physics.fnAddBodyProxyPair(pBody->getWorldId(), pProxy);
      pBody->m_isInWorld = true;
    }
  }
  m_mapBodyState.emplace(pBody->getBodyId(), std::move(state));
  return true;
}

void CreationManager::logJointEndDump(const Joint& joint, bool bSideA) const {
  const uint32_t uShapeId = bSideA ? joint.m_uShapeAId : joint.m_uShapeBId;
  std::shared_ptr<ChildShape> pShape = uShapeId ? getChildShape(uShapeId) : nullptr;
  if (!pShape) return;
  const char* szSide = bSideA ? "A" : "B";
  RW_LOG_ERROR("Joint ", szSide, " Shape id: ", pShape->getId());
  RW_LOG_ERROR("Joint ", szSide, " Shape revision: ", pShape->getRevision());
  RW_LOG_ERROR("Joint ", szSide, " Shape current index in body: ", pShape->getChildIndex());
  if (!pShape->getUuid().isNil())
    RW_LOG_ERROR("Joint Shape ", szSide, " uuid: ", pShape->getUuid().toString());
  if (std::shared_ptr<RigidBody> pBody = pShape->getBody()) {
    RW_LOG_ERROR("Joint body ", szSide, " id: ", pBody->getBodyId());
    RW_LOG_ERROR("Joint body ", szSide, " revision: ", pBody->getRevision());
    RW_LOG_ERROR("Joint body ", szSide, " Creation ID: ", pBody->m_iCreationId);
    RW_LOG_ERROR("Joint body ", szSide, " shape count:", getBodyChildShapes(pBody->getBodyId()).size());
    RW_LOG_ERROR("Joint body ", szSide,
                 " exists in manager: ", m_mapBodyState.count(pBody->getBodyId()) ? 1 : 0);
  }
}

void CreationManager::logParentBodyDump(const RigidBody& body, bool bShapeCount) const {
  RW_LOG_ERROR("Parent body id: ", body.getBodyId());
  RW_LOG_ERROR("Parent body revision: ", body.getRevision());
  RW_LOG_ERROR("Parent body Creation ID: ", body.m_iCreationId);
  if (bShapeCount) RW_LOG_ERROR("Parent body shape count: ", getBodyChildShapes(body.getBodyId()).size());
  RW_LOG_ERROR("Parent body exists in manager: ", m_mapBodyState.count(body.getBodyId()) ? 1 : 0);
}

void CreationManager::removeBody(int32_t iBodyId) {
  auto it = m_mapBodyState.find(iBodyId);
  if (it != m_mapBodyState.end()) {
    const CreationPhysicsHooks& physics = getCreationPhysicsHooks();
    if (it->second.pProxy && physics.fnRemoveBodyProxyPair)
      physics.fnRemoveBodyProxyPair(it->second.pBody->getWorldId(), it->second.pProxy);
    it->second.pBody->m_isInWorld = false;
    it->second.pBody->releaseChildShapes();
    m_mapBodyState.erase(it);
  }
}

std::shared_ptr<RigidBody> CreationManager::getBody(int32_t iBodyId, bool bIncludeDestroyed) const {
  auto it = m_mapBodyState.find(iBodyId);
  if (it == m_mapBodyState.end()) return nullptr;
  if (!bIncludeDestroyed && it->second.pBody->wantsDestruction()) return nullptr;
  return it->second.pBody;
}

std::vector<int32_t> CreationManager::getBodyIds() const {
  std::vector<int32_t> vecIds;
  vecIds.reserve(m_mapBodyState.size());
  for (const auto& [iId, state] : m_mapBodyState)
    vecIds.push_back(iId);
  return vecIds;
}

std::shared_ptr<BodyPhysicsProxy> CreationManager::getBodyProxy(int32_t iBodyId) const {
  auto it = m_mapBodyState.find(iBodyId);
  return it == m_mapBodyState.end() ? nullptr : it->second.pProxy;
}

bool CreationManager::addJoint(const std::shared_ptr<Joint>& pJoint,
                               const std::shared_ptr<JointPhysicsProxy>& pProxy) {
  if (!pJoint) return false;
  auto it = m_mapJointState.find(pJoint->getId());
  if (it != m_mapJointState.end() && it->second.pJoint != pJoint && it->second.pJoint->wantsDestruction()) {
    queueLastState(it->second.pJoint);
    releaseJointState(it->second);
    m_mapJointState.erase(it);
    it = m_mapJointState.end();
  }
  if (it != m_mapJointState.end()) {
    RW_ASSERT_TEXT("itr == m_mapJointState.end()");
    const Joint& old = *it->second.pJoint;
    RW_LOG_ERROR("Joint id: ", old.getId());
    RW_LOG_ERROR("Joint revision: ", old.getRevision());
    RW_LOG_ERROR("Joint Graphics revision: ", it->second.iGraphicsRevision);
    RW_LOG_ERROR("Joint Physics proxy exists: ", it->second.pProxy ? 1 : 0);
    logJointEndDump(old, true);
    logJointEndDump(old, false);
    return false;
  }
  markNew(*pJoint);
  m_mapJointState.emplace(pJoint->getId(), JointState{pJoint, pProxy});
  // Its ends may have attached before it was registered: their bodies hold it from now on.
  for (uint32_t uShapeId : {pJoint->m_uShapeAId, pJoint->m_uShapeBId}) {
    std::shared_ptr<ChildShape> pShape = uShapeId ? getChildShape(uShapeId) : nullptr;
    std::shared_ptr<RigidBody> pBody = pShape ? pShape->getBody() : nullptr;
    if (!pBody) continue;
    const auto& vecJoints = pShape->getJoints();
    if (std::any_of(vecJoints.begin(), vecJoints.end(),
                    [&](const ChildShape::JointAttachment& a) { return a.uJointId == pJoint->getId(); }))
      pBody->insertJoint(pJoint);
  }
  return true;
}

std::shared_ptr<Joint> CreationManager::findJointRecord(uint32_t uJointId) const {
  auto it = m_mapJointState.find(uJointId);
  return it == m_mapJointState.end() ? nullptr : it->second.pJoint;
}

void CreationManager::removeJoint(uint32_t uJointId) {
  auto it = m_mapJointState.find(uJointId);
  if (it == m_mapJointState.end()) return;
  // The record stays until the tick has released the constraint and told the users.
  if (!it->second.pJoint->wantsDestroyOrUnload()) it->second.pJoint->setWantsDestroy();
}

std::shared_ptr<Joint> CreationManager::getJoint(uint32_t uJointId) const {
  auto it = m_mapJointState.find(uJointId);
  if (it == m_mapJointState.end() || it->second.pJoint->wantsDestruction()) return nullptr;
  return it->second.pJoint;
}

std::shared_ptr<JointPhysicsProxy> CreationManager::getJointProxy(uint32_t uJointId) const {
  auto it = m_mapJointState.find(uJointId);
  return it == m_mapJointState.end() ? nullptr : it->second.pProxy;
}

bool CreationManager::addControllerObject(uint32_t uControllerId,
                                          const std::shared_ptr<ControllerBase>& pController,
                                          const std::shared_ptr<NetObj>& pObject) {
  if (!pController || !pObject) return false;
  auto it = m_mapControllerState.find(uControllerId);
  if (it != m_mapControllerState.end() && it->second.pObject != pObject &&
      it->second.pObject->wantsDestruction()) {
    queueLastState(it->second.pObject);
    const CreationControllerHooks& hooks = getCreationControllerHooks();
    if (hooks.fnRelease) hooks.fnRelease(*it->second.pController, it->second.uWorldId);
    m_mapControllerState.erase(it);
    m_mapControllers.erase(uControllerId);
    m_uControllersRevision = nextControllersRevision();
  }
  if (m_mapControllerState.count(uControllerId)) {
    RW_ASSERT_TEXT("itr == m_mapControllerState.end()");
    logControllerDump(uControllerId);
    return false;
  }
  ControllerState state;
  state.pController = pController;
  state.pObject = pObject;
  m_mapControllerState.emplace(uControllerId, std::move(state));
  m_mapControllers.emplace(uControllerId, pController);
  m_uControllersRevision = nextControllersRevision();
  markNew(*pObject);
  const CreationControllerHooks& hooks = getCreationControllerHooks();
  if (SharedCore::isServer() && hooks.fnRegistered) hooks.fnRegistered(*pController);
  // The set-ups of its kind (scripted part, steering wheel) need the controller classes above.
  return hooks.fnSetUp ? hooks.fnSetUp(*pController) : true;
}

void CreationManager::removeController(uint32_t uControllerId) {
  auto it = m_mapControllerState.find(uControllerId);
  if (it == m_mapControllerState.end()) return;
  if (!it->second.pObject->wantsDestroyOrUnload()) it->second.pObject->setWantsDestroy();
}

void CreationManager::logControllerDump(uint32_t uControllerId) const {
  auto it = m_mapControllerState.find(uControllerId);
  if (it == m_mapControllerState.end()) return;
  RW_LOG_ERROR("Controller id: ", uControllerId);
  RW_LOG_ERROR("Controller revision: ", it->second.pObject->getRevision());
  RW_LOG_ERROR("Graphics revision: ", it->second.iGraphicsRevision);
  // The host is found from the side that names the controller: a child shape or a joint.
  std::shared_ptr<ChildShape> pHostShape;
  for (const auto& [uId, shapeState] : m_mapShapeState)
    if (shapeState.pShape->m_uControllerId == uControllerId) {
      pHostShape = shapeState.pShape;
      break;
    }
  std::shared_ptr<Joint> pHostJoint;
  if (!pHostShape)
    for (const auto& [uId, entry] : m_mapJointState)
      if (entry.pJoint->m_uControllerId == uControllerId) {
        pHostJoint = entry.pJoint;
        break;
      }
  std::shared_ptr<RigidBody> pBody;
  if (pHostShape)
    pBody = pHostShape->getBody();
  else if (pHostJoint && pHostJoint->m_uShapeAId)
    if (std::shared_ptr<ChildShape> pShapeA = getChildShape(pHostJoint->m_uShapeAId))
      pBody = pShapeA->getBody();
  if (pBody) logParentBodyDump(*pBody, true);
  if (pHostShape) {
    RW_LOG_ERROR("Hosted shape id: ", pHostShape->getId());
    RW_LOG_ERROR("Hosted shape revision: ", pHostShape->getRevision());
    if (!pHostShape->getUuid().isNil()) RW_LOG_ERROR("Hosted shape uuid: ", pHostShape->getUuid().toString());
    RW_LOG_ERROR("Hosted shape current index in body: ", pHostShape->getChildIndex());
    RW_LOG_ERROR("Hosted shape exists in manager: ", m_mapShapeState.count(pHostShape->getId()) ? 1 : 0);
  } else if (pHostJoint) {
    RW_LOG_ERROR("Hosted joint id: ", pHostJoint->getId());
    RW_LOG_ERROR("Hosted joint revision: ", pHostJoint->getRevision());
    RW_LOG_ERROR("Hosted joint uuid: ", pHostJoint->getUuid().toString());
    RW_LOG_ERROR("Hosted joint exists in manager: ", m_mapJointState.count(pHostJoint->getId()) ? 1 : 0);
  } else {
    RW_LOG_ERROR("Null host type");
  }
}

std::shared_ptr<ControllerBase> CreationManager::getController(uint32_t uControllerId) const {
  auto it = m_mapControllerState.find(uControllerId);
  if (it == m_mapControllerState.end() || it->second.pObject->wantsDestruction()) return nullptr;
  return it->second.pController;
}

bool CreationManager::addChildShape(const std::shared_ptr<ChildShape>& pShape, bool bKeepBlockRevision) {
  if (!pShape) return false;
  auto it = m_mapShapeState.find(pShape->getId());
  if (it != m_mapShapeState.end() && it->second.pShape != pShape && it->second.pShape->wantsDestruction()) {
    queueLastState(it->second.pShape);
    releaseShapeGraphics(it->second);
    releaseShapeForDestruction(*it->second.pShape);
    m_mapShapeState.erase(it);
    it = m_mapShapeState.end();
  }
  if (it != m_mapShapeState.end()) {
    RW_ASSERT_TEXT("itr == m_mapShapeState.end()");
    if (!it->second.pShape) return false;
    const ChildShape& old = *it->second.pShape;
    RW_LOG_ERROR("Shape id: ", old.getId());
    RW_LOG_ERROR("Shape revision: ", old.getRevision());
    RW_LOG_ERROR("Shape current index in body: ", old.getChildIndex());
    RW_LOG_ERROR("Graphics revisions (blocks/parts): ", it->second.iBlockGraphicsRevision, " ",
                 it->second.iPartGraphicsRevision);
    if (!old.getUuid().isNil()) RW_LOG_ERROR("Shape uuid: ", old.getUuid().toString());
    if (std::shared_ptr<RigidBody> pBody = old.getBody()) logParentBodyDump(*pBody, false);
    return false;
  }
  ShapeState state;
  state.pShape = pShape;
  // The caller vouches that the body's block grid already holds the shape at this revision.
  if (bKeepBlockRevision) state.iBlockGraphicsRevision = pShape->getRevision();
  m_mapShapeState.emplace(pShape->getId(), std::move(state));
  m_setShapeUpdates.insert(pShape->getId());
  markNew(*pShape);
  return true;
}

void CreationManager::noteChildShapeChanged(uint32_t uShapeId) {
  auto it = m_mapShapeState.find(uShapeId);
  if (it == m_mapShapeState.end()) return;
  m_setShapeUpdates.insert(uShapeId);
  if (const std::shared_ptr<RigidBody> pBody = it->second.pShape->getBody()) markProxyBehind(*pBody);
}

void CreationManager::markProxyBehind(const RigidBody& body) {
  auto itBody = m_mapBodyState.find(body.getBodyId());
  // Behind the body's revision: the next tick rebuilds the proxy.
  if (body.getRevision() > 0 && itBody != m_mapBodyState.end() && itBody->second.pProxy &&
      itBody->second.pBody.get() == &body)
    itBody->second.iProxyRevision = std::min(itBody->second.iProxyRevision, body.getRevision() - 1);
}

void CreationManager::removeChildShape(uint32_t uShapeId) {
  auto it = m_mapShapeState.find(uShapeId);
  if (it == m_mapShapeState.end()) return;
  const std::shared_ptr<ChildShape> pShape = it->second.pShape;
  if (std::shared_ptr<RigidBody> pBody = pShape->getBody()) {
    eraseBodyChild(*pBody, *pShape);
    // Its last state to the users still names the body it left.
    pShape->setBody(pBody, -1);
  }
  // The record stays until the tick has taken its graphics down and told the users.
  if (!pShape->wantsDestroyOrUnload())
    pShape->setWantsDestroy(); // which notes it for the tick
  else
    m_setShapeUpdates.insert(uShapeId);
}

std::shared_ptr<ChildShape> CreationManager::getChildShape(uint32_t uShapeId) const {
  auto it = m_mapShapeState.find(uShapeId);
  if (it == m_mapShapeState.end() || it->second.pShape->wantsDestruction()) return nullptr;
  return it->second.pShape;
}

void CreationManager::collectChildShapes(std::vector<std::shared_ptr<NetObj>>& vecOut) const {
  vecOut.reserve(vecOut.size() + m_mapShapeState.size());
  for (const auto& [uId, state] : m_mapShapeState)
    if (!state.pShape->wantsDestroyOrUnload()) vecOut.push_back(state.pShape);
}

void CreationManager::takeOutOfBody(uint32_t uShapeId) {
  auto it = m_mapShapeState.find(uShapeId);
  if (it == m_mapShapeState.end()) return;
  std::shared_ptr<RigidBody> pBody = it->second.pShape->getBody();
  if (!pBody) return;
  eraseBodyChild(*pBody, *it->second.pShape);
  it->second.pShape->setBody(nullptr, -1);
}

void CreationManager::eraseBodyChild(RigidBody& body, const ChildShape& shape) {
  if (body.findChildIndex(shape) < 0) return;
  unindexGroundBox(shape.getId());
  body.removeChildShape(shape);
  markProxyBehind(body);
}

void CreationManager::indexGroundBox(const RigidBody& body, const ChildShape& shape) {
  unindexGroundBox(shape.getId());
  if (!g_rigworkTerraformingManager || !body.isStaticBody() ||
      tls_threadContext != ThreadContext::Synchronized ||
      !g_rigworkTerraformingManager->hasWorld(body.getWorldId()))
    return;
  Vec3i min, max;
  shape.getCellBounds(min, max);
  const TerraformingManager::Box box = TerraformingManager::childShapeBounds(
      Vec3(min) * 0.25f, Vec3(max) * 0.25f, body.getGridOrigin(), body.getGridRotation());
  g_rigworkTerraformingManager->addChildShape(body.getWorldId(), int32_t(shape.getId()), box);
  m_mapGroundBoxes[shape.getId()] = GroundBox{body.getWorldId(), box.min, box.max};
}

void CreationManager::unindexGroundBox(uint32_t uShapeId) {
  auto it = m_mapGroundBoxes.find(uShapeId);
  if (it == m_mapGroundBoxes.end()) return;
  // A world that lost its index took the boxes with it.
  if (g_rigworkTerraformingManager && g_rigworkTerraformingManager->hasWorld(it->second.uWorldId))
    g_rigworkTerraformingManager->removeStaticShape(it->second.uWorldId, int32_t(uShapeId),
                                                    TerraformingManager::Box{it->second.min, it->second.max});
  m_mapGroundBoxes.erase(it);
}

void CreationManager::mergeIntoBody(const std::shared_ptr<ChildShape>& pShape,
                                    const std::shared_ptr<RigidBody>& pBody) {
  if (!pShape || !pBody) return;
  const bool bMoved = pShape->getBody() != pBody;
  // A shape another list placed (a body built elsewhere, or one it was carried over from) is in no
  // body's children until it enters here.
  if (pShape->getChildIndex() != -1) {
    const std::shared_ptr<RigidBody> pHolder = pShape->getBody();
    if (pHolder && pHolder->findChildIndex(*pShape) >= 0) pHolder->removeChildShape(*pShape);
    pShape->setBody(pShape->getBody(), -1);
  }
  if (!pBody->getSelf()) NetObj::setSelf(pBody);
  if (!pBody->addChildShape(pShape)) return;
  indexGroundBox(*pBody, *pShape);
  markProxyBehind(*pBody);
  // A registered shape that lands in another body has a new state for everybody; a new shape is
  // sent once it is registered.
  if (bMoved && SharedCore::isServer() && getChildShape(pShape->getId()) == pShape) pShape->setChanged();
}

namespace {
// The checks both host edits of a body's shapes report before they go on.
bool reportShapeEdit(const std::shared_ptr<ChildShape>& pShape, const std::shared_ptr<RigidBody>& pBody,
                     bool bAdding) {
  if (!SharedCore::isServer()) RW_ASSERT_TEXT("SharedCore::isServer()");
  if (!pBody) {
    RW_ASSERT_TEXT("pBody");
    return false;
  }
  if (pBody->getWorldId() == 0xFFFF) RW_ASSERT_TEXT("pBody->getWorldId() != 0xffffui16");
  if (bAdding && pBody->getRevision() < 0) RW_ASSERT_TEXT("pBody->getRevision() >= 0");
  if (!bAdding && pBody->getRevision() <= 0) RW_ASSERT_TEXT("pBody->getRevision() > 0");
  if (!pShape) {
    RW_ASSERT_TEXT("pChildShape");
    return false;
  }
  if (bAdding && pShape->getChildIndex() != -1) RW_ASSERT_TEXT("pChildShape->getCurrentIndex() == -1");
  if (!bAdding && pShape->getChildIndex() == -1) RW_ASSERT_TEXT("pChildShape->getCurrentIndex() != -1");
  return true;
}
} // namespace

bool CreationManager::addShapeToBody(const std::shared_ptr<ChildShape>& pShape,
                                     const std::shared_ptr<RigidBody>& pBody) {
  if (!reportShapeEdit(pShape, pBody, true) || !mayChangeBodyShapes(*pBody)) return false;
  BuildUtil::mergeBlocks(pShape, pBody);
  mergeIntoBody(pShape, pBody);
  return pShape->getBody() == pBody && pShape->getChildIndex() != -1;
}

bool CreationManager::removeShapeFromBody(const std::shared_ptr<ChildShape>& pShape,
                                          const std::shared_ptr<RigidBody>& pBody) {
  if (!reportShapeEdit(pShape, pBody, false) || !mayChangeBodyShapes(*pBody)) return false;
  if (pBody->findChildIndex(*pShape) < 0) return false;
  eraseBodyChild(*pBody, *pShape);
  pShape->setBody(nullptr, -1);
  return true;
}

const std::vector<std::shared_ptr<ChildShape>>& CreationManager::getBodyChildShapes(int32_t iBodyId) const {
  static const std::vector<std::shared_ptr<ChildShape>> s_vecNone;
  auto it = m_mapBodyState.find(iBodyId);
  return it == m_mapBodyState.end() ? s_vecNone : it->second.pBody->getChildShapes();
}

void CreationManager::moveAllShapesTo(RigidBody& from, const std::shared_ptr<RigidBody>& pTo,
                                      const std::function<void(ChildShape&)>& fnBetween) {
  if (!pTo || pTo.get() == &from) return;
  if (!mayChangeBodyShapes(from) || !mayChangeBodyShapes(*pTo)) {
    RW_LOG_ERROR("Shapes of body ", from.getBodyId(), " not moved to body ", pTo->getBodyId(),
                 ": bodies in the world change only in the synchronised phase");
    return;
  }
  while (from.getShapeCount() > 0) {
    const uint32_t uCount = from.getShapeCount();
    const std::shared_ptr<ChildShape> pShape = from.getChildShape(uCount - 1);
    eraseBodyChild(from, *pShape);
    // A shape the body's list does not let go of would be taken forever.
    if (from.getShapeCount() != uCount - 1) {
      RW_ASSERT_TEXT("pChildShape == m_shapeVector[shapeIndex]");
      return;
    }
    pShape->setBody(nullptr, -1);
    if (fnBetween) fnBetween(*pShape);
    mergeIntoBody(pShape, pTo);
    for (const ChildShape::JointAttachment& attachment : pShape->getJoints())
      if (std::shared_ptr<Joint> pJoint = getJoint(attachment.uJointId))
        if (pJoint->m_uShapeAId == pShape->getId()) pJoint->setBodyA(pTo);
  }
}

void CreationManager::moveChildShapes(int32_t iFromBodyId, const std::shared_ptr<RigidBody>& pTo, int32_t iDx,
                                      int32_t iDy, int32_t iDz) {
  std::shared_ptr<RigidBody> pFrom = getBody(iFromBodyId, true);
  if (!pFrom || !pTo || pTo->getBodyId() == iFromBodyId) return;
  const std::vector<std::shared_ptr<ChildShape>> vecMoved = pFrom->getChildShapes();
  pFrom->releaseChildShapes();
  pFrom->m_vecShapeNeighbours.clear();
  pFrom->m_compound.clear();
  for (const auto& pShape : vecMoved) {
    pShape->setBody(nullptr, -1);
    pShape->setPosition(
        Vec3i(pShape->getPosition().x + iDx, pShape->getPosition().y + iDy, pShape->getPosition().z + iDz));
    mergeIntoBody(pShape, pTo);
  }
}

std::vector<uint32_t> CreationManager::getHostedJoints(const ChildShape& shape) const {
  std::vector<uint32_t> vecJoints;
  for (const ChildShape::JointAttachment& attachment : shape.getJoints()) {
    std::shared_ptr<Joint> pJoint = getJoint(attachment.uJointId);
    if (pJoint && pJoint->m_uShapeAId == shape.getId() &&
        std::find(vecJoints.begin(), vecJoints.end(), attachment.uJointId) == vecJoints.end())
      vecJoints.push_back(attachment.uJointId);
  }
  return vecJoints;
}

bool CreationManager::mayChangeBodyShapes(const RigidBody& body) const {
  if (getBody(body.getBodyId()).get() != &body) return true;
  switch (tls_threadContext) {
  case ThreadContext::Physics:
  case ThreadContext::Audio:
  case ThreadContext::Trigger:
  case ThreadContext::PreRend:
  case ThreadContext::Render:
    RW_ASSERT_TEXT("Attempting to add shape to body in a non thread safe way!");
    return false;
  default:
    return true;
  }
}

bool CreationManager::upgradeShape(uint32_t uShapeId, const Uuid& uuid) {
  const ShapeManager* pShapes = g_rigworkShapeManager;
  const uint32_t uNewFlags = pShapes ? pShapes->getShapeFlags(uuid) : 0;
  // A collision kind and none of block, slant or the joint kinds make a part.
  constexpr uint32_t kKindBits = 0x3Eu, kNotPartBits = 0x1F40u;
  if ((uNewFlags & kKindBits) == 0 || (uNewFlags & kNotPartBits) != 0) {
    RW_LOG_ERROR("Failed to upgrade shape is not a part {", uuid.toString(), "}");
    return false;
  }
  std::shared_ptr<ChildShape> pShape = getChildShape(uShapeId);
  if (!pShape) return false;
  std::shared_ptr<RigidBody> pBody = pShape->getBody();
  if (!pBody) return false;
  const Uuid oldUuid = pShape->getUuid();
  if (pShapes->getShapeCellSize(uuid) != pShapes->getShapeCellSize(oldUuid)) {
    RW_LOG_ERROR("Failed to upgrade shape to {", uuid.toString(), "}: Bounds do not match.");
    return false;
  }
  if ((uNewFlags & kKindBits) != (pShapes->getShapeFlags(oldUuid) & kKindBits)) {
    RW_LOG_ERROR("Failed to upgrade shape to {", uuid.toString(), "}: Mismatching shape type.");
    return false;
  }
  const EControllerType eType = pShapes->getControllerType(uuid);
  if (eType != pShapes->getControllerType(oldUuid)) {
    RW_LOG_ERROR("Failed to upgrade shape to {", uuid.toString(), "}: Mismatching interactable type.");
    return false;
  }
  if (eType == ControllerType_Script) {
    Json::Value newData, oldData;
    pShapes->getShapeScriptData(uuid, newData);
    pShapes->getShapeScriptData(oldUuid, oldData);
    auto member = [](const Json::Value& data, const char* szKey) {
      return data.isObject() && data[szKey].isString() ? data[szKey].asString() : std::string();
    };
    if (member(newData, "filename") != member(oldData, "filename") ||
        member(newData, "classname") != member(oldData, "classname")) {
      RW_LOG_ERROR("Failed to upgrade shape to {", uuid.toString(), "}: Mismatching shape type.");
      return false;
    }
  }
  if (!mayChangeBodyShapes(*pBody)) return false;
  takeOutOfBody(uShapeId);
  pShape->replaceUuid(uuid);
  mergeIntoBody(pShape, pBody);
  if (SharedCore::isServer()) pShape->setChanged();
  return true;
}

bool CreationManager::removeShapeWithJoints(const std::shared_ptr<RigidBody>& pBody, uint32_t uShapeId,
                                            std::vector<uint32_t>& vecRemovedJoints) {
  std::shared_ptr<ChildShape> pShape = getChildShape(uShapeId);
  if (!pShape || !pBody || pShape->getBody() != pBody) return false;
  if (!mayChangeBodyShapes(*pBody)) return false;
  const std::vector<ChildShape::JointAttachment> vecAttachments = pShape->getJoints();
  for (const ChildShape::JointAttachment& attachment : vecAttachments) {
    std::shared_ptr<Joint> pJoint = getJoint(attachment.uJointId);
    pShape->removeJoint(attachment.uJointId);
    if (!pJoint) continue;
    if (pJoint->m_uShapeAId == uShapeId) {
      // A hosted joint goes with its host; the shape at its far end lets go of it.
      if (pJoint->m_uShapeBId != 0)
        if (std::shared_ptr<ChildShape> pShapeB = getChildShape(pJoint->m_uShapeBId))
          pShapeB->removeJoint(pJoint->getId());
      if (pJoint->m_uControllerId != 0) removeController(pJoint->m_uControllerId);
      pJoint->setChildShapeA(0);
      pJoint->setChildShapeB(0);
      removeJoint(pJoint->getId());
      if (std::find(vecRemovedJoints.begin(), vecRemovedJoints.end(), pJoint->getId()) ==
          vecRemovedJoints.end())
        vecRemovedJoints.push_back(pJoint->getId());
    } else if (pJoint->m_uShapeBId == uShapeId) {
      // The joint stays on its host, free at this end again.
      pJoint->setChildShapeB(0);
      pJoint->m_posB = Vec3i(0, 0, 0);
      pJoint->m_zAxisB = Vec3i(0, 0, 1);
      pJoint->m_xAxisB = Vec3i(1, 0, 0);
      pJoint->setChanged();
    }
  }
  if (pShape->m_uControllerId != 0) {
    removeController(pShape->m_uControllerId);
    pShape->m_uControllerId = 0;
  }
  removeChildShape(uShapeId);
  pBody->setChanged();
  return true;
}

std::vector<std::shared_ptr<RigidBody>> CreationManager::getBodiesInWorld(uint16_t uWorldId) const {
  std::vector<std::shared_ptr<RigidBody>> vecBodies;
  for (const auto& [iId, entry] : m_mapBodyState)
    if (entry.pBody->getWorldId() == uWorldId) vecBodies.push_back(entry.pBody);
  return vecBodies;
}

std::vector<std::shared_ptr<Joint>> CreationManager::getBodyJoints(int32_t iBodyId) const {
  std::vector<std::shared_ptr<Joint>> vecJoints;
  std::shared_ptr<RigidBody> pBody = getBody(iBodyId, true);
  if (!pBody) return vecJoints;
  for (std::shared_ptr<Joint>& pJoint : pBody->collectJoints(false))
    if (pJoint->getBodyA() == pBody) vecJoints.push_back(std::move(pJoint));
  return vecJoints;
}

void CreationManager::collectConnectedBodies(const std::shared_ptr<RigidBody>& pBody,
                                             std::set<std::shared_ptr<RigidBody>>& setOut) const {
  if (pBody) pBody->collectConnectedBodies(setOut);
}

void CreationManager::forgetJointInBodies(const Joint& joint) {
  // Its ends' bodies, and body A (which may have let go of the host shape already).
  std::set<std::shared_ptr<RigidBody>> setBodies;
  if (std::shared_ptr<RigidBody> pBodyA = joint.getBodyA()) setBodies.insert(pBodyA);
  for (uint32_t uShapeId : {joint.m_uShapeAId, joint.m_uShapeBId}) {
    auto it = uShapeId ? m_mapShapeState.find(uShapeId) : m_mapShapeState.end();
    if (it != m_mapShapeState.end())
      if (std::shared_ptr<RigidBody> pBody = it->second.pShape->getBody()) setBodies.insert(pBody);
  }
  for (const std::shared_ptr<RigidBody>& pBody : setBodies)
    pBody->eraseJoint(joint.getId());
}

std::shared_ptr<RigidBody> CreationManager::convertBody(const std::shared_ptr<RigidBody>& pBody, bool bStatic,
                                                        const Vec3& gridOrigin, const Quat& gridRotation) {
  if (!pBody || pBody->wantsDestroyOrUnload() || !g_rigworkUniqueIdProvider) return nullptr;
  std::shared_ptr<RigidBody> pNew;
  if (bStatic)
    pNew = createStaticBody(gridOrigin, gridRotation, pBody->getWorldId());
  else
    pNew = createDynamicBody(gridOrigin, gridRotation, pBody->getWorldId(), Vec3(0.0f), Vec3(0.0f));
  if (!pNew) return nullptr;
  pNew->m_iCreationId = pBody->m_iCreationId;
  pNew->takeRestrictionsOf(*pBody);
  moveChildShapes(pBody->getBodyId(), pNew, 0, 0, 0);
  for (auto& [uJointId, entry] : m_mapJointState)
    if (entry.pJoint->getBodyA() == pBody) entry.pJoint->setBodyA(pNew);
  pNew->setChanged();
  return pNew;
}

namespace {

Quat rotationOf(const btTransform& transform) {
  const btQuaternion q = transform.getRotation();
  return Quat(float(q.w()), float(q.x()), float(q.y()), float(q.z()));
}
Vec3 originOf(const btTransform& transform) {
  const btVector3& o = transform.getOrigin();
  return Vec3(float(o.x()), float(o.y()), float(o.z()));
}

// The new body of a kind change takes the old one's low restriction bits and all its shapes.
template <class T>
std::shared_ptr<T> takeOver(const std::shared_ptr<RigidBody>& pOld, std::shared_ptr<T> pNew) {
  if (!pNew) return nullptr;
  pNew->takeRestrictionsOf(*pOld);
  pOld->moveAllShapesTo(pNew);
  return pNew;
}

} // namespace

std::shared_ptr<DynamicBody> CreationManager::makeDynamicCopy(const std::shared_ptr<RigidBody>& pStatic) {
  if (!pStatic || !pStatic->isStaticBody() || pStatic->getRevision() < 0 ||
      getBodyChildShapes(pStatic->getBodyId()).empty())
    return nullptr;
  return takeOver(pStatic, createDynamicBody(pStatic->getGridOrigin(), pStatic->getGridRotation(),
                                             pStatic->getWorldId(), Vec3(0.0f), Vec3(0.0f)));
}

std::shared_ptr<StaticBody> CreationManager::makeStaticCopy(const std::shared_ptr<RigidBody>& pBody,
                                                            const btTransform& transform) {
  if (!pBody || !(pBody->isDynamicBody() || pBody->isGhostBody()) || pBody->getRevision() < 0) return nullptr;
  return takeOver(pBody, createStaticBody(originOf(transform), rotationOf(transform), pBody->getWorldId()));
}

std::shared_ptr<GhostBody> CreationManager::makeGhostCopy(const std::shared_ptr<RigidBody>& pBody,
                                                          const btTransform& transform) {
  if (!pBody || !(pBody->isStaticBody() || pBody->isDynamicBody()) || pBody->getRevision() < 0)
    return nullptr;
  return takeOver(pBody, createGhostBody(originOf(transform), rotationOf(transform), pBody->getWorldId()));
}

namespace {

// The checks of a new body's placement: reported, never refused.
void assertPlacementIsANumber(const Vec3& origin, const Quat& rotation) {
  if (std::isnan(rotation.x)) RW_ASSERT_TEXT("!isnan( (tr).getRotation().x() )");
  if (std::isnan(rotation.y)) RW_ASSERT_TEXT("!isnan( (tr).getRotation().y() )");
  if (std::isnan(rotation.z)) RW_ASSERT_TEXT("!isnan( (tr).getRotation().z() )");
  if (std::isnan(rotation.w)) RW_ASSERT_TEXT("!isnan( (tr).getRotation().w() )");
  if (std::isnan(origin.x)) RW_ASSERT_TEXT("!isnan( (tr).getOrigin().x() )");
  if (std::isnan(origin.y)) RW_ASSERT_TEXT("!isnan( (tr).getOrigin().y() )");
  if (std::isnan(origin.z)) RW_ASSERT_TEXT("!isnan( (tr).getOrigin().z() )");
}

void assertVelocityIsANumber(const Vec3& v, const char* szX, const char* szY, const char* szZ) {
  if (std::isnan(v.x)) RW_ASSERT_TEXT(szX);
  if (std::isnan(v.y)) RW_ASSERT_TEXT(szY);
  if (std::isnan(v.z)) RW_ASSERT_TEXT(szZ);
}

} // namespace

// Bodies are made only where the objects are owned (the host); ids of kind 0.
template <typename Body>
static std::shared_ptr<Body> allocateBody(const char* szClientText, const Vec3& origin, const Quat& rotation,
                                          uint16_t uWorldId, int iLine) {
  if (!SharedCore::isServer() || !g_rigworkUniqueIdProvider) {
    RW_ASSERT_TEXT(szClientText);
    return nullptr;
  }
  const uint32_t uId = uint32_t(g_rigworkUniqueIdProvider->getNextId(0));
  assertPlacementIsANumber(origin, rotation);
  return NetObj::allocate<Body>(__FILE__, iLine, uId, uWorldId, origin, rotation);
}

std::shared_ptr<StaticBody> CreationManager::createStaticBody(const Vec3& origin, const Quat& rotation,
                                                              uint16_t uWorldId) {
  std::shared_ptr<StaticBody> pBody = allocateBody<StaticBody>("0 && \"Create StaticBody on client :o\"",
                                                               origin, rotation, uWorldId, __LINE__);
  if (pBody) addBody(pBody, nullptr);
  return pBody;
}

std::shared_ptr<DynamicBody> CreationManager::createDynamicBody(const Vec3& origin, const Quat& rotation,
                                                                uint16_t uWorldId,
                                                                const Vec3& vInitialLinearVelocity,
                                                                const Vec3& vInitialAngularVelocity) {
  if (SharedCore::isServer()) {
    assertVelocityIsANumber(vInitialLinearVelocity, "!isnan( (vInitialLinearVelocity.toBt()).x() )",
                            "!isnan( (vInitialLinearVelocity.toBt()).y() )",
                            "!isnan( (vInitialLinearVelocity.toBt()).z() )");
    assertVelocityIsANumber(vInitialAngularVelocity, "!isnan( (vInitialAngularVelocity.toBt()).x() )",
                            "!isnan( (vInitialAngularVelocity.toBt()).y() )",
                            "!isnan( (vInitialAngularVelocity.toBt()).z() )");
  }
  std::shared_ptr<DynamicBody> pBody = allocateBody<DynamicBody>("0 && \"Create DynamicBody on client :o\"",
                                                                 origin, rotation, uWorldId, __LINE__);
  if (!pBody) return nullptr;
  pBody->m_initialLinearVelocity = vInitialLinearVelocity;
  pBody->m_initialAngularVelocity = vInitialAngularVelocity;
  addBody(pBody, nullptr);
  return pBody;
}

std::shared_ptr<GhostBody> CreationManager::createGhostBody(const Vec3& origin, const Quat& rotation,
                                                            uint16_t uWorldId) {
  std::shared_ptr<GhostBody> pBody =
      allocateBody<GhostBody>("0 && \"Create GhostBody on client :o\"", origin, rotation, uWorldId, __LINE__);
  if (pBody) addBody(pBody, nullptr);
  return pBody;
}

std::shared_ptr<Joint> CreationManager::createJoint(const Uuid& uuid, uint32_t uColor) {
  // One text for every kind.
  if (!SharedCore::isServer() || !g_rigworkUniqueIdProvider) {
    RW_ASSERT_TEXT("0 && \"Create RotationalJoint on client :o\"");
    return nullptr;
  }
  const ShapeManager* pShapes = g_rigworkShapeManager;
  if (!pShapes || !pShapes->isJoint(uuid)) return nullptr;
  const JointType eType = pShapes->getJointType(uuid);
  if (eType == JointType_Null) return nullptr;
  if (eType != JointType_Rotational && eType != JointType_Spring && eType != JointType_Piston &&
      eType != JointType_GenericRotational) {
    RW_ASSERT_TEXT("false && \"Unimplemented\"");
    return nullptr;
  }
  const uint32_t uId = uint32_t(g_rigworkUniqueIdProvider->getNextId(1));
  std::shared_ptr<Joint> pJoint;
  switch (eType) {
  case JointType_Rotational:
    pJoint = NetObj::allocate<RotationalJoint>(__FILE__, __LINE__, uId, uuid, uColor);
    break;
  case JointType_Spring:
    pJoint = NetObj::allocate<SpringJoint>(__FILE__, __LINE__, uId, uuid, uColor);
    if (pJoint) takeSpringLength(*pJoint);
    break;
  case JointType_Piston:
    pJoint = NetObj::allocate<PistonJoint>(__FILE__, __LINE__, uId, uuid, uColor);
    break;
  default:
    pJoint = NetObj::allocate<GenericRotationalJoint>(__FILE__, __LINE__, uId, uuid, uColor);
    break;
  }
  if (pJoint) addJoint(pJoint);
  return pJoint;
}

std::shared_ptr<ControllerBase>
CreationManager::createHostedController(const Uuid& uuid, const std::shared_ptr<ChildShape>& pShape,
                                        const std::shared_ptr<Joint>& pJoint,
                                        const std::function<void(ControllerBase&)>& fnBefore) {
  if (!SharedCore::isServer() || !g_rigworkUniqueIdProvider) {
    RW_ASSERT_TEXT("SharedCore::isServer()");
    return nullptr;
  }
  const ShapeManager* pShapes = g_rigworkShapeManager;
  const CreationControllerHooks& hooks = getCreationControllerHooks();
  if (!pShapes || !hooks.fnHost || (!pShape && !pJoint)) return nullptr;
  std::shared_ptr<ControllerBase> pController = pShapes->createController(uuid, *g_rigworkUniqueIdProvider);
  if (!pController) return nullptr;
  std::shared_ptr<NetObj> pObject = hooks.fnHost(*pController, uuid, pShape, pJoint);
  if (!pObject) return nullptr;
  const uint32_t uId = pObject->getId();
  if (pShape)
    pShape->m_uControllerId = uId;
  else
    pJoint->m_uControllerId = uId;
  if (fnBefore) fnBefore(*pController);
  // A controller refused by its set-up keeps its record and its host, as a received one does.
  addControllerObject(uId, pController, pObject);
  return pController;
}

std::shared_ptr<ControllerBase>
CreationManager::createShapeController(const Uuid& uuid, const std::shared_ptr<ChildShape>& pShape,
                                       const std::function<void(ControllerBase&)>& fnBeforeRegistration) {
  return pShape ? createHostedController(uuid, pShape, nullptr, fnBeforeRegistration) : nullptr;
}

std::shared_ptr<ControllerBase> CreationManager::createJointController(const Uuid& uuid,
                                                                       const std::shared_ptr<Joint>& pJoint) {
  return pJoint ? createHostedController(uuid, nullptr, pJoint, {}) : nullptr;
}

bool CreationManager::addShapeGroup(const std::shared_ptr<ShapeGroup>& pGroup) {
  if (!pGroup) return false;
  if (!m_mapShapeGroups.emplace(int32_t(pGroup->getId()), pGroup).second) return false;
  markNew(*pGroup);
  return true;
}

std::shared_ptr<ShapeGroup> CreationManager::getShapeGroup(int32_t iGroupId) const {
  auto it = m_mapShapeGroups.find(iGroupId);
  if (it == m_mapShapeGroups.end() || it->second->wantsDestroyOrUnload()) return nullptr;
  return it->second;
}

void CreationManager::destroyShapeGroup(int32_t iGroupId, std::vector<uint32_t>* pRemovedJoints) {
  if (!SharedCore::isServer()) RW_ASSERT_TEXT("SharedCore::isServer()");
  auto it = m_mapShapeGroups.find(iGroupId);
  if (it == m_mapShapeGroups.end()) return;
  std::shared_ptr<ShapeGroup> pGroup = it->second;
  std::vector<std::shared_ptr<RigidBody>> vecBodies;
  std::vector<uint32_t> vecJoints;
  for (int32_t iChildId : pGroup->m_vecChildIds) {
    std::shared_ptr<ChildShape> pShape = iChildId > 0 ? getChildShape(uint32_t(iChildId)) : nullptr;
    std::shared_ptr<RigidBody> pBody = pShape ? pShape->getBody() : nullptr;
    if (!pBody) continue;
    if (std::find(vecBodies.begin(), vecBodies.end(), pBody) == vecBodies.end()) vecBodies.push_back(pBody);
    removeShapeWithJoints(pBody, uint32_t(iChildId), vecJoints);
  }
  // A body the group leaves with shapes is checked for pieces that came apart; one it empties
  // goes. On a lift, the bodies the lift no longer holds up are let go (and checked, unless the
  // group emptied the body they stood on through).
  for (const std::shared_ptr<RigidBody>& pBody : vecBodies) {
    if (pBody->wantsDestruction()) continue;
    std::shared_ptr<Lift> pLift = pBody->isOnLift() && g_rigworkLiftManager
                                      ? g_rigworkLiftManager->getLift(uint32_t(pBody->m_iLiftId))
                                      : nullptr;
    if (!getBodyChildShapes(pBody->getBodyId()).empty()) {
      queueBodySplit(pBody, true);
      if (pLift)
        for (const std::shared_ptr<RigidBody>& pReleased : pLift->releaseUnsupportedBodies())
          if (pReleased && !pReleased->wantsDestroyOrUnload()) queueBodySplit(pReleased, true);
    } else {
      if (pLift) {
        pLift->removeBody(pBody);
        pLift->releaseUnsupportedBodies();
      }
      pBody->setWantsDestroy();
    }
  }
  if (pRemovedJoints) pRemovedJoints->insert(pRemovedJoints->end(), vecJoints.begin(), vecJoints.end());
  pGroup->m_iRootId = -1;
  pGroup->m_vecChildIds.clear();
  pGroup->setWantsDestroy();
}

void CreationManager::queueLastState(const std::shared_ptr<NetObj>& pObject) {
  if (g_rigworkNetObjManager && pObject) g_rigworkNetObjManager->queueForEveryUser(pObject);
}

// ---- records --------------------------------------------------------------------------------

const CreationManager::BodyState* CreationManager::findBodyState(int32_t iBodyId) const {
  auto it = m_mapBodyState.find(iBodyId);
  return it == m_mapBodyState.end() ? nullptr : &it->second;
}

const CreationManager::ShapeState* CreationManager::findShapeState(uint32_t uShapeId) const {
  auto it = m_mapShapeState.find(uShapeId);
  return it == m_mapShapeState.end() ? nullptr : &it->second;
}

const CreationManager::JointState* CreationManager::findJointState(uint32_t uJointId) const {
  auto it = m_mapJointState.find(uJointId);
  return it == m_mapJointState.end() ? nullptr : &it->second;
}

const CreationManager::ControllerState* CreationManager::findControllerState(uint32_t uControllerId) const {
  auto it = m_mapControllerState.find(uControllerId);
  return it == m_mapControllerState.end() ? nullptr : &it->second;
}

const Aabb& CreationManager::getCreationAabb(int32_t iCreationId) const {
  auto it = m_mapCreations.find(iCreationId);
  return it == m_mapCreations.end() ? NullAabb : it->second.m_aabb;
}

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

bool CreationManager::removeBodyState(int32_t iBodyId) {
  if (m_mapBodyState.erase(iBodyId) == 0) {
    RW_ASSERT_TEXT("bRemoved");
    return false;
  }
  return true;
}

bool CreationManager::removeShapeState(uint32_t uShapeId) {
  if (m_mapShapeState.erase(uShapeId) == 0) {
    RW_ASSERT_TEXT("bRemoved");
    return false;
  }
  return true;
}

bool CreationManager::removeJointState(uint32_t uJointId) {
  auto it = m_mapJointState.find(uJointId);
  if (it != m_mapJointState.end()) forgetJointInBodies(*it->second.pJoint);
  if (m_mapJointState.erase(uJointId) == 0) {
    RW_ASSERT_TEXT("bRemoved");
    return false;
  }
  return true;
}

Aabb CreationManager::computeBodyAabb(const RigidBody& body) const {
  Aabb bounds;
  for (const std::shared_ptr<ChildShape>& pShape : getBodyChildShapes(body.getBodyId())) {
    Vec3i min, max;
    pShape->getCellBounds(min, max);
    for (int i = 0; i < 8; ++i) {
      const Vec3 local((i & 1 ? max.x : min.x) * 0.25f, (i & 2 ? max.y : min.y) * 0.25f,
                       (i & 4 ? max.z : min.z) * 0.25f);
      const Vec3 world = body.getGridRotation() * local + body.getGridOrigin();
      bounds.merge(Aabb::fromMinMax(world, world));
    }
  }
  return bounds;
}

uint16_t CreationManager::controllerWorldId(const ControllerState& state) const {
  const CreationControllerHooks& hooks = getCreationControllerHooks();
  std::shared_ptr<RigidBody> pBody = hooks.fnGetBody ? hooks.fnGetBody(*state.pController) : nullptr;
  return pBody ? pBody->getWorldId() : uint16_t(0xFFFF);
}

// ---- the tick -------------------------------------------------------------------------------

void CreationManager::tick(uint32_t uTickCount) {
  if (uTickCount == 0) RW_ASSERT_TEXT("uTickCount > 0");
  const bool bServer = SharedCore::isServer();
  NetObjManager* pNet = g_rigworkNetObjManager;
  auto queue = [pNet](const std::shared_ptr<NetObj>& pObject) {
    if (pNet && pObject && pObject->getRevision() != 0) pNet->queueForEveryUser(pObject);
  };

  // The regions reported by the last tick were there for the frame in between.
  for (auto& [uWorldId, vecRegions] : m_mapChangedStaticRegions)
    vecRegions.clear();
  if (g_rigworkCreationRendering)
    for (const auto& [uWorldId, pRendering] : g_rigworkCreationRendering->getWorldInstances())
      pRendering->clearChangedRegions();
  // 1-4: the host's periodic checks and the creations that left the loaded areas.
  if (bServer) {
    m_iFallCheckCountdown -= int32_t(uTickCount);
    if (m_iFallCheckCountdown < 1) {
      m_iFallCheckCountdown += 2400;
      destroyFallenBodies();
    }
    updateLoadedAreas();
    unloadCreations();
  }
  // 5: the split checks that finished.
  collectSplitChecks();

  // 6: the bodies to make dynamic and the bodies whose physics is behind their revision.
  std::set<std::shared_ptr<RigidBody>> setMakeDynamic, setChanged;
  for (auto& [iId, state] : m_mapBodyState) {
    RigidBody& body = *state.pBody;
    if (body.isGhostBody()) continue;
    if (bServer && body.isStaticBody() && body.m_iLiftId == 0) {
      setMakeDynamic.insert(state.pBody);
      continue;
    }
    const bool bChanged =
        state.iProxyRevision != 0 ? state.iProxyRevision != body.getRevision() : body.getRevision() > 0;
    if (!bChanged) continue;
    setChanged.insert(state.pBody);
    if (!bServer) continue;
    body.setJointsChanged();
    auto itCreation = m_mapCreations.find(body.m_iCreationId);
    if (itCreation != m_mapCreations.end())
      for (int32_t iMember : itCreation->second.m_vecBodies)
        if (std::shared_ptr<RigidBody> pMember = getBody(iMember)) setChanged.insert(pMember);
  }
  // 7: a static body whose lift went becomes dynamic.
  for (const std::shared_ptr<RigidBody>& pBody : setMakeDynamic) {
    std::shared_ptr<RigidBody> pNew =
        convertBody(pBody, false, pBody->getGridOrigin(), pBody->getGridRotation());
    if (!pNew) continue;
    if (!pBody->wantsDestroyOrUnload()) pBody->setWantsDestroy();
    queue(pBody);
    auto it = m_mapBodyState.find(pBody->getBodyId());
    if (it != m_mapBodyState.end()) {
      releaseBodyPhysics(it->second);
      removeBodyState(pBody->getBodyId());
    }
    pBody->releaseChildShapes();
    setChanged.erase(pBody);
    setChanged.insert(pNew);
    pNew->setJointsChanged();
  }
  // 8: their bounds.
  for (const std::shared_ptr<RigidBody>& pBody : setChanged)
    if (pBody->getRevision() >= 0) {
      auto it = m_mapBodyState.find(pBody->getBodyId());
      if (it != m_mapBodyState.end()) it->second.worldAabb = computeBodyAabb(*pBody);
      pBody->recalculateLocalAabb();
    }
  // 9: one new creation id for every group of jointed bodies among them.
  while (!setChanged.empty()) {
    std::set<std::shared_ptr<RigidBody>> setConnected;
    collectConnectedBodies(*setChanged.begin(), setConnected);
    setConnected.insert(*setChanged.begin());
    const int32_t iCreationId = g_rigworkUniqueIdProvider
                                    ? g_rigworkUniqueIdProvider->getNextId(kCreationIdKind)
                                    : (*setChanged.begin())->getBodyId();
    for (const std::shared_ptr<RigidBody>& pBody : setConnected) {
      pBody->m_iCreationId = iCreationId;
      setChanged.erase(pBody);
    }
  }

  // 10: the controllers.
  const CreationControllerHooks& controllerHooks = getCreationControllerHooks();
  std::vector<uint32_t> vecGone;
  for (auto& [uId, state] : m_mapControllerState) {
    if (controllerHooks.fnUpdateTick) controllerHooks.fnUpdateTick(*state.pController, uTickCount);
    updateControllerState(state);
    const int32_t iRevision = state.pObject->getRevision();
    if (iRevision < 0) {
      if (controllerHooks.fnRelease) controllerHooks.fnRelease(*state.pController, state.uWorldId);
      vecGone.push_back(uId);
    }
    if (bServer) {
      if (iRevision != -2 && iRevision >= 0 && controllerHooks.fnCheckCreationChanged)
        controllerHooks.fnCheckCreationChanged(*state.pController);
      queue(state.pObject);
    }
  }
  for (uint32_t uId : vecGone) {
    if (m_mapControllerState.erase(uId) == 0) RW_ASSERT_TEXT("bRemoved");
    m_mapControllers.erase(uId);
    m_uControllersRevision = nextControllersRevision();
  }

  // 11: the joints' outdated constraints and instances; the joints that go.
  vecGone.clear();
  for (auto& [uId, state] : m_mapJointState) {
    removeJointCollision(state.pJoint);
    if (state.pJoint->getRevision() < 0) vecGone.push_back(uId);
    releaseJointState(state);
    if (bServer) queue(state.pJoint);
  }
  for (uint32_t uId : vecGone)
    removeJointState(uId);

  // 12-13: the bodies, and the creations they make up.
  m_mapCreations.clear();
  std::vector<int32_t> vecGoneBodies;
  for (auto& [iId, state] : m_mapBodyState) {
    RigidBody& body = *state.pBody;
    updateBodyState(state);
    if (body.getRevision() < 0) {
      vecGoneBodies.push_back(iId);
    } else if (!getBodyChildShapes(iId).empty()) {
      if (body.isDynamicBody() && !state.pProxy && getCreationPhysicsHooks().fnCreateBodyProxy)
        RW_ASSERT_TEXT("Proxy not found!");
      if (!body.isGhostBody()) {
        Creation& creation = m_mapCreations[body.m_iCreationId];
        creation.m_uWorldId = body.getWorldId();
        creation.m_aabb.merge(state.worldAabb);
        if (creation.m_aabb.m_uState == Aabb::Finite && (creation.m_aabb.m_min.x > creation.m_aabb.m_max.x ||
                                                         creation.m_aabb.m_min.y > creation.m_aabb.m_max.y ||
                                                         creation.m_aabb.m_min.z > creation.m_aabb.m_max.z))
          RW_ASSERT_TEXT("creation.m_aabb.m_vMin.x <= creation.m_aabb.m_vMax.x");
        creation.m_vecBodies.push_back(iId);
      }
    }
    if (bServer) queue(state.pBody);
  }
  for (int32_t iId : vecGoneBodies) {
    if (const BodyState* pState = findBodyState(iId)) pState->pBody->releaseChildShapes();
    removeBodyState(iId);
  }

  // 14: the child shapes noted since the last tick, in id order.
  std::vector<uint32_t> vecGoneShapes;
  for (auto it = m_setShapeUpdates.begin(); it != m_setShapeUpdates.end();) {
    auto itState = m_mapShapeState.find(*it);
    if (itState == m_mapShapeState.end()) {
      RW_LOG_ERROR("Invalid shape in update queue. Id: ", *it);
      it = m_setShapeUpdates.erase(it);
      continue;
    }
    ShapeState& state = itState->second;
    releaseShapeGraphics(state);
    const bool bGone = state.pShape->getRevision() < 0;
    if (bServer) queue(state.pShape);
    if (bGone) {
      releaseShapeForDestruction(*state.pShape);
      vecGoneShapes.push_back(*it);
      it = m_setShapeUpdates.erase(it);
    } else {
      ++it;
    }
  }
  for (uint32_t uId : vecGoneShapes)
    removeShapeState(uId);
  for (uint32_t uId : m_setShapeUpdates) {
    auto itState = m_mapShapeState.find(uId);
    if (itState != m_mapShapeState.end()) updateShapeGraphics(itState->second);
  }
  m_setShapeUpdates.clear();

  // 15: the joints' constraints and instances.
  for (auto& [uId, state] : m_mapJointState) {
    updateJointState(state);
    addJointCollision(state);
  }

  // 16: the stretching joint pieces follow the simulation.
  for (auto& [iId, state] : m_mapBodyState)
    if (state.pProxy && state.pProxy->m_pBodyJointProxy) stretchJointPieces(*state.pProxy);

  // 17: the shape groups.
  for (auto it = m_mapShapeGroups.begin(); it != m_mapShapeGroups.end();) {
    const std::shared_ptr<ShapeGroup> pGroup = it->second;
    if (bServer) queue(pGroup);
    it = pGroup->getRevision() < 0 ? m_mapShapeGroups.erase(it) : std::next(it);
  }
}

void CreationManager::stretchJointPieces(BodyPhysicsProxy& proxy) const {
  BodyJointPhysicsProxy& pieces = *proxy.m_pBodyJointProxy;
  if (!pieces.m_pCompound) return;
  // A body's frame as the last tick left it.
  auto tickFrame = [](const BodyPhysicsProxy& p) {
    return p.m_pTickRaycastCollisionObject->getWorldTransform() * p.m_localOffset;
  };
  // Bullet cannot scale a shape to nothing: ends pushed through each other keep a thin piece.
  constexpr float kShortestPiece = 0.01f;
  btCompoundShape& compound = *pieces.m_pCompound;
  bool bMoved = false;
  for (int i = 0; i < compound.getNumChildShapes(); ++i) {
    std::shared_ptr<Joint> pJoint = pieces.getJoint(i);
    if (!pJoint || !pJoint->isStretchable()) continue;
    const int32_t iCells = pJoint->getLengthInCells();
    float fLength = float(iCells) * 0.25f;
    if (pJoint->isComplete() && proxy.m_pTickRaycastCollisionObject) {
      std::shared_ptr<ChildShape> pShapeB = getChildShape(pJoint->m_uShapeBId);
      std::shared_ptr<RigidBody> pBodyB = pShapeB ? pShapeB->getBody() : nullptr;
      std::shared_ptr<BodyPhysicsProxy> pProxyB = pBodyB ? getBodyProxy(pBodyB->getBodyId()) : nullptr;
      if (pProxyB && pProxyB->m_pTickRaycastCollisionObject) {
        const float fMeasured = pJoint->getCurrentLength(tickFrame(proxy), tickFrame(*pProxyB));
        if (std::isfinite(fMeasured)) fLength = fMeasured;
      }
    }
    fLength = std::max(fLength, kShortestPiece);
    compound.getChildShape(i)->setLocalScaling(btVector3(1.0f, 1.0f, 4.0f * fLength));
    btTransform local;
    if (!pJoint->getLocalTransform(local)) continue;
    const Vec3i& z = pJoint->m_zAxisA;
    local.setOrigin(local.getOrigin() + btVector3(float(z.x), float(z.y), float(z.z)) *
                                            ((fLength + 0.012f - float(iCells) * 0.25f) * 0.5f));
    compound.updateChildTransform(i, proxy.m_localOffset * local, false);
    bMoved = true;
  }
  if (bMoved) compound.recalculateLocalAabb();
}

void CreationManager::releaseShapeForDestruction(ChildShape& shape) {
  // A shape going with its body: it leaves the body's children (the body itself may stay).
  if (std::shared_ptr<RigidBody> pBody = shape.getBody()) eraseBodyChild(*pBody, shape);
  shape.setBody(nullptr, -1);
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
  for (auto& [uId, state] : m_mapShapeState) {
    ChildShape& shape = *state.pShape;
    const std::shared_ptr<RigidBody> pParent = shape.getBody();
    if (!pParent || pParent->getWorldId() != uWorldId || shape.getSubType() == kBlockSubType) continue;
    shape.m_uRenderId = CreationRendering::kNone;
    state.iPartGraphicsRevision = 0;
    if (shape.getRevision() > 0) m_setShapeUpdates.insert(uId);
  }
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

ChangedRegion CreationManager::getShapeBoundingSphere(const ShapeState& state) const {
  ChangedRegion region;
  std::shared_ptr<RigidBody> pBody = state.pGraphicsBody ? state.pGraphicsBody : state.pShape->getBody();
  if (!pBody) return region;
  Vec3i min, max;
  state.pShape->getCellBounds(min, max);
  // The world box of the turned cell box: its centre turned and placed, its half extents through
  // the absolute rotation.
  const glm::mat3 rotation = glm::mat3_cast(pBody->getGridRotation());
  const Vec3 localCentre = (Vec3(min) + Vec3(max)) * 0.125f, localHalf = (Vec3(max) - Vec3(min)) * 0.125f;
  const Vec3 centre = rotation * localCentre + pBody->getGridOrigin();
  Vec3 half(0.0f);
  for (int c = 0; c < 3; ++c)
    half += glm::abs(rotation[c]) * localHalf[c];
  region.x = centre.x;
  region.y = centre.y;
  region.z = centre.z;
  region.fNegRadius = -glm::length(half);
  return region;
}

void CreationManager::reportChangedRegion(const RigidBody& graphicsBody, const ChangedRegion& region) {
  const uint16_t uWorldId = graphicsBody.getWorldId();
  if (uWorldId == 0xFFFF) return;
  if (graphicsBody.isStaticBody()) getChangedStaticRegions(uWorldId).push_back(region);
  if (CreationRendering::WorldInstance* pRendering = getWorldRendering(uWorldId))
    pRendering->reportChangedRegion(region);
}

void CreationManager::releaseShapeGraphics(ShapeState& state) {
  ChildShape& shape = *state.pShape;
  if (shape.getRevision() == 0) RW_ASSERT_TEXT("shapeState.pShape->getRevision() != 0");
  if (!state.pGraphicsBody) return;
  RigidBody& graphicsBody = *state.pGraphicsBody;
  reportChangedRegion(graphicsBody, getShapeBoundingSphere(state));
  std::shared_ptr<RigidBody> pParent = shape.getBody();
  const bool bMoved =
      !pParent || pParent->getWorldId() != graphicsBody.getWorldId() || pParent.get() != &graphicsBody;
  if (state.iBlockGraphicsRevision >= 1 &&
      (shape.getRevision() < 0 || state.iBlockGraphicsRevision < shape.getRevision() || bMoved)) {
    // The cells written last time: a block that moved or changed size since leaves no stale cells.
    graphicsBody.m_shapeGridData->removeBlock(state.blockMin, state.blockMax);
    state.iBlockGraphicsRevision = 0;
  }
  if (state.iPartGraphicsRevision >= 1 && (shape.getRevision() < 0 || bMoved)) {
    if (g_rigworkCreationRendering)
      g_rigworkCreationRendering->removeChildShape(graphicsBody.getWorldId(), shape.m_uRenderId);
    shape.m_uRenderId = CreationRendering::kNone;
    state.iPartGraphicsRevision = 0;
  }
  state.pGraphicsBody.reset();
}

void CreationManager::updateShapeGraphics(ShapeState& state) {
  ChildShape& shape = *state.pShape;
  if (shape.getRevision() == 0) RW_ASSERT_TEXT("shapeState.pShape->getRevision() != 0");
  std::shared_ptr<RigidBody> pParent = shape.getBody();
  if (!pParent) return;
  const bool bBlock = shape.getSubType() == kBlockSubType;
  if (bBlock && state.iBlockGraphicsRevision < shape.getRevision()) {
    shape.getCellBounds(state.blockMin, state.blockMax);
    pParent->m_shapeGridData->addBlock(
        g_rigworkShapeManager ? g_rigworkShapeManager->getBlockRenderIndex(shape.getUuid()) : 0,
        state.blockMin, state.blockMax - state.blockMin, shape.getColor());
    state.iBlockGraphicsRevision = shape.getRevision();
  }
  CreationRendering::WorldInstance* pRendering = nullptr;
  if (!bBlock && state.iPartGraphicsRevision < shape.getRevision()) {
    const uint16_t uWorldId = pParent->getWorldId();
    if (uWorldId == 0xFFFF) RW_ASSERT_TEXT("uWorldId != 0xffffui16");
    // A world without an instance draws nothing: redrawWorld brings the part back when it gets one.
    pRendering = getWorldRendering(uWorldId);
  }
  if (pRendering) {
    const PartRenderRecord record = shape.getRenderRecord();
    CreationRendering::ChildShapeView view;
    view.uWorldId = pParent->getWorldId();
    view.uObjectId = shape.getId();
    view.iRevision = shape.getRevision();
    view.uParentBodyId = uint32_t(pParent->getBodyId());
    view.uuid = record.uuid;
    view.uColor = record.uColor;
    view.bSlant = record.uKind == PartRenderRecord::Slant;
    view.position = record.position;
    view.rotation = record.rotation;
    view.size = Vec3(record.size);
    g_rigworkCreationRendering->syncChildShape(view, shape.m_uRenderId);
    state.iPartGraphicsRevision = shape.getRevision();
  }
  state.pGraphicsBody = pParent;
  reportChangedRegion(*pParent, getShapeBoundingSphere(state));
}

void CreationManager::destroyFallenBodies() {
  std::vector<std::shared_ptr<RigidBody>> vecFallen;
  for (const auto& [iId, state] : m_mapBodyState) {
    const RigidBody& body = *state.pBody;
    if (body.getRevision() < 0 || !body.isDynamicBody()) continue;
    const float fZ = state.pProxy ? state.pProxy->getWorldMatrix().getOrigin().z() : body.getGridOrigin().z;
    if (fZ < -512.0f) vecFallen.push_back(state.pBody);
  }
  for (const std::shared_ptr<RigidBody>& pBody : vecFallen) {
    const std::vector<std::shared_ptr<ChildShape>> vecShapes = getBodyChildShapes(pBody->getBodyId());
    for (const std::shared_ptr<ChildShape>& pShape : vecShapes) {
      std::set<std::shared_ptr<Joint>> setJoints;
      removeShape(pBody, pShape->getId(), setJoints);
    }
    if (!pBody->wantsDestroyOrUnload()) pBody->setWantsDestroy();
  }
}

void CreationManager::updateLoadedAreas() {
  if (m_uLoadedAreasTick >= g_uCurrentTick) return;
  m_uLoadedAreasTick = g_uCurrentTick;
  m_vecLoadedAreas = LoadedAreas::build(m_vecLoadedCells);
  // Only worlds whose cells are streamed (that ever had entries) unload their creations: a world
  // the world code never entered would otherwise lose everything at once. A world whose last cell
  // went keeps unloading them: their ground is gone with the cells.
  for (const LoadedCell& cell : m_vecLoadedCells)
    m_setStreamedWorlds.insert(cell.uWorldId);
  for (const auto& [iCreationId, creation] : m_mapCreations) {
    if (!m_setStreamedWorlds.count(creation.m_uWorldId)) continue;
    if (LoadedAreas::keepsLoaded(m_vecLoadedAreas, creation.m_uWorldId, creation.m_aabb)) continue;
    bool bKept = false;
    for (int32_t iBodyId : creation.m_vecBodies) {
      std::shared_ptr<RigidBody> pBody = getBody(iBodyId, true);
      if (pBody && (pBody->isOnLift() || pBody->wantsDestruction())) {
        bKept = true;
        break;
      }
    }
    if (bKept) continue;
    m_vecUnloadCreations.push_back(iCreationId);
    // A creation made where no cell is loaded (a script's placement beside a cell that has not
    // loaded yet) goes at once: it is not there when that cell loads later, so it is told.
    bool bJustMade = false;
    for (int32_t iBodyId : creation.m_vecBodies) {
      auto it = m_mapBodyState.find(iBodyId);
      if (it != m_mapBodyState.end() && it->second.uAddedTick + 1 >= g_uCurrentTick) bJustMade = true;
    }
    if (bJustMade)
      RW_LOG_WARNING("Creation ", iCreationId, " made at (", creation.m_aabb.m_min.x, ", ",
                     creation.m_aabb.m_min.y, ", ", creation.m_aabb.m_min.z, ") in world ",
                     creation.m_uWorldId,
                     " lies outside the loaded cells and is unloaded the tick it was made");
  }
}

void CreationManager::unloadObject(const std::shared_ptr<NetObj>& pObject) {
  if (!pObject || pObject->wantsDestroyOrUnload()) return;
  pObject->setWantsUnload();
  if (g_rigworkNetObjManager) g_rigworkNetObjManager->writeUnloadedObject(pObject);
}

void CreationManager::unloadController(uint32_t uControllerId) {
  auto it = m_mapControllerState.find(uControllerId);
  if (it == m_mapControllerState.end() || it->second.pObject->wantsDestroyOrUnload()) return;
  unloadObject(it->second.pObject);
  const CreationControllerHooks& hooks = getCreationControllerHooks();
  if (hooks.fnUnload) hooks.fnUnload(*it->second.pController);
}

void CreationManager::unloadCreations() {
  for (int32_t iCreationId : m_vecUnloadCreations) {
    auto itCreation = m_mapCreations.find(iCreationId);
    if (itCreation == m_mapCreations.end()) {
      RW_ASSERT_TEXT("itr != m_mapCreations.end()");
      continue;
    }
    for (int32_t iBodyId : itCreation->second.m_vecBodies) {
      std::shared_ptr<RigidBody> pBody = getBody(iBodyId);
      if (!pBody) {
        RW_ASSERT_TEXT("Unloaded creation body not found");
        continue;
      }
      unloadObject(pBody);
      for (const std::shared_ptr<ChildShape>& pShape : getBodyChildShapes(iBodyId)) {
        unloadObject(pShape);
        if (pShape->m_uControllerId != 0) unloadController(pShape->m_uControllerId);
        for (uint32_t uJointId : getHostedJoints(*pShape)) {
          std::shared_ptr<Joint> pJoint = getJoint(uJointId);
          if (!pJoint) continue;
          unloadObject(pJoint);
          if (pJoint->m_uControllerId != 0) unloadController(pJoint->m_uControllerId);
        }
        if (pShape->m_bShapeGroupRoot && pShape->m_iShapeGroupId != -1)
          if (std::shared_ptr<ShapeGroup> pGroup = getShapeGroup(pShape->m_iShapeGroupId))
            unloadObject(pGroup);
      }
    }
  }
  m_vecUnloadCreations.clear();
}

void CreationManager::prePhysicsTick(uint16_t uWorldId, uint32_t uClientTick) {
  if (!SharedCore::isServer())
    for (const auto& [iId, state] : m_mapBodyState) {
      if (state.pBody->getWorldId() != uWorldId || !state.pBody->isDynamicBody()) continue;
      static_cast<DynamicBody&>(*state.pBody).applyTickState(uClientTick);
    }
  const CreationControllerHooks& controllers = getCreationControllerHooks();
  if (m_pControllerPasses)
    m_pControllerPasses->prePhysicsTick(uWorldId);
  else if (controllers.fnPrePhysicsTick)
    for (auto& [uId, state] : m_mapControllerState)
      if (state.uWorldId == uWorldId) controllers.fnPrePhysicsTick(*state.pController);
  const CreationPhysicsHooks& physics = getCreationPhysicsHooks();
  if (physics.fnJointPreStep)
    for (auto& [uId, state] : m_mapJointState)
      if (state.uWorldId == uWorldId) physics.fnJointPreStep(*state.pJoint);
}

void CreationManager::postPhysicsTick(uint16_t uWorldId) {
  const CreationPhysicsHooks& physics = getCreationPhysicsHooks();
  if (!physics.fnJointPostStep) return;
  for (auto& [uId, state] : m_mapJointState) {
    std::shared_ptr<RigidBody> pBodyA = state.pJoint->getBodyA();
    if (pBodyA && pBodyA->getWorldId() == uWorldId) physics.fnJointPostStep(*state.pJoint);
  }
}

void CreationManager::frameUpdate(double dFrameSeconds, uint32_t uTickCount) {
  // On the host a moving body's grid frame follows its physics after the frame's steps, so that
  // what is placed, removed or woken around it between the steps lands where the body now is.
  // Only where proxies are made at all: without a physics side no body has one.
  // A body added since the last tick has no physics to follow yet: its proxy comes with the next.
  if (SharedCore::isServer() && uTickCount != 0 && getCreationPhysicsHooks().fnCreateBodyProxy)
    for (auto& [iId, state] : m_mapBodyState)
      if (state.pBody->getRevision() >= 0 && state.pProxy) state.pBody->syncFromPhysics();
  const CreationControllerHooks& controllers = getCreationControllerHooks();
  if (m_pControllerPasses)
    m_pControllerPasses->frameUpdate(uTickCount);
  else if (controllers.fnFrameUpdate)
    for (auto& [uId, state] : m_mapControllerState)
      controllers.fnFrameUpdate(*state.pController, uTickCount);
  // What the joints show and sound like, on the drawn poses of their bodies.
  for (auto& [uId, state] : m_mapJointState) {
    Joint& joint = *state.pJoint;
    const std::shared_ptr<RigidBody> pBodyA = joint.getBodyA();
    const std::shared_ptr<RigidBody> pBodyB = joint.getBodyB();
    const std::shared_ptr<BodyPhysicsProxy> pProxyA = pBodyA ? getBodyProxy(pBodyA->getBodyId()) : nullptr;
    const std::shared_ptr<BodyPhysicsProxy> pProxyB = pBodyB ? getBodyProxy(pBodyB->getBodyId()) : nullptr;
    joint.frameUpdate(float(dFrameSeconds), state.pProxy.get(), pProxyA.get(), pProxyB.get());
  }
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

bool CreationManager::removeShape(const std::shared_ptr<RigidBody>& pBody, uint32_t uShapeId,
                                  std::set<std::shared_ptr<Joint>>& setJoints) {
  if (!SharedCore::isServer()) RW_ASSERT_TEXT("SharedCore::isServer()");
  std::shared_ptr<ChildShape> pShape = getChildShape(uShapeId);
  if (!pShape || !pBody) return false;
  // Refused by the thread rule: nothing is dropped, nothing marked, the caller hears of it.
  if (pShape->getBody() != pBody || !mayChangeBodyShapes(*pBody)) return false;
  Vec3i min, max;
  pShape->getCellBounds(min, max);
  for (uint32_t uJointId : getHostedJoints(*pShape))
    if (std::shared_ptr<Joint> pJoint = getJoint(uJointId)) setJoints.insert(pJoint);
  std::vector<uint32_t> vecRemoved;
  if (!removeShapeWithJoints(pBody, uShapeId, vecRemoved)) return false;
  wakeAroundCells(*pBody, min, max);
  return true;
}

void CreationManager::wakeAroundCells(const RigidBody& body, const Vec3i& min, const Vec3i& max) const {
  const CreationPhysicsHooks& physics = getCreationPhysicsHooks();
  const uint16_t uWorldId = body.getWorldId();
  if (!physics.fnHasPhysics || !physics.fnHasPhysics(uWorldId) || !physics.fnWakeBodiesTouching) return;
  // The cells' box grown by 0.125 m on every side.
  const Vec3 localMin = Vec3(min) * 0.25f - Vec3(0.125f), localMax = Vec3(max) * 0.25f + Vec3(0.125f);
  const Vec3 centre = body.getGridRotation() * ((localMin + localMax) * 0.5f) + body.getGridOrigin();
  physics.fnWakeBodiesTouching(uWorldId, centre, body.getGridRotation(), (localMax - localMin) * 0.5f);
}

namespace {

int64_t cellCount(const Vec3i& min, const Vec3i& max) {
  return int64_t(max.x - min.x) * int64_t(max.y - min.y) * int64_t(max.z - min.z);
}

} // namespace

void CreationManager::previewBlockRemoval(const std::shared_ptr<RigidBody>& pBody, const Vec3i& min,
                                          const Vec3i& max, std::map<Uuid, int64_t>& mapRemoved,
                                          std::set<std::shared_ptr<Joint>>& setJoints) const {
  if (!SharedCore::isServer()) RW_ASSERT_TEXT("SharedCore::isServer()");
  if (!pBody) return;
  for (const std::shared_ptr<ChildShape>& pShape : getBodyChildShapes(pBody->getBodyId())) {
    if (pShape->getSubType() != NetObjSubType::Block || !BlockCut::overlaps(*pShape, min, max)) continue;
    // The cut is only computed: the block keeps its cells and joints.
    const BlockCut::CutBlock cut = BlockCut::cutBlock(pShape, min, max);
    int64_t& iCount = mapRemoved[pShape->getUuid()];
    iCount += cellCount(cut.insideMin, cut.insideMax);
    for (const ChildShape::JointAttachment& attachment : cut.vecInsideJoints)
      if (std::shared_ptr<Joint> pJoint = getJoint(attachment.uJointId))
        if (pJoint->m_uShapeAId == pShape->getId()) setJoints.insert(pJoint);
  }
}

bool CreationManager::removeBlocksInBox(const std::shared_ptr<RigidBody>& pBody, const Vec3i& min,
                                        const Vec3i& max, std::map<Uuid, int64_t>& mapRemoved,
                                        std::set<std::shared_ptr<Joint>>& setJoints) {
  if (!SharedCore::isServer()) RW_ASSERT_TEXT("SharedCore::isServer()");
  // Refused by the thread rule, or with no ids for the pieces: nothing is cut, counted or woken.
  if (!pBody || !g_rigworkUniqueIdProvider || !mayChangeBodyShapes(*pBody)) return false;
  std::vector<std::shared_ptr<ChildShape>> vecBlocks;
  for (const std::shared_ptr<ChildShape>& pShape : getBodyChildShapes(pBody->getBodyId()))
    if (pShape->getSubType() == NetObjSubType::Block && BlockCut::overlaps(*pShape, min, max))
      vecBlocks.push_back(pShape);
  bool bCut = false;
  for (const std::shared_ptr<ChildShape>& pBlock : vecBlocks) {
    if (pBlock->getBody() != pBody) continue;
    const BlockCut::CutBlock cut = BlockCut::cutBlock(pBlock, min, max);
    // The pieces take the joints on their side first; the block leaves with those inside the box.
    BlockCut::addOutsidePieces(cut, pBody);
    mapRemoved[pBlock->getUuid()] += cellCount(cut.insideMin, cut.insideMax);
    for (uint32_t uJointId : getHostedJoints(*pBlock))
      if (std::shared_ptr<Joint> pJoint = getJoint(uJointId)) setJoints.insert(pJoint);
    std::vector<uint32_t> vecRemoved;
    removeShapeWithJoints(pBody, pBlock->getId(), vecRemoved);
    bCut = true;
  }
  wakeAroundCells(*pBody, min, max);
  return bCut;
}

void CreationManager::destroyWorldObjects(uint16_t uWorldId) {
  if (!SharedCore::isServer()) RW_ASSERT_TEXT("SharedCore::isServer()");
  for (auto& [iId, state] : m_mapBodyState)
    if (state.pBody->getRevision() >= 0 && state.pBody->getWorldId() == uWorldId)
      state.pBody->setWantsDestroy();
  for (auto& [uId, state] : m_mapShapeState) {
    std::shared_ptr<RigidBody> pBody = state.pShape->getBody();
    if (state.pShape->getRevision() >= 0 && pBody && pBody->getWorldId() == uWorldId)
      state.pShape->setWantsDestroy();
  }
  for (auto& [uId, state] : m_mapControllerState)
    if (state.pObject->getRevision() >= 0 && state.uWorldId == uWorldId) state.pObject->setWantsDestroy();
  for (auto& [uId, state] : m_mapJointState)
    if (state.pJoint->getRevision() >= 0 && state.uWorldId == uWorldId) state.pJoint->setWantsDestroy();
}

void CreationManager::removeAll() {
  m_bRemovingAll = true;
  // The worlds' instances outlive this manager: every part, joint and controller visual leaves
  // them here, or the next body drawn under the same id would take the orphans along.
  for (auto& [uId, state] : m_mapShapeState) {
    ChildShape& shape = *state.pShape;
    if (std::shared_ptr<RigidBody> pBody = shape.getBody()) {
      releaseShapeForDestruction(shape);
      if (getBodyChildShapes(pBody->getBodyId()).empty() && !pBody->wantsDestroyOrUnload())
        pBody->setWantsDestroy();
    }
    while (!shape.getJoints().empty())
      shape.removeJoint(shape.getJoints().front().uJointId);
    shape.m_uControllerId = 0;
    if (!shape.wantsDestroyOrUnload()) shape.setWantsDestroy();
    releaseShapeGraphics(state);
  }
  m_mapShapeState.clear();
  m_setShapeUpdates.clear();
  for (auto& [uId, state] : m_mapJointState) {
    if (!state.pJoint->wantsDestroyOrUnload()) state.pJoint->setWantsDestroy();
    removeJointCollision(state.pJoint);
    releaseJointState(state);
  }
  m_mapJointState.clear();
  const CreationControllerHooks& controllers = getCreationControllerHooks();
  for (auto& [uId, state] : m_mapControllerState) {
    if (!state.pObject->wantsDestroyOrUnload()) state.pObject->setWantsDestroy();
    if (controllers.fnRelease) controllers.fnRelease(*state.pController, state.uWorldId);
    // Everything goes: a controller that was never drawn or has no world is let go quietly.
    if (state.iGraphicsRevision > 0 && state.uRenderId != CreationRendering::kNone &&
        state.uWorldId != 0xFFFF && g_rigworkCreationRendering)
      g_rigworkCreationRendering->removeController(state.uWorldId, state.uRenderId);
    state.uRenderId = CreationRendering::kNone;
    state.iGraphicsRevision = 0;
  }
  m_mapControllerState.clear();
  m_mapControllers.clear();
  m_uControllersRevision = nextControllersRevision();
  for (auto& [iId, state] : m_mapBodyState) {
    if (!getBodyChildShapes(iId).empty()) RW_ASSERT_TEXT("bodyState.pBody->getShapeCount() == 0");
    if (!state.pBody->wantsDestroyOrUnload()) state.pBody->setWantsDestroy();
    releaseBodyPhysics(state);
  }
  for (auto& [iId, state] : m_mapBodyState)
    state.pBody->releaseChildShapes();
  m_mapBodyState.clear();
  m_mapShapeGroups.clear();
  m_mapCreations.clear();
}
