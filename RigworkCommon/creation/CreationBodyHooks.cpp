// The body layer's hooks and the physics layer's proxy lookups that the creation manager fills
// while it lives: bodies, shapes and joints are found, moved and made through it.
#include "body/BodyHooks.h"
#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/JointPhysicsProxy.h"
#include "body/ProxyResolvers.h"
#include "body/RigidBody.h"
#include "body/Shape.h"
#include "creation/BuildUtil.h"
#include "creation/ChildShape.h"
#include "creation/CreationContactMaterials.h"
#include "creation/CreationHooks.h"
#include "creation/CreationManager.h"
#include "network/NetObj.h"
#include "shape/ShapeManager.h"

#include <algorithm>

namespace {

// Connects the body and physics layers to the creation manager through tables of callbacks, so
// that those layers can ask about creations without calling the manager themselves.
// installBodyHooks copies the current table, overwrites its own entries, stores it back and
// registers the proxy lookups for bodies and joints; clearBodyHooks later empties the entries that
// need a manager. The lambdas capture nothing: those that use the manager read its global pointer
// at each call and give an empty or neutral answer when it is null. The contact material source
// has static lifetime, so its address in the table stays valid.
CreationContactMaterials s_contactMaterials;

// The bodies' questions to the creations and the bodies they make or convert.
void fillBodyHooks(BodyHooks& hooks) {
  hooks.fnBodyBounds = [](const RigidBody& body) {
    return g_rigworkCreationManager ? g_rigworkCreationManager->getCreationBounds(body) : NullAabb;
  };
  // The returned pointer owns nothing, because get() strips the shared ownership. A caller uses it
  // at once and does not keep it past the proxy's life.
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
  // Answers are added to what the caller passes in: ids join setBodies and bAnyStatic is or-ed, so
  // the flag must start as false for a fresh question. With {7} passed in, a search that reaches
  // bodies 7 and 9, where 9 is static, leaves {7, 9} and true. When the result is false, both
  // arguments are untouched.
  hooks.fnConnectedBodies = [](int32_t iBodyId, std::set<int32_t>& setBodies, bool& bAnyStatic) {
    if (!g_rigworkCreationManager) return false;
    std::shared_ptr<RigidBody> pBody = g_rigworkCreationManager->getBody(iBodyId);
    // A body already marked to go answers as if it did not exist.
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
    // Quat takes w first, while Bullet's own constructor order is x, y, z, w, so the parts are
    // passed by name. A quarter turn about z arrives as w 0.707, x 0, y 0, z 0.707; mixing up the
    // order would give another rotation. The float casts hold whether btScalar is float or double.
    const btQuaternion q = placement.getRotation();
    const Vec3 origin(float(o.x()), float(o.y()), float(o.z()));
    const Quat rotation(float(q.w()), float(q.x()), float(q.y()), float(q.z()));
    if (bStatic) return g_rigworkCreationManager->createStaticBody(origin, rotation, uWorldId);
    return g_rigworkCreationManager->createDynamicBody(origin, rotation, uWorldId, Vec3(0.0f), Vec3(0.0f));
  };
}

// Taking bodies apart and moving their shapes, and what a body's shapes say of it.
void fillShapeMoveHooks(BodyHooks& hooks) {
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
  // Gives one box per child, in child order, copied out so that the caller may go on to change the
  // body. An unknown body id gives no boxes, since getBodyChildShapes then answers with an empty
  // list.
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
  // The result 0 stands for no shape. A negative index is refused before the cast to size_t, which
  // would turn -1 into a huge number. In a body with three children, index 2 gives an id and index
  // 3 gives 0.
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
    // Children without a shape or a transform are skipped, so the place of an entry in vecOut need
    // not match its child index. Entries are appended and earlier content of vecOut stays.
    for (int32_t i = 0; i < compound.size(); ++i) {
      const Shape* pShape = compound.getChildShape(i);
      WaterShape water;
      if (!pShape || !compound.getChildTransform(i, water.local)) continue;
      water.size = pShape->getSizeInCells();
      // The floor keeps the mass above zero: a shape of mass 0 is passed on as 0.00001, so
      // dividing by it stays finite.
      water.fMass = std::max(pShape->getMass(), 1e-5f);
      water.iBuoyancy = g_rigworkShapeManager ? g_rigworkShapeManager->getBuoyancy(pShape->getUuid()) : 0;
      vecOut.push_back(water);
    }
    // Set only when the answer is true. It points to a proxy owned elsewhere, so it is good only
    // as long as that proxy lives.
    pProxy = pBodyProxy.get();
    return true;
  };
}

// The shapes' side: their bodies, joints and controllers through the manager, and what a shape
// alone answers.
void fillShapeHooks(BodyHooks& hooks) {
  // Tells the controller of each child that its body was put on a lift. The loop walks the body's
  // live child list, so the callback must not add or remove children of this body.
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
  // Attachments whose joint record is not found are left out, so the result can be shorter than
  // the shape's own list. The lookup is findJointRecord, not the getJoint that the joint proxy
  // resolver uses to hide joints marked for destruction.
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
  // Hands out the shape's own set, so what the caller changes stays changed in the shape. The
  // reference in the return type is needed: a lambda with a deduced type would return a copy.
  hooks.fnShapePipeLinks = [](ChildShape& shape) -> std::set<int32_t>& { return shape.m_setPipeLinks; };
  hooks.fnAddToCompound = [](RigidBody& body, const ChildShape& shape) {
    return BuildUtil::addToBodyCompound(body, shape);
  };
  // For a block the answer is false and outRecord keeps what it held.
  hooks.fnShapeRenderRecord = [](const ChildShape& shape, PartRenderRecord& outRecord) {
    if (shape.getSubType() == NetObjSubType::Block) return false;
    outRecord = shape.getRenderRecord();
    return true;
  };
  hooks.fnUpdateNeighbours = [](const std::shared_ptr<ChildShape>& pShape, RigidBody& body,
                                const std::vector<std::shared_ptr<ChildShape>>& vecChildren) {
    BuildUtil::updateShapeNeighboursAmongEarlier(pShape, body, vecChildren);
  };
}

} // namespace

// The fill functions work on a copy, so nothing takes effect until setBodyHooks stores it. Running
// this again overwrites the same entries and does no more.
void CreationManager::installBodyHooks() {
  // Nothing in the program starts the creations yet: the contact callback gets its materials from
  // the creations as soon as there are creations.
  // What layers above registered (the hosted triggers' parts) stays.
  BodyHooks hooks = getBodyHooks();
  hooks.pContactMaterials = &s_contactMaterials;
  fillBodyHooks(hooks);
  fillShapeMoveHooks(hooks);
  fillShapeHooks(hooks);
  setBodyHooks(hooks);
  // The physics layer finds body and joint proxies by id through us.
  ProxyResolver bodies;
  // Proxy ids arrive unsigned while bodies are keyed by signed ids, hence the cast back;
  // fnBodyMoved casts the other way.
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

// Empties the entries that reach into the manager and keeps the ones a shape answers alone, such
// as fnShapeIndex, fnSetShapeBody and fnAddToCompound. A new manager hook added to a fill function
// needs its line here too, otherwise it stays installed after the manager is gone and rests on its
// own null check.
void CreationManager::clearBodyHooks() {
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
  // The address is compared first, so a material source that someone else registered in the
  // meantime is not wiped.
  if (hooks.pContactMaterials == &s_contactMaterials) hooks.pContactMaterials = nullptr;
  setBodyHooks(hooks);
}
