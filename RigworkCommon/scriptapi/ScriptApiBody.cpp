// The Body handle and bv.body over the creation manager's bodies (and those the request manager
// holds until the next tick). Reads come from the body and its physics twin; a body without a twin
// answers the neutral values (zero vectors, the identity rotation).
#include "scriptapi/ScriptApiBody.h"

#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/net/SharedCore.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/GameScript.h"
#include "interactable/ControllerBase.h"
#include "interactable/SeatComponent.h"
#include "request/RequestManager.h"
#include "script/LuaStackAssert.h"
#include "script/LuaUserdataType.h"
#include "script/LuaVM.h"
#include "script/LuaValueTypes.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiMembers.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiBindingList.h"
#include "scriptapi/ScriptApiHandles.h"
#include "scriptapi/ScriptApiKindRecord.h"
#include "scriptapi/ScriptApiShape.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace {

using namespace ScriptApi;

// Turns script calls on a body handle into reads and requests on a RigidBody. Most functions start
// in body1, which checks the argument count and resolves argument 1, then read the body, its
// physics twin or its shape and joint lists and push values or new handles. Shapes made by scripts
// are not put straight into a body the creation manager holds: queueShape passes them on as
// requests, while shapesOf looks into the pending queue for a body that is still new. The same
// functions serve as methods, bv.body functions and properties through kBindings and kMembers, so
// changing one changes it in each place that lists it. registerBodyApi hands these tables to the
// VM.
constexpr char kBody[] = "Body";

Vec3 toVec(const btVector3& v) { return Vec3(float(v.x()), float(v.y()), float(v.z())); }
Vec3 toVec(const Vec3i& v) { return Vec3(float(v.x), float(v.y), float(v.z)); }
// Cuts toward zero: 2.9 gives 2 and -1.7 gives -1. The range test comes first because converting a
// float that does not fit an int32_t is undefined in C++. A NaN fails the comparison, so it gives
// 0, as does 3.0e9.
int32_t truncate(float f) { return std::fabs(f) < 2.0e9f ? int32_t(f) : 0; }
Vec3i truncate(const Vec3& v) { return Vec3i(truncate(v.x), truncate(v.y), truncate(v.z)); }

// The count must match exactly, and it is checked before the handle is resolved, so a call with a
// wrong number of arguments fails on that first. The shared pointer keeps the body alive while the
// caller works with it.
std::shared_ptr<RigidBody> body1(lua_State* L, int iCount) {
  checkArgumentCount(L, iCount);
  return checkBody(L, 1);
}
// Null when there is no creation manager or it has no proxy for this id, as can be the case for a
// body still waiting for its tick. Callers test the result and push neutral values.
std::shared_ptr<BodyPhysicsProxy> proxyOf(const RigidBody& body) {
  return g_rigworkCreationManager ? g_rigworkCreationManager->getBodyProxy(body.getBodyId()) : nullptr;
}
// Returns the Lua result count, so that a binding can end with a single return.
int pushV(lua_State* L, const Vec3& v) {
  pushVec3(L, v);
  return 1;
}
// Builds an array with keys from 1 in the vector's order; an empty vector gives an empty table,
// not nil. fnPush must leave exactly one value on the stack, because lua_rawseti expects the table
// right below it and pops that value.
template <typename T, typename Push> int pushList(lua_State* L, const std::vector<T>& vec, Push fnPush) {
  lua_createtable(L, int(vec.size()), 0);
  int i = 1;
  for (const T& value : vec) {
    fnPush(value);
    lua_rawseti(L, -2, i++);
  }
  return 1;
}

// The body and every body joined to it, the body itself first.
std::vector<std::shared_ptr<RigidBody>> creationBodies(const std::shared_ptr<RigidBody>& pBody) {
  std::set<std::shared_ptr<RigidBody>> setBodies;
  pBody->collectConnectedBodies(setBodies);
  std::vector<std::shared_ptr<RigidBody>> vec{pBody};
  for (const std::shared_ptr<RigidBody>& p : setBodies)
    if (p && p != pBody) vec.push_back(p);
  return vec;
}
// The joints of the body's list but those whose B side lies on the body itself.
void addBodyJoints(const RigidBody& body, std::vector<std::shared_ptr<Joint>>& vecOut) {
  for (const std::shared_ptr<Joint>& pJoint : body.m_joints) {
    if (!pJoint || std::find(vecOut.begin(), vecOut.end(), pJoint) != vecOut.end()) continue;
    // A B shape id of 0 means there is no B side to compare, so such a joint is kept without
    // asking for its body.
    if (pJoint->m_uShapeBId != 0 && pJoint->getBodyB().get() == &body) continue;
    vecOut.push_back(pJoint);
  }
}
// Id 0 stands for a shape without a controller and gives null without a lookup.
std::shared_ptr<ControllerBase> controllerOf(uint32_t uId) {
  return uId != 0 && g_rigworkCreationManager ? g_rigworkCreationManager->getController(uId) : nullptr;
}

// Takes the id from the handle through handleId instead of body1, so this function does not itself
// fetch the body.
int getId(lua_State* L) {
  checkArgumentCount(L, 1);
  lua_pushinteger(L, handleId(L, 1, kBody));
  return 1;
}
int getCreationId(lua_State* L) {
  checkServerSandbox(L);
  lua_pushinteger(L, body1(L, 1)->getCreationId());
  return 1;
}
int getMass(lua_State* L) {
  lua_pushnumber(L, body1(L, 1)->getMass());
  return 1;
}
// The proxy serves only as the test for a physics twin here; the position itself comes from the
// body's own physics transform.
int getWorldPosition(lua_State* L) {
  const std::shared_ptr<RigidBody> p = body1(L, 1);
  return pushV(L, proxyOf(*p) ? toVec(p->getPhysicsTransform().getOrigin()) : Vec3(0.0f));
}
int getWorldRotation(lua_State* L) {
  const std::shared_ptr<RigidBody> p = body1(L, 1);
  Quat rotation(1.0f, 0.0f, 0.0f, 0.0f);
  if (proxyOf(*p)) {
    const btQuaternion q = p->getPhysicsTransform().getRotation();
    // Quat takes w first, while Bullet's constructor and createBody's conversion take it last.
    // Mixing up the two orders would compile and give a wrong rotation.
    rotation = Quat(q.w(), q.x(), q.y(), q.z());
  }
  pushQuat(L, rotation);
  return 1;
}
// The motion as of the last tick: the physics step may be moving the body while a script runs, so
// the reads take what the tick's sync point copied to the body's ray-cast twin, as the casts do.
template <bool bAngular> int getVelocity(lua_State* L) {
  const std::shared_ptr<BodyPhysicsProxy> pProxy = proxyOf(*body1(L, 1));
  if (!pProxy || !pProxy->m_pDynamicsWorldRigidBody) return pushV(L, Vec3(0.0f));
  return pushV(L, toVec(bAngular ? pProxy->m_tickAngularVelocity : pProxy->m_tickLinearVelocity));
}
int getCenterOfMassPosition(lua_State* L) {
  const std::shared_ptr<BodyPhysicsProxy> pProxy = proxyOf(*body1(L, 1));
  if (!pProxy || !pProxy->m_pDynamicsWorldRigidBody) return pushV(L, Vec3(0.0f));
  // In Bullet a rigid body's world transform has its origin at the centre of mass, so no offset is
  // added. The tick's copy is preferred, and the dynamics body is read when there is no such copy.
  const btCollisionObject* pTick = pProxy->m_pTickRaycastCollisionObject;
  return pushV(L, toVec(pTick ? pTick->getWorldTransform().getOrigin()
                              : pProxy->m_pDynamicsWorldRigidBody->getWorldTransform().getOrigin()));
}
// The body's child shapes in list order; a body made this tick, which the creation manager does
// not hold yet, also has the shapes queued for it since.
std::vector<std::shared_ptr<ChildShape>> shapesOf(const std::shared_ptr<RigidBody>& p) {
  std::vector<std::shared_ptr<ChildShape>> vecShapes = p->getChildShapes();
  const bool bLive = g_rigworkCreationManager && g_rigworkCreationManager->getBody(p->getBodyId());
  if (bLive || !g_rigworkRequestManager) return vecShapes;
  for (const AddShapesParam& param : g_rigworkRequestManager->getAddShapesQueue()) {
    // Queue entries are matched by body pointer, since the queue can hold requests for several
    // bodies. One body may also have several entries, so the loop goes on after a match.
    if (param.pBody != p) continue;
    for (const std::shared_ptr<ChildShape>& pShape : param.vecShapes)
      if (pShape && std::find(vecShapes.begin(), vecShapes.end(), pShape) == vecShapes.end())
        vecShapes.push_back(pShape);
  }
  return vecShapes;
}
// Ids are collected first and turned into handles afterwards, so the table gets no gap from a null
// entry.
int getShapes(lua_State* L) {
  const std::shared_ptr<RigidBody> p = body1(L, 1);
  std::vector<int32_t> vecIds;
  for (const std::shared_ptr<ChildShape>& pShape : shapesOf(p))
    if (pShape) vecIds.push_back(int32_t(pShape->getId()));
  return pushList(L, vecIds, [L](int32_t i) { pushShape(L, i); });
}
// Lists the controllers of the shapes by controller id, not shape id. Shapes with controller id 0
// are left out, so the positions here do not line up with those of getShapes.
int getInteractables(lua_State* L) {
  const std::shared_ptr<RigidBody> p = body1(L, 1);
  std::vector<int32_t> vecIds;
  for (const std::shared_ptr<ChildShape>& pShape : shapesOf(p))
    if (pShape && pShape->m_uControllerId != 0) vecIds.push_back(int32_t(pShape->m_uControllerId));
  return pushList(L, vecIds, [L](int32_t i) { pushInteractable(L, i); });
}
int pushJoints(lua_State* L, const std::vector<std::shared_ptr<Joint>>& vec) {
  return pushList(L, vec, [L](const std::shared_ptr<Joint>& p) { pushJoint(L, int32_t(p->getId())); });
}
int getJoints(lua_State* L) {
  std::vector<std::shared_ptr<Joint>> vec;
  addBodyJoints(*body1(L, 1), vec);
  return pushJoints(L, vec);
}
// Reads the bodies' own shape lists and not the request queue. The result is in ascending shape id
// and does not depend on the order in which the bodies were collected.
int getCreationShapes(lua_State* L) {
  std::vector<int32_t> vecIds;
  for (const std::shared_ptr<RigidBody>& pBody : creationBodies(body1(L, 1)))
    for (const std::shared_ptr<ChildShape>& pShape : pBody->getChildShapes())
      if (pShape) vecIds.push_back(int32_t(pShape->getId()));
  // Ids are held as int32_t but ordered as unsigned: a stored -1 counts as 4294967295 and sorts
  // last. std::unique removes only neighbouring duplicates, so the sort has to come before it.
  std::sort(vecIds.begin(), vecIds.end(), [](int32_t a, int32_t b) { return uint32_t(a) < uint32_t(b); });
  vecIds.erase(std::unique(vecIds.begin(), vecIds.end()), vecIds.end());
  return pushList(L, vecIds, [L](int32_t i) { pushShape(L, i); });
}
// One vector is shared across the bodies, so addBodyJoints can check each joint against those
// already found on the others.
int getCreationJoints(lua_State* L) {
  std::vector<std::shared_ptr<Joint>> vec;
  for (const std::shared_ptr<RigidBody>& pBody : creationBodies(body1(L, 1)))
    addBodyJoints(*pBody, vec);
  return pushJoints(L, vec);
}
int pushBodies(lua_State* L, const std::vector<std::shared_ptr<RigidBody>>& vec) {
  return pushList(L, vec, [L](const std::shared_ptr<RigidBody>& p) { pushBody(L, p->getBodyId()); });
}
int getCreationBodies(lua_State* L) { return pushBodies(L, creationBodies(body1(L, 1))); }
// One table of its creation's bodies for the first body seen of each creation.
int getCreationsFromBodies(lua_State* L) {
  checkArgumentCount(L, 1);
  checkTable(L, 1);
  std::vector<std::shared_ptr<RigidBody>> vecFirsts;
  std::set<int32_t> setCreations;
  for (TableWalk walk(L, 1, "bv.body.getCreationsFromBodies"); walk.next();) {
    // The walk leaves the current value on top of the stack. It is popped again before the next
    // step so that the walk finds its stack as it left it.
    const std::shared_ptr<RigidBody> pBody = checkBody(L, lua_gettop(L));
    if (setCreations.insert(pBody->getCreationId()).second) vecFirsts.push_back(pBody);
    lua_pop(L, 1);
  }
  lua_createtable(L, int(vecFirsts.size()), 0);
  int i = 1;
  for (const std::shared_ptr<RigidBody>& pBody : vecFirsts) {
    pushBodies(L, creationBodies(pBody));
    lua_rawseti(L, -2, i++);
  }
  return 1;
}
// Whether the body, a controller driving one of its joints or one of its parts changed after the
// tick. The tick is compared as the script's integer: a script that never looked (-1) sees every
// change.
int hasChanged(lua_State* L) {
  const std::shared_ptr<RigidBody> p = body1(L, 2);
  const int64_t iTick = ScriptApi::checkInteger(L, 2);
  bool bChanged = iTick < int64_t(p->getChangedTick());
  for (const std::shared_ptr<Joint>& pJoint : p->m_joints) {
    if (bChanged) break;
    // Joints whose B side lies on this body are skipped, the same rule as in addBodyJoints, so a
    // driver counts for the body on the A side.
    if (!pJoint || (pJoint->m_uShapeBId != 0 && pJoint->getBodyB() == p)) continue;
    // The connected controller may be of another kind or missing. The cast then gives null and the
    // joint adds no change.
    const auto pDriver = std::dynamic_pointer_cast<ControllerBase>(pJoint->getConnectedController());
    bChanged = pDriver && iTick < int64_t(pDriver->m_iChangedTick);
  }
  for (const std::shared_ptr<ChildShape>& pShape : p->getChildShapes()) {
    if (bChanged) break;
    const std::shared_ptr<ControllerBase> pController =
        pShape ? controllerOf(pShape->m_uControllerId) : nullptr;
    bChanged = pController && iTick < int64_t(pController->m_iChangedTick);
  }
  lua_pushboolean(L, bChanged);
  return 1;
}
int isDynamic(lua_State* L) {
  lua_pushboolean(L, body1(L, 1)->isDynamicBody());
  return 1;
}
int isStatic(lua_State* L) {
  lua_pushboolean(L, body1(L, 1)->isStaticBody());
  return 1;
}
int isOnLift(lua_State* L) {
  lua_pushboolean(L, body1(L, 1)->isOnLift());
  return 1;
}

// A set bit forbids; the getters allow everything while the game's restrictions are off (but
// conversion to dynamic, which belongs to the body itself).
template <uint8_t uBit> int isAllowed(lua_State* L) {
  const std::shared_ptr<RigidBody> p = body1(L, 1);
  const bool bSet = (p->m_uRestrictions & uBit) != 0;
  const GameScript* pGame = SharedCore::getGameScript();
  const bool bEnforced = uBit == ShapeRestriction::ConvertToDynamic ||
                         (pGame != nullptr && pGame->getRule(GameRule::Restrictions));
  lua_pushboolean(L, !(bEnforced && bSet));
  return 1;
}
// Changes one bit and keeps the others. For a bit worth 4 and flags of 5, allowing gives 1;
// forbidding again gives 5.
template <uint8_t uBit> int setAllowed(lua_State* L) {
  checkServerSandbox(L);
  const std::shared_ptr<RigidBody> p = body1(L, 2);
  // An explicit nil counts as false and so forbids, the opposite of defaultTrue. Leaving the
  // argument out does not get this far, because body1 asks for exactly two.
  const bool bAllowed = lua_isnoneornil(L, 2) ? false : checkBoolean(L, 2);
  const uint8_t uFlags = p->m_uRestrictions;
  p->setRestrictionFlags(bAllowed ? uint8_t(uFlags & ~uBit) : uint8_t(uFlags | uBit));
  return 0;
}

// Whoever sits in a seat of the body's parts, in part id order.
int getAllSeatedCharacter(lua_State* L) {
  const std::shared_ptr<RigidBody> p = body1(L, 1);
  std::vector<int32_t> vecIds;
  if (g_rigworkCreationManager)
    for (const auto& [uControllerId, pController] : g_rigworkCreationManager->getControllers()) {
      const SeatComponent* pSeat = pController ? pController->getSeatComponent() : nullptr;
      if (pSeat && pSeat->getUser() && pController->getBody() == p) vecIds.push_back(pSeat->getUserId());
    }
  return pushList(L, vecIds, [L](int32_t i) { pushCharacter(L, i); });
}
int getWorld(lua_State* L) {
  pushWorld(L, body1(L, 1)->getWorldId());
  return 1;
}
// Gives two results, the minimum and then the maximum corner. The box is held in whole cells and
// converted to floats for the script.
int getLocalAabb(lua_State* L) {
  const std::shared_ptr<RigidBody> p = body1(L, 1);
  Vec3i min, max;
  p->getLocalAabb(min, max);
  pushVec3(L, toVec(min));
  pushVec3(L, toVec(max));
  return 2;
}
int getWorldAabb(lua_State* L) {
  const std::shared_ptr<RigidBody> p = body1(L, 1);
  pushVec3(L, p->m_worldAabbMin);
  pushVec3(L, p->m_worldAabbMax);
  return 2;
}
// Takes a point in the body's local space to world space, rotation and translation both. It uses
// the tick transform, so several calls within a tick agree with each other.
int transformPoint(lua_State* L) {
  const std::shared_ptr<RigidBody> p = body1(L, 2);
  const Vec3 point = checkVec3(L, 2);
  return pushV(L, toVec(p->getTickTransform() * btVector3(point.x, point.y, point.z)));
}
// Takes no arguments: the world is that of the calling script. Without a creation manager the
// result is an empty table.
int getAllBodies(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentCount(L, 0);
  const uint16_t uWorldId = checkScriptWorld(L);
  return pushBodies(L, g_rigworkCreationManager ? g_rigworkCreationManager->getBodiesInWorld(uWorldId)
                                                : std::vector<std::shared_ptr<RigidBody>>{});
}

// For optional flags that are on unless the script says otherwise: missing and nil both give true,
// an explicit false stays false.
bool defaultTrue(lua_State* L, int iIndex) {
  return lua_isnoneornil(L, iIndex) ? true : checkBoolean(L, iIndex);
}

// Only the position is required; a missing rotation is the identity and a missing third argument
// makes the body dynamic. The arguments are read before the body is made, so a bad one leaves
// nothing behind.
int createBody(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentRange(L, 1, 3);
  const Vec3 position = checkVec3(L, 1);
  const Quat rotation = lua_isnoneornil(L, 2) ? Quat(1.0f, 0.0f, 0.0f, 0.0f) : checkQuat(L, 2);
  const bool bDynamic = defaultTrue(L, 3);
  const uint16_t uWorldId = checkScriptWorld(L);
  const btTransform transform(btQuaternion(rotation.x, rotation.y, rotation.z, rotation.w),
                              btVector3(position.x, position.y, position.z));
  const std::shared_ptr<RigidBody> pBody = makeScriptBody(transform, bDynamic, uWorldId);
  if (!pBody) return luaL_error(L, "Failed to create body");
  // The request carries the body with no shapes yet. It holds its own shared pointer, so moving it
  // into the queue leaves pBody usable for the handle pushed below.
  AddShapesParam param;
  param.pBody = pBody;
  param.bForce = 1;
  if (SharedCore::isServer() && g_rigworkRequestManager)
    g_rigworkRequestManager->requestAddShapes(std::move(param));
  pushBody(L, pBody->getBodyId());
  return 1;
}

// A new shape on a live body waits for the next tick as an add-shapes request; on a body that is
// itself still waiting it joins the body at once.
int queueShape(lua_State* L, const std::shared_ptr<RigidBody>& pBody,
               const std::shared_ptr<ChildShape>& pShape, const std::shared_ptr<ControllerBase>& pController,
               bool bForce) {
  const bool bLive = g_rigworkCreationManager && g_rigworkCreationManager->getBody(pBody->getBodyId());
  if (bLive) {
    CreateShapesRequest request;
    // A live body can be named by its id because the creation manager finds it. The other branch
    // has to pass the pointer, since a waiting body is not to be found there.
    request.bodyId = uint32_t(pBody->getBodyId());
    request.force = bForce ? 1 : 0;
    request.vecShapes.push_back(pShape);
    if (pController) request.vecControllers.push_back(pController);
    if (g_rigworkRequestManager) g_rigworkRequestManager->requestCreateShapes(std::move(request));
  } else {
    // The shape knows its body now and joins its list when the tick adds the body.
    pShape->setBody(pBody, -1);
    return queueShapeOnNewBody(L, pBody, pShape, pController, bForce);
  }
  pushShape(L, int32_t(pShape->getId()));
  return 1;
}
int createBlock(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentRange(L, 4, 5);
  const std::shared_ptr<RigidBody> pBody = checkBody(L, 1);
  const Uuid uuid = checkUuid(L, 2);
  // Sizes and cells are cut to whole numbers before they are checked. A size of 0.9 becomes 0 and
  // is refused below, and so is one too large for truncate, which also becomes 0.
  const Vec3i size = truncate(checkVec3(L, 3));
  const Vec3i cell = truncate(checkVec3(L, 4));
  const bool bForce = defaultTrue(L, 5);
  if (!isBlockUuid(uuid))
    return luaL_error(L, "Created shape expected the uuid of a block, received: {%s}",
                      uuid.toString().c_str());
  // The smallest of the three sides decides, so a size of ( 4, 0, 2 ) is refused. The message
  // shows the truncated numbers, not the ones the script passed.
  if (std::min({size.x, size.y, size.z}) < 1)
    return luaL_error(L, "Created shape expected a minimum size of ( 1, 1, 1 ), received: ( %d %d %d )",
                      size.x, size.y, size.z);
  const std::shared_ptr<ChildShape> pShape = makeScriptBlock(uuid, size, cell);
  if (!pShape) return luaL_error(L, "Failed to create shape {%s}", uuid.toString().c_str());
  return queueShape(L, pBody, pShape, nullptr, bForce);
}
// The orientation is given as two axes, z before x, both cut to whole numbers, so an axis of (
// 0.7, 0.7, 0 ) arrives as ( 0, 0, 0 ).
int createPart(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentRange(L, 5, 6);
  const std::shared_ptr<RigidBody> pBody = checkBody(L, 1);
  const Uuid uuid = checkUuid(L, 2);
  const Vec3i cell = truncate(checkVec3(L, 3));
  const Vec3i zAxis = truncate(checkVec3(L, 4));
  const Vec3i xAxis = truncate(checkVec3(L, 5));
  const bool bForce = defaultTrue(L, 6);
  if (!isPartUuid(uuid))
    return luaL_error(L, "Created shape expected the uuid of a part, received: {%s}",
                      uuid.toString().c_str());
  if (g_rigworkShapeManager && (g_rigworkShapeManager->getShapeFlags(uuid) & ShapeFlag::Blueprint) != 0)
    return luaL_error(L, "Created shape dosen't support blueprint shapes, received: {%s}",
                      uuid.toString().c_str());
  // Filled in by makeScriptPart when the part has a controller. It must travel with the shape in
  // the same request, so queueShape receives both.
  std::shared_ptr<ControllerBase> pController;
  const std::shared_ptr<ChildShape> pShape = makeScriptPart(uuid, cell, zAxis, xAxis, pController, true);
  if (!pShape) return luaL_error(L, "Failed to create shape {%s}", uuid.toString().c_str());
  return queueShape(L, pBody, pShape, pController, bForce);
}

namespace R = ShapeRestriction;

using P = BindingPlace;
// The kind's methods and the namespace's functions.
const KindBinding kBindings[] = {
    {"getId", getId, P::Both},
    {"getCreationId", getCreationId, P::Both},
    {"getMass", getMass, P::Both},
    {"getWorldPosition", getWorldPosition, P::Both},
    {"getVelocity", getVelocity<false>, P::Both},
    {"getAngularVelocity", getVelocity<true>, P::Both},
    {"getShapes", getShapes, P::Both},
    {"getInteractables", getInteractables, P::Method},
    {"getJoints", getJoints, P::Method},
    {"getCreationShapes", getCreationShapes, P::Both},
    {"getCreationJoints", getCreationJoints, P::Method},
    {"getCreationBodies", getCreationBodies, P::Both},
    {"createPart", createPart, P::Method},
    {"createBlock", createBlock, P::Method},
    {"hasChanged", hasChanged, P::Both},
    {"isDynamic", isDynamic, P::Both},
    {"isStatic", isStatic, P::Both},
    {"isOnLift", isOnLift, P::Both},
    {"isDestructable", isAllowed<R::Destroy>, P::Both},
    {"setDestructable", setAllowed<R::Destroy>, P::Both},
    {"isBuildable", isAllowed<R::Build>, P::Both},
    {"setBuildable", setAllowed<R::Build>, P::Both},
    {"isPaintable", isAllowed<R::Paint>, P::Both},
    {"setPaintable", setAllowed<R::Paint>, P::Both},
    {"isConnectable", isAllowed<R::Connect>, P::Both},
    {"setConnectable", setAllowed<R::Connect>, P::Both},
    {"isLiftable", isAllowed<R::Lift>, P::Both},
    {"setLiftable", setAllowed<R::Lift>, P::Both},
    {"isUsable", isAllowed<R::Use>, P::Both},
    {"setUsable", setAllowed<R::Use>, P::Both},
    {"isErasable", isAllowed<R::Erase>, P::Both},
    {"setErasable", setAllowed<R::Erase>, P::Both},
    {"isConvertibleToDynamic", isAllowed<R::ConvertToDynamic>, P::Both},
    {"setConvertibleToDynamic", setAllowed<R::ConvertToDynamic>, P::Both},
    {"getAllSeatedCharacter", getAllSeatedCharacter, P::Method},
    {"getCenterOfMassPosition", getCenterOfMassPosition, P::Both},
    {"getWorld", getWorld, P::Method},
    {"getLocalAabb", getLocalAabb, P::Method},
    {"getWorldAabb", getWorldAabb, P::Method},
    {"transformPoint", transformPoint, P::Method},
    {"getWorldRotation", getWorldRotation, P::Namespace},
    {"getCreationsFromBodies", getCreationsFromBodies, P::Namespace},
    {"getAllBodies", getAllBodies, P::Namespace},
    {"createBody", createBody, P::Namespace},
};

// Properties reuse the method functions: a getter first, then a setter or null where none is
// given. The row of nulls ends the table and must stay last.
const LuaUserdataMember kMembers[] = {
    {"id", getId, nullptr},
    {"mass", getMass, nullptr},
    {"worldPosition", getWorldPosition, nullptr},
    {"worldRotation", getWorldRotation, nullptr},
    {"velocity", getVelocity<false>, nullptr},
    {"angularVelocity", getVelocity<true>, nullptr},
    {"destructable", isAllowed<R::Destroy>, setAllowed<R::Destroy>},
    {"buildable", isAllowed<R::Build>, setAllowed<R::Build>},
    {"paintable", isAllowed<R::Paint>, setAllowed<R::Paint>},
    {"connectable", isAllowed<R::Connect>, setAllowed<R::Connect>},
    {"liftable", isAllowed<R::Lift>, setAllowed<R::Lift>},
    {"usable", isAllowed<R::Use>, setAllowed<R::Use>},
    {"erasable", isAllowed<R::Erase>, setAllowed<R::Erase>},
    {"convertableToDynamic", isAllowed<R::ConvertToDynamic>, setAllowed<R::ConvertToDynamic>},
    {"centerOfMassPosition", getCenterOfMassPosition, nullptr},
    {nullptr, nullptr, nullptr}};

// The member functions are templates over kMembers itself, so the table has to be a named object
// at namespace scope. __eq compares handles by id, so two separate handles to one body are equal.
const luaL_Reg kMetaMethods[] = {{"__index", memberIndexOf<kMembers>},
                                 {"__newindex", memberNewIndexOf<kMembers>},
                                 {"__eq", eqByIdOf<kBody>},
                                 {nullptr, nullptr}};

// kBody is passed as a template argument, which a string literal could not be; that is why the
// name is a constexpr array.
const LuaUserdataType s_bodyType =
    handleKind<kBody>(LuaUserdataTypeId::Body, LuaUserdataScope::Everywhere, bodyExists);

} // namespace

namespace ScriptApi {

// The vector is static because the returned pointer refers to its storage, which has to outlive
// the call. It is built on the first call and ends with the null pair that bindingsIn adds.
const luaL_Reg* getBodyMethods() {
  static const std::vector<luaL_Reg> vecMethods = bindingsIn(kBindings, P::Method);
  return vecMethods.data();
}

bool registerBodyApi(LuaVM& vm) {
  // Registration must leave the Lua stack at the height it found it.
  RW_LUA_STACK_ASSERT(vm.getState(), 0);
  vm.registerUserdataType(s_bodyType, getBodyMethods(), kMetaMethods);
  recordMembers(kBody, kMembers);
  // Static for the same reason as in getBodyMethods, and built once even if several VMs are
  // registered.
  static const std::vector<luaL_Reg> vecFunctions = bindingsIn(kBindings, P::Namespace);
  vm.registerFunctions("bv.body", vecFunctions.data());
  return true;
}

} // namespace ScriptApi
