// The Shape handle's queries and frame transforms, its members and the kind's registration (the
// creation, destruction and uuid functions are in ScriptApiShapeCreate.cpp).
#include "scriptapi/ScriptApiShape.h"

#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "body/ShapeBox.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "physics/PhysicsBase.h"
#include "physics/PhysicsQueries.h"
#include "request/RequestManager.h"
#include "script/LuaStackAssert.h"
#include "script/LuaVM.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiMembers.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiHandles.h"
#include "scriptapi/ScriptApiKindRecord.h"
#include "scriptapi/ScriptApiShapeFunctions.h"
#include "shape/MaterialIdManager.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <lua.hpp>

#include <algorithm>
#include <set>
#include <vector>

namespace {

using namespace ScriptApi;
namespace F = ScriptApi::ShapeFunctions;

constexpr char kShape[] = "Shape";

Vec3 toVec(const btVector3& v) { return Vec3(float(v.x()), float(v.y()), float(v.z())); }
Vec3 toVec(const Vec3i& v) { return Vec3(float(v.x), float(v.y), float(v.z)); }
btVector3 toBt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
Quat toQuat(const btMatrix3x3& basis) {
  btQuaternion q;
  basis.getRotation(q);
  Quat r;
  r.x = float(q.x());
  r.y = float(q.y());
  r.z = float(q.z());
  r.w = float(q.w());
  return r;
}
int pushV(lua_State* L, const Vec3& v) {
  pushVec3(L, v);
  return 1;
}

// Checks the argument count before the handle, so a wrong call is reported as such first. The
// shared pointer keeps the shape alive while the caller works with it.
std::shared_ptr<ChildShape> shape1(lua_State* L, int iCount) {
  checkArgumentCount(L, iCount);
  return checkShape(L, 1);
}

int getId(lua_State* L) {
  lua_pushinteger(L, lua_Integer(shape1(L, 1)->getId()));
  return 1;
}
int getShapeUuid(lua_State* L) {
  pushUuid(L, shape1(L, 1)->getUuid());
  return 1;
}
Color colourOfWord(uint32_t u) {
  // The factor is 1/255, and red sits in the low byte, as packColour writes it. 0xFF0000FF
  // therefore gives red 1, green 0, blue 0 and alpha 1.
  constexpr float k = 0.003921569f;
  return Color{float(u & 0xFF) * k, float(u >> 8 & 0xFF) * k, float(u >> 16 & 0xFF) * k,
               float(u >> 24 & 0xFF) * k};
}
int getColor(lua_State* L) {
  pushColor(L, colourOfWord(shape1(L, 1)->getColor()));
  return 1;
}
// Each channel times 255, truncated toward zero, its low 8 bits; red in the low byte.
uint32_t packColour(const Color& c) {
  auto channel = [](float f) -> uint32_t {
    const double d = double(f) * 255.0;
    // The range is tested before the cast because converting a double that does not fit into
    // int64_t is undefined; NaN fails the comparison as well and gives 0. Values above 1 wrap: 1.5
    // becomes 382, whose low byte is 126.
    return std::fabs(d) < 9.0e18 ? uint32_t(int64_t(d)) & 0xFF : 0;
  };
  return channel(c.r) | channel(c.g) << 8 | channel(c.b) << 16 | channel(c.a) << 24;
}
int setColor(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentCount(L, 2);
  const std::shared_ptr<ChildShape> pShape = checkShape(L, 1);
  const uint32_t uColor = packColour(checkColor(L, 2));
  // Setting the colour the shape already has does nothing, so a script that writes it on each tick
  // does not mark the shape as changed each time. The comparison is made on packed words, after
  // the channels have been cut to 8 bits.
  if (uColor != pShape->getColor()) {
    pShape->setColor(uColor);
    pShape->setChanged();
  }
  return 0;
}
Vec3i cellSize(const ChildShape& shape) {
  // A block carries its own size, while other shapes take theirs from the definition. A zero size,
  // which is also the result without a manager, falls back to the size held by the shape. The size
  // is in cells along the shape's own axes, before rotation.
  if (isBlockUuid(shape.getUuid())) return shape.getSize();
  const Vec3i size =
      g_rigworkShapeManager ? g_rigworkShapeManager->getShapeCellSize(shape.getUuid()) : Vec3i();
  return size == Vec3i() ? shape.getSize() : size;
}
int getMass(lua_State* L) {
  const std::shared_ptr<ChildShape> p = shape1(L, 1);
  // The size goes in along with the uuid, since two shapes of the same uuid can differ in size.
  // Without a shape manager the mass is 0.
  lua_pushnumber(L,
                 g_rigworkShapeManager ? g_rigworkShapeManager->getMass(p->getUuid(), p->getSize()) : 0.0f);
  return 1;
}
int getBuoyancy(lua_State* L) {
  const std::shared_ptr<ChildShape> p = shape1(L, 1);
  const int32_t iBuoyancy = g_rigworkShapeManager ? g_rigworkShapeManager->getBuoyancy(p->getUuid()) : 0;
  // The manager's value is an integer in tenths, so 25 reaches the script as 2.5.
  lua_pushnumber(L, float(iBuoyancy) * 0.1f);
  return 1;
}
std::string materialOf(const ChildShape& shape) {
  return g_rigworkShapeManager ? g_rigworkShapeManager->getPhysicsMaterial(shape.getUuid()) : std::string();
}
int getMaterial(lua_State* L) {
  lua_pushstring(L, materialOf(*shape1(L, 1)).c_str());
  return 1;
}
int getMaterialId(lua_State* L) {
  const std::string sMaterial = materialOf(*shape1(L, 1));
  // The id is looked up from the material's name, which is empty without a shape manager; without
  // a material manager the answer is 0.
  lua_pushinteger(L, g_rigworkMaterialIdManager ? g_rigworkMaterialIdManager->getMaterialId(sMaterial) : 0);
  return 1;
}
// The origin of the shape's transform is the middle of its box, not a corner. This is the pose of
// the last tick; the interpolated variant below passes true to get the body's smoothed pose.
int getWorldPosition(lua_State* L) { return pushV(L, toVec(shapeWorldTransform(*shape1(L, 1)).getOrigin())); }
int getInterpolatedWorldPosition(lua_State* L) {
  return pushV(L, toVec(shapeWorldTransform(*shape1(L, 1), true).getOrigin()));
}
// Gives the stored grid position in whole cells, with no scaling and no shift to the centre. It is
// thus not the origin of shapeLocalTransform, which is in world units of 0.25 per cell.
int getLocalPosition(lua_State* L) { return pushV(L, toVec(shape1(L, 1)->getPosition())); }
int getWorldRotation(lua_State* L) {
  pushQuat(L, toQuat(shapeWorldTransform(*shape1(L, 1)).getBasis()));
  return 1;
}
int getLocalRotation(lua_State* L) {
  pushQuat(L, toQuat(shapeLocalTransform(*shape1(L, 1)).getBasis()));
  return 1;
}
// The velocity of the shape's origin from its body's proxy at the last tick: v + w x r about the
// centre of mass.
int getVelocity(lua_State* L) {
  const std::shared_ptr<ChildShape> p = shape1(L, 1);
  const std::shared_ptr<RigidBody> pBody = shapeBody(*p);
  const std::shared_ptr<BodyPhysicsProxy> pProxy =
      g_rigworkCreationManager ? g_rigworkCreationManager->getBodyProxy(pBody ? pBody->getBodyId() : -1)
                               : nullptr;
  // A shape without a body asks for the proxy of id -1. Where no proxy is found the velocity is
  // reported as zero, not as an error.
  if (!pProxy) return pushV(L, Vec3(0.0f));
  const btVector3 point = (pProxy->getWorldMatrix() * shapeLocalTransform(*p)).getOrigin();
  const btVector3 centre = pProxy->m_pTickRaycastCollisionObject
                               ? pProxy->m_pTickRaycastCollisionObject->getWorldTransform().getOrigin()
                               : pProxy->getTickWorldMatrix().getOrigin();
  // The arm from the centre to the shape turns spin into speed: an angular velocity of (0, 0, 2)
  // with an arm of (3, 0, 0) adds (0, 6, 0) to the linear velocity.
  const btVector3 r = point - centre;
  return pushV(L, toVec(pProxy->m_tickLinearVelocity + pProxy->m_tickAngularVelocity.cross(r)));
}
int getXAxis(lua_State* L) { return pushV(L, toVec(shape1(L, 1)->getXAxis())); }
int getZAxis(lua_State* L) { return pushV(L, toVec(shape1(L, 1)->getZAxis())); }
int getYAxis(lua_State* L) {
  const std::shared_ptr<ChildShape> p = shape1(L, 1);
  const Vec3i z = p->getZAxis(), x = p->getXAxis();
  // The Y axis is not stored but derived as z cross x, the same order as in shapeLocalTransform;
  // swapping the factors would flip its sign. With z = (0, 0, 1) and x = (1, 0, 0) the result is
  // (0, 1, 0).
  return pushV(L, toVec(Vec3i(z.y * x.z - z.z * x.y, z.z * x.x - z.x * x.z, z.x * x.y - z.y * x.x)));
}
template <int iColumn, bool bInterpolated> int getAxisDirection(lua_State* L) {
  const std::shared_ptr<ChildShape> p = shape1(L, 1);
  const btMatrix3x3 basis = shapeWorldTransform(*p, bInterpolated).getBasis();
  // Columns of the basis are the shape's axes in the world. The tables below publish column 0 as
  // right, 1 as at and 2 as up.
  return pushV(L, toVec(basis.getColumn(iColumn)));
}
// The extent along the shape's own axes at 0.25 per cell, so rotation does not change it: 4 by 1
// by 2 cells give (1, 0.25, 0.5).
int getBoundingBox(lua_State* L) { return pushV(L, toVec(cellSize(*shape1(L, 1))) * 0.25f); }
// The sticky faces turned into the body's axes: (+x, +y, +z), then (-x, -y, -z).
int getSticky(lua_State* L) {
  const std::shared_ptr<ChildShape> p = shape1(L, 1);
  // Six set bits, one for each face: a shape whose uuid the manager does not hold counts as sticky
  // all round.
  uint8_t uSticky = 63;
  if (g_rigworkShapeManager && g_rigworkShapeManager->exists(p->getUuid()))
    uSticky = g_rigworkShapeManager->getShapeBounds(p->getUuid()).second;
  const ShapeBox box = ShapeBox::rotate(ShapeBox{cellSize(*p), uSticky}, p->getZAxis(), p->getXAxis());
  const uint8_t m = box.uFaceMask;
  // Bits 3 to 5 are the positive faces and bits 0 to 2 the negative ones, in the order x, y, z. A
  // mask of 33 has bits 5 and 0 set and returns (0, 0, 1), then (1, 0, 0).
  pushVec3(L, Vec3(float(m >> 3 & 1), float(m >> 4 & 1), float(m >> 5 & 1)));
  pushVec3(L, Vec3(float(m & 1), float(m >> 1 & 1), float(m >> 2 & 1)));
  return 2;
}
int getBody(lua_State* L) {
  const std::shared_ptr<RigidBody> pBody = shapeBody(*shape1(L, 1));
  pushBody(L, pBody ? pBody->getBodyId() : -1);
  return 1;
}
int getInteractable(lua_State* L) {
  const std::shared_ptr<ChildShape> p = shape1(L, 1);
  // Controller id 0 stands for a shape without an interactable, and the script gets nil.
  if (p->m_uControllerId == 0) {
    lua_pushnil(L);
    return 1;
  }
  pushInteractable(L, int32_t(p->m_uControllerId));
  return 1;
}

std::shared_ptr<Joint> findJoint(uint32_t uId) {
  std::shared_ptr<Joint> p = g_rigworkCreationManager ? g_rigworkCreationManager->getJoint(uId) : nullptr;
  // A joint that has been requested but not yet created is missing from the creation manager, so
  // the pending requests are searched as well.
  if (!p && g_rigworkRequestManager) p = g_rigworkRequestManager->findPendingJoint(uId);
  return p;
}
// The joints at the shape: those it hosts and, unless bHostedOnly, those attached to it as end B;
// with bSameGroup only those of the shape's own shape group.
int getJoints(lua_State* L) {
  checkArgumentRange(L, 1, 3);
  const std::shared_ptr<ChildShape> p = checkShape(L, 1);
  const bool bHostedOnly = optBoolean(L, 2, true);
  const bool bSameGroup = optBoolean(L, 3, false);
  std::vector<std::shared_ptr<Joint>> vecJoints;
  // The three sources below overlap, since one joint may be listed by the shape, by its body and
  // by the creation manager. add drops nulls and repeats, so each joint ends up in the result
  // once.
  auto add = [&](const std::shared_ptr<Joint>& pJoint) {
    if (pJoint && std::find(vecJoints.begin(), vecJoints.end(), pJoint) == vecJoints.end())
      vecJoints.push_back(pJoint);
  };
  for (const ChildShape::JointAttachment& a : p->getJoints())
    add(findJoint(a.uJointId));
  if (const std::shared_ptr<RigidBody> pBody = shapeBody(*p))
    for (const std::shared_ptr<Joint>& pJoint : pBody->m_joints)
      if (pJoint->m_uShapeAId == p->getId() || pJoint->m_uShapeBId == p->getId()) add(pJoint);
  if (const std::shared_ptr<RigidBody> pBody = shapeBody(*p); pBody && g_rigworkCreationManager)
    for (const std::shared_ptr<Joint>& pJoint : g_rigworkCreationManager->getBodyJoints(pBody->getBodyId()))
      if (pJoint && (pJoint->m_uShapeAId == p->getId() || pJoint->m_uShapeBId == p->getId())) add(pJoint);
  lua_newtable(L);
  int i = 1;
  for (const std::shared_ptr<Joint>& pJoint : vecJoints) {
    // The filters are applied while the table is written, and i advances just for joints that are
    // kept, so the Lua array has no holes. A joint with this shape at end B is left out by
    // default, because bHostedOnly is true unless the script passes false.
    if (bHostedOnly && pJoint->m_uShapeBId == p->getId()) continue;
    if (bSameGroup && pJoint->m_iShapeGroupId != p->m_iShapeGroupId) continue;
    pushJoint(L, int32_t(pJoint->getId()));
    lua_rawseti(L, -2, i++);
  }
  return 1;
}

int transformPoint(lua_State* L) {
  checkArgumentCount(L, 2);
  const std::shared_ptr<ChildShape> p = checkShape(L, 1);
  const btVector3 point = toBt(checkVec3(L, 2));
  // Takes a world point into the shape's frame, whose origin is the centre of the shape; the world
  // position of the shape itself gives (0, 0, 0). transformLocalPoint goes the other way.
  return pushV(L, toVec(shapeWorldTransform(*p).invXform(point)));
}
int transformLocalPoint(lua_State* L) {
  checkArgumentCount(L, 2);
  const std::shared_ptr<ChildShape> p = checkShape(L, 1);
  const btVector3 point = toBt(checkVec3(L, 2));
  return pushV(L, toVec(shapeWorldTransform(*p) * point));
}
int transformDirection(lua_State* L) {
  checkArgumentCount(L, 2);
  const std::shared_ptr<ChildShape> p = checkShape(L, 1);
  const btVector3 direction = toBt(checkVec3(L, 2));
  // A direction has no place, so the translation is left out. The basis is a pure rotation, whose
  // transpose is its inverse, so the world direction comes out in the shape's axes with its length
  // kept.
  return pushV(L, toVec(shapeWorldTransform(*p).getBasis().transpose() * direction));
}
// conjugate(Q) * q, not normalised.
int transformRotation(lua_State* L) {
  checkArgumentCount(L, 2);
  const std::shared_ptr<ChildShape> p = checkShape(L, 1);
  const Quat q = checkQuat(L, 2);
  const Quat Q = toQuat(shapeWorldTransform(*p).getBasis());
  Quat r;
  // Expresses a world rotation relative to the shape: passing the shape's own world rotation gives
  // the identity (0, 0, 0, 1). The product is written out by component, and the order of the
  // factors matters, since the reverse would be relative to other axes.
  r.x = Q.w * q.x - Q.x * q.w - Q.y * q.z + Q.z * q.y;
  r.y = Q.w * q.y + Q.x * q.z - Q.y * q.w - Q.z * q.x;
  r.z = Q.w * q.z - Q.x * q.y + Q.y * q.x - Q.z * q.w;
  r.w = Q.w * q.w + Q.x * q.x + Q.y * q.y + Q.z * q.z;
  pushQuat(L, r);
  return 1;
}
int shapeExistsFn(lua_State* L) {
  checkArgumentCount(L, 1);
  // nil is answered with false before the handle check, which would otherwise reject it, so a
  // script may pass a variable that was never set.
  if (lua_isnoneornil(L, 1)) {
    lua_pushboolean(L, 0);
    return 1;
  }
  lua_pushboolean(L, checkShape(L, 1)->getRevision() >= 0);
  return 1;
}

// Shapes of bodies that the sphere penetrates by more than 0.04 m, each (body, child) once.
int shapesInSphere(lua_State* L) {
  checkArgumentCount(L, 2);
  const Vec3 centre = checkVec3(L, 1);
  const float fRadius = checkFiniteFloat(L, 2);
  const uint16_t uWorldId = checkScriptWorld(L);
  // The table is pushed before the world is looked up, so the early return below hands back an
  // empty table when there is no world, physics or creation manager.
  lua_newtable(L);
  const std::shared_ptr<World> pWorld =
      g_rigworkWorldManager ? g_rigworkWorldManager->getWorld(uWorldId) : nullptr;
  btCollisionWorld* pCollision =
      pWorld && pWorld->m_pPhysics ? pWorld->m_pPhysics->getTickRaycastWorld() : nullptr;
  if (!pCollision || !g_rigworkCreationManager) return 1;
  btSphereShape sphere(fRadius);
  btCollisionObject object;
  object.setCollisionShape(&sphere);
  // The probe object lives on the stack and is not added to the world; contactTest just compares
  // it with what is there. The sphere has to outlive the object that points to it.
  object.setWorldTransform(btTransform(btQuaternion::getIdentity(), toBt(centre)));
  BodyPenetrationListResultCallback callback(&object);
  // With all group bits set, Bullet's default filter leaves the choice to the mask, and 3 admits
  // objects whose group has bit 0 or bit 1.
  callback.m_collisionFilterGroup = -1;
  callback.m_collisionFilterMask = 3;
  pCollision->contactTest(&object, callback);
  int i = 1;
  for (const BodyPenetration& hit : callback.m_setPenetrations) {
    const std::shared_ptr<RigidBody> pBody = g_rigworkCreationManager->getBody(hit.iBodyId);
    // The contacts come from the tick raycast world while the body is looked up in the creation
    // manager, so a hit may name a body or child that is no longer there. Such hits are skipped
    // without leaving a hole in the table.
    if (!pBody || hit.iChildIndex < 0 || uint32_t(hit.iChildIndex) >= pBody->getShapeCount()) continue;
    if (const std::shared_ptr<ChildShape> pChild = pBody->getChildShape(uint32_t(hit.iChildIndex))) {
      pushShape(L, int32_t(pChild->getId()));
      lua_rawseti(L, -2, i++);
    }
  }
  return 1;
}

// Turns child indices of one body into an array of handles and leaves that table on the stack.
// Negative indices and children that are not found are passed over, so the array can be shorter
// than the list.
void pushShapesAt(lua_State* L, const RigidBody& body, const std::vector<int32_t>& vecIndices) {
  lua_newtable(L);
  int i = 1;
  for (int32_t iIndex : vecIndices) {
    if (iIndex < 0) continue;
    if (const std::shared_ptr<ChildShape> pChild = body.getChildShape(uint32_t(iIndex))) {
      pushShape(L, int32_t(pChild->getId()));
      lua_rawseti(L, -2, i++);
    }
  }
}
int getNeighbours(lua_State* L) {
  checkServerSandbox(L);
  const std::shared_ptr<ChildShape> p = shape1(L, 1);
  const std::shared_ptr<RigidBody> pBody = p->getBody();
  const int32_t iIndex = p->getChildIndex();
  // The neighbour lists are indexed by child index, in step with the body's shapes. This uses
  // getBody and not shapeBody, so a shape whose body is still pending gets an empty table, as does
  // one without a list.
  if (!pBody || iIndex < 0 || size_t(iIndex) >= pBody->m_vecShapeNeighbours.size()) {
    lua_newtable(L);
    return 1;
  }
  pushShapesAt(L, *pBody, pBody->m_vecShapeNeighbours[size_t(iIndex)]);
  return 1;
}
int getPipedNeighbours(lua_State* L) {
  checkServerSandbox(L);
  const std::shared_ptr<ChildShape> p = shape1(L, 1);
  const std::shared_ptr<RigidBody> pBody = p->getBody();
  if (!pBody) {
    lua_newtable(L);
    return 1;
  }
  // The links are child indices in the same body, copied from the set into a vector because that
  // is what pushShapesAt takes.
  pushShapesAt(L, *pBody, std::vector<int32_t>(p->m_setPipeLinks.begin(), p->m_setPipeLinks.end()));
  return 1;
}
int isBlockMember(lua_State* L) {
  lua_pushboolean(L, isBlockUuid(shape1(L, 1)->getUuid()));
  return 1;
}

// Of these, color, stackedAmount and stackedItem have a setter, and a null in the third place
// leaves a member without one. uuid and shapeUuid are two names for the same getter. The row of
// nulls ends the table and must stay last.
const LuaUserdataMember kMembers[] = {{"id", getId, nullptr},
                                      {"shapeUuid", getShapeUuid, nullptr},
                                      {"uuid", getShapeUuid, nullptr},
                                      {"color", getColor, setColor},
                                      {"mass", getMass, nullptr},
                                      {"buoyancy", getBuoyancy, nullptr},
                                      {"material", getMaterial, nullptr},
                                      {"worldPosition", getWorldPosition, nullptr},
                                      {"localPosition", getLocalPosition, nullptr},
                                      {"worldRotation", getWorldRotation, nullptr},
                                      {"localRotation", getLocalRotation, nullptr},
                                      {"velocity", getVelocity, nullptr},
                                      {"xAxis", getXAxis, nullptr},
                                      {"yAxis", getYAxis, nullptr},
                                      {"zAxis", getZAxis, nullptr},
                                      {"at", getAxisDirection<1, false>, nullptr},
                                      {"right", getAxisDirection<0, false>, nullptr},
                                      {"up", getAxisDirection<2, false>, nullptr},
                                      {"body", getBody, nullptr},
                                      {"interactable", getInteractable, nullptr},
                                      {"materialId", getMaterialId, nullptr},
                                      {"stackedAmount", F::getStackedAmount, F::setStackedAmount},
                                      {"stackedItem", F::getStackedItem, F::setStackedItem},
                                      {"destructable", F::isDestructable, nullptr},
                                      {"buildable", F::isBuildable, nullptr},
                                      {"paintable", F::isPaintable, nullptr},
                                      {"connectable", F::isConnectable, nullptr},
                                      {"liftable", F::isLiftable, nullptr},
                                      {"usable", F::isUsable, nullptr},
                                      {"erasable", F::isErasable, nullptr},
                                      {"convertableToDynamic", F::isConvertableToDynamic, nullptr},
                                      {"isBlock", isBlockMember, nullptr},
                                      {nullptr, nullptr, nullptr}};

const luaL_Reg kMetaMethods[] = {{"__index", memberIndexOf<kMembers>},
                                 {"__newindex", memberNewIndexOf<kMembers>},
                                 {"__eq", eqByIdOf<kShape>},
                                 {nullptr, nullptr}};

// Many entries occur in kFunctions too, so shape:getMass() and bv.shape.getMass(shape) run the
// same code with the handle at index 1. The tables are separate, so a new function has to be
// entered in each one where it should appear.
const luaL_Reg kMethods[] = {{"getId", getId},
                             {"getShapeUuid", getShapeUuid},
                             {"getColor", getColor},
                             {"setColor", setColor},
                             {"getMass", getMass},
                             {"getBuoyancy", getBuoyancy},
                             {"getMaterial", getMaterial},
                             {"getWorldPosition", getWorldPosition},
                             {"getInterpolatedWorldPosition", getInterpolatedWorldPosition},
                             {"getLocalPosition", getLocalPosition},
                             {"getVelocity", getVelocity},
                             {"getXAxis", getXAxis},
                             {"getYAxis", getYAxis},
                             {"getZAxis", getZAxis},
                             {"getAt", getAxisDirection<1, false>},
                             {"getRight", getAxisDirection<0, false>},
                             {"getUp", getAxisDirection<2, false>},
                             {"getInterpolatedAt", getAxisDirection<1, true>},
                             {"getInterpolatedRight", getAxisDirection<0, true>},
                             {"getInterpolatedUp", getAxisDirection<2, true>},
                             {"transformPoint", transformPoint},
                             {"transformLocalPoint", transformLocalPoint},
                             {"transformRotation", transformRotation},
                             {"transformDirection", transformDirection},
                             {"getBoundingBox", getBoundingBox},
                             {"getBody", getBody},
                             {"getInteractable", getInteractable},
                             {"getJoints", getJoints},
                             {"destroyPart", F::destroyPart},
                             {"getWorldRotation", getWorldRotation},
                             {"getLocalRotation", getLocalRotation},
                             {"createJoint", F::createJoint},
                             {"getMaterialId", getMaterialId},
                             {"getIsHarvest", F::getIsHarvest},
                             {"getIsStackable", F::getIsStackable},
                             {"destroyShape", F::destroyShape},
                             {"destroyBlock", F::destroyBlock},
                             {"getClosestBlockLocalPosition", F::getClosestBlockLocalPosition},
                             {"shapeExists", shapeExistsFn},
                             {"shapesInSphere", shapesInSphere},
                             {"getNeighbours", getNeighbours},
                             {"getPipedNeighbours", getPipedNeighbours},
                             {"replaceShape", F::replaceShape},
                             {"getSticky", getSticky},
                             {nullptr, nullptr}};

const luaL_Reg kFunctions[] = {{"getId", getId},
                               {"getShapeUuid", getShapeUuid},
                               {"getColor", getColor},
                               {"setColor", setColor},
                               {"getMass", getMass},
                               {"getBuoyancy", getBuoyancy},
                               {"getMaterial", getMaterial},
                               {"getWorldPosition", getWorldPosition},
                               {"getLocalPosition", getLocalPosition},
                               {"getVelocity", getVelocity},
                               {"getXAxis", getXAxis},
                               {"getYAxis", getYAxis},
                               {"getZAxis", getZAxis},
                               {"getAt", getAxisDirection<1, false>},
                               {"getRight", getAxisDirection<0, false>},
                               {"getUp", getAxisDirection<2, false>},
                               {"transformPoint", transformPoint},
                               {"transformLocalPoint", transformLocalPoint},
                               {"transformRotation", transformRotation},
                               {"transformDirection", transformDirection},
                               {"getBoundingBox", getBoundingBox},
                               {"getBody", getBody},
                               {"getInteractable", getInteractable},
                               {"destroyPart", F::destroyPart},
                               {"getWorldRotation", getWorldRotation},
                               {"getLocalRotation", getLocalRotation},
                               {"createPart", F::createPart},
                               {"createBlock", F::createBlock},
                               {"createJoint", F::createJoint},
                               {"uuidExists", F::uuidExists},
                               {"getMaterialId", getMaterialId},
                               {"getIsHarvest", F::getIsHarvest},
                               {"getIsStackable", F::getIsStackable},
                               {"getShapeTypeColor", F::getShapeTypeColor},
                               {"destroyShape", F::destroyShape},
                               {"getShapeTitle", F::getShapeTitle},
                               {"getShapeDescription", F::getShapeDescription},
                               {"getShapeIcon", F::getShapeIcon},
                               {"shapeExists", shapeExistsFn},
                               {"shapesInSphere", shapesInSphere},
                               {"getNeighbours", getNeighbours},
                               {"getPipedNeighbours", getPipedNeighbours},
                               {nullptr, nullptr}};

const LuaUserdataType s_type =
    handleKind<kShape>(LuaUserdataTypeId::Shape, LuaUserdataScope::Everywhere, shapeExists);

} // namespace

namespace ScriptApi {

btTransform shapeLocalTransform(const ChildShape& shape) {
  const Vec3i& zi = shape.getZAxis();
  const Vec3i& xi = shape.getXAxis();
  const btVector3 z(btScalar(zi.x), btScalar(zi.y), btScalar(zi.z));
  const btVector3 x(btScalar(xi.x), btScalar(xi.y), btScalar(xi.z));
  const btVector3 y = z.cross(x);
  // The constructor takes its numbers row by row, so the components are interleaved to make x, y
  // and z the columns. The basis then takes shape axes to body axes.
  const btMatrix3x3 basis(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
  const Vec3i size = cellSize(shape);
  const Vec3i& p = shape.getPosition();
  // Half the size in world units, as 0.125 is half a cell. It is measured along the shape's own
  // axes, so it has to be turned by the basis before it is added to the position.
  const btVector3 centre(btScalar(size.x) * 0.125f, btScalar(size.y) * 0.125f, btScalar(size.z) * 0.125f);
  // A shape of 2 by 1 by 1 cells at (4, 0, 0) without rotation has its origin at (1.25, 0.125,
  // 0.125). With x turned to (0, 1, 0) and z kept, the centre offset becomes (-0.125, 0.25,
  // 0.125).
  return btTransform(basis, btVector3(btScalar(p.x), btScalar(p.y), btScalar(p.z)) * 0.25f + basis * centre);
}

std::shared_ptr<RigidBody> shapeBody(const ChildShape& shape) {
  // A shape that a script has just requested may have no body of its own yet; the request manager
  // then supplies the pending one. The result can still be null, which callers must handle.
  if (std::shared_ptr<RigidBody> pBody = shape.getBody()) return pBody;
  return g_rigworkRequestManager ? g_rigworkRequestManager->findPendingShapeBody(shape.getId()) : nullptr;
}

btTransform shapeWorldTransform(const ChildShape& shape, bool bInterpolated) {
  const std::shared_ptr<RigidBody> pBody = shapeBody(shape);
  const btTransform body = !pBody          ? btTransform::getIdentity()
                           : bInterpolated ? pBody->getInterpolatedTransform()
                                           : pBody->getTickTransform();
  // The local transform is applied first, then the body's. Without a body the identity stands in,
  // and the result is the pose in the body's frame.
  return body * shapeLocalTransform(shape);
}

bool isPartUuid(const Uuid& uuid) {
  const uint32_t u = g_rigworkShapeManager ? g_rigworkShapeManager->getShapeFlags(uuid) : 0;
  // A part needs at least one of the collision flags and none of the excluding ones. Without a
  // manager the flags are 0, so the answer is false.
  return (u & ShapeFlag::CollisionMask) != 0 && (u & ShapeFlag::NotPartMask) == 0;
}

bool isBlockUuid(const Uuid& uuid) {
  // Decides in cellSize whether the size comes from the shape or from its definition, so a wrong
  // answer here would shift the shape's centre as well.
  return g_rigworkShapeManager && (g_rigworkShapeManager->getShapeFlags(uuid) & ShapeFlag::Block) != 0;
}

bool registerShapeApi(LuaVM& vm) {
  RW_LUA_STACK_ASSERT(vm.getState(), 0);
  // The kind is registered with its methods and operators, and the free functions go to bv.shape
  // separately below, from their own table.
  vm.registerUserdataType(s_type, kMethods, kMetaMethods);
  recordMembers(kShape, kMembers);
  vm.registerFunctions("bv.shape", kFunctions);
  return true;
}

} // namespace ScriptApi
