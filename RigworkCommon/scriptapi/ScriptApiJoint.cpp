// The Joint handle and bv.joint over the creation manager's joints (and those the request manager
// holds until the next tick). A joint is placed on its child shape A in body A's grid; its B side
// is the shape attached to its free end.
#include "scriptapi/ScriptApiJoint.h"

#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/Assert.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "interactable/ControllerBase.h"
#include "interactable/PartControllers.h"
#include "request/RequestManager.h"
#include "script/LuaStackAssert.h"
#include "script/LuaUserdataType.h"
#include "script/LuaVM.h"
#include "script/LuaValueTypes.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiMembers.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiHandles.h"
#include "scriptapi/ScriptApiShape.h"

#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <ostream>

namespace {

using namespace ScriptApi;

// A named array and not a literal, because eqByIdOf takes it as a template argument; the type's
// registration, the id check in getId and the printed form use the same name.
constexpr char kJoint[] = "Joint";

// The kinds scripts know by name, in the order of bv.joint.types.
struct KindName {
  JointType eType;
  const char* szName;
};
// Both kindName and pushTypes read this table, so a new row gives a kind its name and also a place
// in bv.joint.types.
constexpr KindName kKindNames[] = {{JointType_Rotational, "bearing"}, {JointType_Piston, "piston"}};

// A kind without a row is no error: it reads as "unknown", both for scripts and in the messages of
// kindOf.
const char* kindName(JointType eType) {
  for (const KindName& kind : kKindNames)
    if (kind.eType == eType) return kind.szName;
  return "unknown";
}

Vec3 toVec(const Vec3i& v) { return Vec3(float(v.x), float(v.y), float(v.z)); }
Vec3 toVec(const btVector3& v) { return Vec3(float(v.x()), float(v.y()), float(v.z())); }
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

// Drops the fraction towards zero: 2.7 gives 2 and -2.7 gives -2. The limit lies below the int32_t
// maximum because converting a float out of range is undefined; NaN fails the comparison too, so
// NaN, infinities and huge values become 0.
int32_t truncate(float f) { return std::fabs(f) < 2.0e9f ? int32_t(f) : 0; }
Vec3i truncate(const Vec3& v) { return Vec3i(truncate(v.x), truncate(v.y), truncate(v.z)); }

// iCount includes the joint itself, so a getter passes 1 and a setter with one value passes 2.
std::shared_ptr<Joint> joint1(lua_State* L, int iCount) {
  checkArgumentCount(L, iCount);
  return checkJoint(L, 1);
}

// The joint as the kind a binding needs; the argument error on argument 1 for any other kind.
template <typename T> T& kindOf(lua_State* L, const std::shared_ptr<Joint>& pJoint, const char* szKind) {
  // The reference returned points into pJoint's object, so the caller must hold its shared_ptr for
  // as long as it uses the result.
  T* p = dynamic_cast<T*>(pJoint.get());
  if (p == nullptr) {
    // The text stays on the Lua stack while luaL_argerror reads it. That call does not return, so
    // the dereference below is reached with a valid pointer only. A piston given to getAngle
    // reports "bearing expected, got piston".
    lua_pushfstring(L, "%s expected, got %s", szKind, kindName(pJoint->getJointType()));
    luaL_argerror(L, 1, lua_tostring(L, -1));
  }
  return *p;
}
RotationalJoint& bearing(lua_State* L, const std::shared_ptr<Joint>& p) {
  return kindOf<RotationalJoint>(L, p, "bearing");
}
PistonJoint& piston(lua_State* L, const std::shared_ptr<Joint>& p) {
  return kindOf<PistonJoint>(L, p, "piston");
}

// End A's frame in the world at the logic tick. A joint without body A is a fault of the caller's
// creation: reported, and its frame in the grid answered as it is.
btTransform worldFrame(const Joint& joint) {
  const std::shared_ptr<RigidBody> pBody = joint.getBodyA();
  if (!pBody) {
    RW_ASSERT_TEXT("j->getBodyA()");
    return joint.getLocalTransformA();
  }
  // The order matters: the joint's frame is relative to body A's grid, so it is applied first and
  // the body's transform carries it into the world.
  return pBody->getTickTransform() * joint.getLocalTransformA();
}

// The index of zaxisA's largest absolute component (ties to the lower index).
int dominantAxis(const Vec3i& z) {
  // The sign is ignored, so (0, 0, -1) gives 2; a zero vector falls through to 0.
  int iAxis = 0;
  for (int i = 1; i < 3; ++i)
    if (std::abs(z[i]) > std::abs(z[iAxis])) iAxis = i;
  return iAxis;
}

int pushV(lua_State* L, const Vec3& v) {
  pushVec3(L, v);
  return 1;
}
int pushShapeOrNil(lua_State* L, uint32_t uShapeId) {
  // Both 0 and 0xFFFFFFFF mean that no shape is attached on that side.
  if (uShapeId == 0 || uShapeId == 0xFFFFFFFFu)
    lua_pushnil(L);
  else
    pushShape(L, int32_t(uShapeId));
  return 1;
}

int getId(lua_State* L) {
  checkArgumentCount(L, 1);
  // Takes the id from the handle and does not resolve the joint through checkJoint, as the other
  // getters do.
  lua_pushinteger(L, handleId(L, 1, kJoint));
  return 1;
}
int getShapeUuid(lua_State* L) {
  pushUuid(L, joint1(L, 1)->getUuid());
  return 1;
}
int getType(lua_State* L) {
  lua_pushstring(L, kindName(joint1(L, 1)->getJointType()));
  return 1;
}
int getWorldPosition(lua_State* L) { return pushV(L, toVec(worldFrame(*joint1(L, 1)).getOrigin())); }
int getWorldRotation(lua_State* L) {
  pushQuat(L, toQuat(worldFrame(*joint1(L, 1)).getBasis()));
  return 1;
}
// This is the integer cell in body A's grid, in cells and not in world units, whereas
// getWorldPosition takes the origin of the transformed frame.
int getLocalPosition(lua_State* L) { return pushV(L, toVec(joint1(L, 1)->m_posA)); }
int getLocalRotation(lua_State* L) {
  pushQuat(L, toQuat(joint1(L, 1)->getLocalTransformA().getBasis()));
  return 1;
}
int getXAxis(lua_State* L) { return pushV(L, toVec(joint1(L, 1)->m_xAxisA)); }
int getYAxis(lua_State* L) {
  const std::shared_ptr<Joint> p = joint1(L, 1);
  const Vec3i& z = p->m_zAxisA;
  const Vec3i& x = p->m_xAxisA;
  // The joint stores two axes; the third is the cross product z × x, which keeps the frame
  // right-handed. With z = (0, 0, 1) and x = (1, 0, 0) it gives (0, 1, 0).
  return pushV(L, toVec(Vec3i(z.y * x.z - z.z * x.y, z.z * x.x - z.x * x.z, z.x * x.y - z.y * x.x)));
}
int getZAxis(lua_State* L) { return pushV(L, toVec(joint1(L, 1)->m_zAxisA)); }
// One cell each way but along the main axis, where the joint reaches its extent (negative when it
// points down that axis).
int getBoundingBox(lua_State* L) {
  const std::shared_ptr<Joint> p = joint1(L, 1);
  const int iAxis = dominantAxis(p->m_zAxisA);
  Vec3 size(1.0f, 1.0f, 1.0f);
  const float fExtent = float(p->getLengthInCells());
  // The axis component is expected to be 1 or -1, so anything below 1 counts as pointing down the
  // axis.
  size[iAxis] = p->m_zAxisA[iAxis] < 1 ? -fExtent : fExtent;
  // A cell is 0.25 units wide. A joint of length 3 with zaxisA = (0, 0, -1) has the size (1, 1,
  // -3) in cells and returns (0.25, 0.25, -0.75).
  return pushV(L, size * 0.25f);
}
int getSticky(lua_State* L) {
  const std::shared_ptr<Joint> p = joint1(L, 1);
  // 9 is binary 001001, one bit in each group of three, and the shift moves both to the main axis.
  // For axis 2 the mask is 36, binary 100100, so both returned vectors are (0, 0, 1). The
  // direction along the axis makes no difference.
  const uint32_t uMask = 9u << dominantAxis(p->m_zAxisA);
  pushVec3(L, Vec3(float(uMask & 1), float(uMask >> 1 & 1), float(uMask >> 2 & 1)));
  pushVec3(L, Vec3(float(uMask >> 3 & 1), float(uMask >> 4 & 1), float(uMask >> 5 & 1)));
  return 2;
}
int getShapeA(lua_State* L) { return pushShapeOrNil(L, joint1(L, 1)->m_uShapeAId); }
int getShapeB(lua_State* L) { return pushShapeOrNil(L, joint1(L, 1)->m_uShapeBId); }
int getColor(lua_State* L) {
  // Red is in the lowest byte and alpha in the highest; setColor packs in the same order, and the
  // two must stay in step.
  const uint32_t u = joint1(L, 1)->getColor();
  Color color;
  color.r = float(u & 0xFF) / 255.0f;
  color.g = float(u >> 8 & 0xFF) / 255.0f;
  color.b = float(u >> 16 & 0xFF) / 255.0f;
  color.a = float(u >> 24 & 0xFF) / 255.0f;
  pushColor(L, color);
  return 1;
}
// Each component to a byte (outside 0..1 wraps); a changed colour reaches the clients and the save.
int setColor(lua_State* L) {
  checkServerSandbox(L);
  const std::shared_ptr<Joint> p = joint1(L, 2);
  const Color color = checkColor(L, 2);
  // The fraction is dropped, so 0.5 gives 127 and 1.0 gives 255, while 2.0 gives 510 and wraps to
  // 254. The step through a signed integer keeps negative input defined: -1.0 gives -255, which
  // wraps to 1. NaN and infinities become 0.
  const auto byte = [](float f) { return uint32_t(int64_t(std::isfinite(f) ? f * 255.0f : 0.0f) & 0xFF); };
  const uint32_t uColor = byte(color.r) | byte(color.g) << 8 | byte(color.b) << 16 | byte(color.a) << 24;
  // Setting the colour the joint already has stops here, so a script that repeats it each tick
  // does not mark the joint as changed.
  if (uColor == p->getColor()) return 0;
  p->setColor(uColor);
  p->setChanged();
  return 0;
}
int getAngle(lua_State* L) {
  const std::shared_ptr<Joint> p = joint1(L, 1);
  // Reads the value stored on the joint and computes nothing; like the next two getters it raises
  // the argument error for a joint that is not a bearing.
  lua_pushnumber(L, bearing(L, p).m_dPreviousAngle);
  return 1;
}
int getAngularVelocity(lua_State* L) {
  const std::shared_ptr<Joint> p = joint1(L, 1);
  lua_pushnumber(L, bearing(L, p).m_fPreviousAngularVelocity);
  return 1;
}
int getAppliedImpulse(lua_State* L) {
  const std::shared_ptr<Joint> p = joint1(L, 1);
  lua_pushnumber(L, bearing(L, p).m_fPreviousAppliedImpulse);
  return 1;
}

// The controller that drives the bearing, if any.
std::shared_ptr<ControllerBase> drivingController(const Joint& joint) {
  // Gives null both when nothing is connected and when the connected object is not a
  // ControllerBase; callers treat the two alike.
  return std::dynamic_pointer_cast<ControllerBase>(joint.getConnectedController());
}

int isReversed(lua_State* L) {
  const std::shared_ptr<Joint> p = joint1(L, 1);
  // Called for its kind check alone; the reference is not needed.
  bearing(L, p);
  const std::shared_ptr<ControllerBase> pDriver = drivingController(*p);
  if (!pDriver) {
    // Scripts can get three answers: nil without a driver, otherwise true or false. As nil is
    // falsy in Lua, a plain truth test cannot tell it from false.
    lua_pushnil(L);
    return 1;
  }
  lua_pushboolean(L, pDriver->isChildJointReversed(p.get()));
  return 1;
}
// The velocity turned the driving controller's way round; nothing without a driver. The motor
// fields are this process's: nothing is sent.
int setMotorVelocity(lua_State* L) {
  const std::shared_ptr<Joint> p = joint1(L, 3);
  RotationalJoint& joint = bearing(L, p);
  // The numbers are checked before the driver is looked up, so a bad argument is an error even on
  // a bearing that nothing drives.
  const double dVelocity = checkFiniteNumber(L, 2);
  const float fImpulse = checkFiniteNumber(L, 3);
  const std::shared_ptr<ControllerBase> pDriver = drivingController(*p);
  if (!pDriver) return 0;
  const bool bReversed = pDriver->isChildJointReversed(p.get());
  // A reversed joint takes the velocity as given and any other takes it negated, so 2 becomes -2
  // on a joint that is not reversed. A negative impulse is raised to 0.
  joint.setMotorVelocity(bReversed ? dVelocity : -dVelocity, fImpulse > 0.0f ? fImpulse : 0.0f);
  return 0;
}
int setTargetAngle(lua_State* L) {
  const std::shared_ptr<Joint> p = joint1(L, 4);
  RotationalJoint& joint = bearing(L, p);
  const double dAngle = checkFiniteDouble(L, 2);
  const double dVelocity = checkFiniteDouble(L, 3);
  const float fImpulse = checkFiniteNumber(L, 4);
  const std::shared_ptr<ControllerBase> pDriver = drivingController(*p);
  if (!pDriver) return 0;
  const bool bReversed = pDriver->isChildJointReversed(p.get());
  // Just the angle changes sign with the direction; the velocity is passed on as given. The
  // impulse loses its sign, so -50 acts as 50 here, where setMotorVelocity would make it 0.
  joint.setMotorAngle(bReversed ? dAngle : -dAngle, dVelocity, std::fabs(fImpulse));
  return 0;
}
int getLength(lua_State* L) {
  const std::shared_ptr<Joint> p = joint1(L, 1);
  lua_pushnumber(L, piston(L, p).getCurrentLength());
  return 1;
}
// Only a piston part that a scripted part drives takes a target; the length counts the base cell.
int setTargetLength(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentRange(L, 3, 4);
  const std::shared_ptr<Joint> p = checkJoint(L, 1);
  // Refuses other kinds before the numbers are read, so a wrong joint is reported ahead of a bad
  // length.
  piston(L, p);
  const float fLength = checkFiniteNumber(L, 2);
  const float fVelocity = checkFiniteNumber(L, 3);
  // An impulse that is left out or nil is passed on as -1.
  const float fImpulse = lua_isnoneornil(L, 4) ? -1.0f : checkFiniteNumber(L, 4);
  const std::shared_ptr<ControllerBase> pHosted =
      g_rigworkCreationManager ? g_rigworkCreationManager->getController(p->m_uControllerId) : nullptr;
  // The target belongs to the piston's hosted controller and not to the joint. Without such a
  // controller, or when its first parent is missing or not scripted, the call does nothing and
  // raises no error.
  auto* pPiston = dynamic_cast<PistonController*>(pHosted.get());
  if (pPiston == nullptr) return 0;
  const std::shared_ptr<ControllerBase> pParent = pPiston->getFirstParent();
  if (!pParent || pParent->getControllerType() != ControllerType_Script) return 0;
  // A negative length is raised to 0 before the base cell is added, so 3 becomes 4 and -2 becomes
  // 1.
  pPiston->setTargetLength((fLength > 0.0f ? fLength : 0.0f) + 1.0f, fVelocity, fImpulse);
  return 0;
}

// The block or part on the joint's free side: a new body on body A's grid (dynamic when body A
// is), the shape attached at once so a second call is refused, the body entering the world at the
// next tick.
int createOnFreeSide(lua_State* L, const std::shared_ptr<Joint>& pJoint, bool bPart) {
  const Uuid uuid = checkUuid(L, 2);
  // The argument layouts differ. A part takes cell, z axis, x axis and an optional flag at 3 to 6;
  // a block takes size, cell and an optional flag at 3 to 5. The flag is true when left out.
  Vec3i size(1, 1, 1), cell, zAxis(0, 0, 1), xAxis(1, 0, 0);
  bool bForce = true;
  if (bPart) {
    cell = truncate(checkVec3(L, 3));
    zAxis = truncate(checkVec3(L, 4));
    xAxis = truncate(checkVec3(L, 5));
    bForce = optBoolean(L, 6, true);
  } else {
    size = truncate(checkVec3(L, 3));
    cell = truncate(checkVec3(L, 4));
    bForce = optBoolean(L, 5, true);
  }
  const uint16_t uWorldId = checkScriptWorld(L);
  if (bPart && !isPartUuid(uuid))
    return luaL_error(L, "Created shape expected the uuid of a part, received: {%s}",
                      uuid.toString().c_str());
  if (!bPart && !isBlockUuid(uuid))
    return luaL_error(L, "Created shape expected the uuid of a block, received: {%s}",
                      uuid.toString().c_str());
  // Sizes are already truncated here, so 0.9 has become 0 and is refused, while 1.9 passes as 1.
  if (!bPart && std::min({size.x, size.y, size.z}) < 1)
    return luaL_error(L, "Created shape expected a minimum size of ( 1, 1, 1 ), received: ( %d %d %d )",
                      size.x, size.y, size.z);
  // The uuid, size, joint and body checks all come before anything is created, so a refusal leaves
  // the joint as it was.
  if (pJoint->m_uShapeBId != 0)
    return luaL_error(L, "Failed to create shape, parent joint is already in use.");
  const std::shared_ptr<RigidBody> pBodyA = pJoint->getBodyA();
  if (!pBodyA)
    return luaL_error(L, bPart ? "Failed to create shape, parent joint has no body."
                               : "Failed to create shape, parent joint has no body");
  // The new body starts with body A's physics transform, so both grids coincide and one cell
  // position means the same place on either body. The joint's B end below relies on this.
  std::shared_ptr<RigidBody> pBody =
      makeScriptBody(pBodyA->getPhysicsTransform(), pBodyA->isDynamicBody(), uWorldId);
  std::shared_ptr<ControllerBase> pController;
  std::shared_ptr<ChildShape> pShape;
  if (pBody) {
    pShape = bPart ? makeScriptPart(uuid, cell, zAxis, xAxis, pController, false)
                   : makeScriptBlock(uuid, size, cell);
  }
  // Covers both failures, as pShape also stays null when no body could be made. The joint has not
  // been touched yet.
  if (!pShape) return luaL_error(L, "Failed to create shape {%s}", uuid.toString().c_str());
  pShape->setBody(pBody, -1);
  // The free end lies the joint's length along its z axis from end A: from (2, 0, 1) with z = (0,
  // 0, 1) and length 3 it is at (2, 0, 4).
  const Vec3i posB = pJoint->m_posA + pJoint->m_zAxisA * pJoint->getLengthInCells();
  // The link is recorded on both sides, the shape's id on the joint and the joint's id on the
  // shape, with the same position; a change to one call needs the same change in the other.
  pJoint->attachChildB(pShape->getId(), posB, pJoint->m_zAxisA, pJoint->m_xAxisA);
  pShape->addJoint(pJoint->getId(), posB);
  return queueShapeOnNewBody(L, pBody, pShape, pController, bForce);
}
int createBlock(lua_State* L) {
  checkServerSandbox(L);
  // The counts include the joint, so the optional flag is the fifth argument here and the sixth in
  // createPart.
  checkArgumentRange(L, 4, 5);
  return createOnFreeSide(L, checkJoint(L, 1), false);
}
int createPart(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentRange(L, 5, 6);
  return createOnFreeSide(L, checkJoint(L, 1), true);
}

// Registered twice, as methods of the handle and as functions of bv.joint, so joint:getAngle() and
// bv.joint.getAngle(joint) run the same code. The null row must stay last.
const luaL_Reg kFunctions[] = {{"createPart", createPart},
                               {"createBlock", createBlock},
                               {"getId", getId},
                               {"getShapeUuid", getShapeUuid},
                               {"getWorldPosition", getWorldPosition},
                               {"getLocalPosition", getLocalPosition},
                               {"getWorldRotation", getWorldRotation},
                               {"getLocalRotation", getLocalRotation},
                               {"getBoundingBox", getBoundingBox},
                               {"getSticky", getSticky},
                               {"getXAxis", getXAxis},
                               {"getYAxis", getYAxis},
                               {"getZAxis", getZAxis},
                               {"getType", getType},
                               {"getShapeA", getShapeA},
                               {"getShapeB", getShapeB},
                               {"getColor", getColor},
                               {"setColor", setColor},
                               {"getAngle", getAngle},
                               {"getAngularVelocity", getAngularVelocity},
                               {"getAppliedImpulse", getAppliedImpulse},
                               {"isReversed", isReversed},
                               {"setMotorVelocity", setMotorVelocity},
                               {"setTargetAngle", setTargetAngle},
                               {"getLength", getLength},
                               {"setTargetLength", setTargetLength},
                               {nullptr, nullptr}};

// Each row is a name, a getter and a setter; color is the one member with a setter. The names
// shapeUuid and uuid share a getter. World rotation, bounding box and sticky have no member and
// are reached through their functions.
const LuaUserdataMember kMembers[] = {{"id", getId, nullptr},
                                      {"shapeUuid", getShapeUuid, nullptr},
                                      {"uuid", getShapeUuid, nullptr},
                                      {"worldPosition", getWorldPosition, nullptr},
                                      {"localPosition", getLocalPosition, nullptr},
                                      {"localRotation", getLocalRotation, nullptr},
                                      {"xAxis", getXAxis, nullptr},
                                      {"yAxis", getYAxis, nullptr},
                                      {"zAxis", getZAxis, nullptr},
                                      {"type", getType, nullptr},
                                      {"shapeA", getShapeA, nullptr},
                                      {"shapeB", getShapeB, nullptr},
                                      {"color", getColor, setColor},
                                      {"angle", getAngle, nullptr},
                                      {"angularVelocity", getAngularVelocity, nullptr},
                                      {"appliedImpulse", getAppliedImpulse, nullptr},
                                      {"reversed", isReversed, nullptr},
                                      {"length", getLength, nullptr},
                                      {nullptr, nullptr, nullptr}};

const luaL_Reg kMetaMethods[] = {{"__index", memberIndexOf<kMembers>},
                                 {"__newindex", memberNewIndexOf<kMembers>},
                                 {"__eq", eqByIdOf<kJoint>},
                                 {nullptr, nullptr}};

// Leaves a single table on the stack, as lua_rawseti pops each name it stores: { "bearing",
// "piston" }, indexed from 1.
void pushTypes(lua_State* L) {
  lua_createtable(L, int(std::size(kKindNames)), 0);
  int i = 1;
  for (const KindName& kind : kKindNames) {
    lua_pushstring(L, kind.szName);
    lua_rawseti(L, -2, i++);
  }
}

// "{<Joint, bearing>, id = 7}"; a joint that is gone prints as "unknown", one made this tick by
// its kind.
void printJoint(void* pUserdata, std::ostream& out) {
  int32_t iId = 0;
  // The handle's userdata begins with the joint's 32-bit id; copying the bytes makes no assumption
  // about the pointer's type or alignment.
  std::memcpy(&iId, pUserdata, sizeof(iId));
  // Asks the managers directly because there is no Lua state here to raise an error with, so a
  // joint that is gone must still print.
  std::shared_ptr<Joint> p =
      g_rigworkCreationManager ? g_rigworkCreationManager->getJoint(uint32_t(iId)) : nullptr;
  if (!p && g_rigworkRequestManager) p = g_rigworkRequestManager->findPendingJoint(uint32_t(iId));
  out << "{<" << kJoint << ", " << (p ? kindName(p->getJointType()) : "unknown") << ">, id = " << iId << "}";
}

const LuaUserdataType s_jointType = {
    kJoint,      LuaUserdataTypeId::Joint,       LuaUserdataScope::Everywhere,    printJoint,
    jointExists, LuaValueTypes::serializeHandle, LuaValueTypes::deserializeHandle};

} // namespace

namespace ScriptApi {

// Gives code outside this file the same names scripts see, since kindName itself is local to it.
const char* jointKindName(const Joint& joint) { return kindName(joint.getJointType()); }

bool registerJointApi(LuaVM& vm) {
  // Asserts that registration leaves the Lua stack at the height it had on entry.
  RW_LUA_STACK_ASSERT(vm.getState(), 0);
  vm.registerUserdataType(s_jointType, kFunctions, kMetaMethods);
  recordMembers(kJoint, kMembers);
  static const LuaConstant kConstants[] = {{"types", pushTypes}, {nullptr, nullptr}};
  vm.registerFunctions("bv.joint", kFunctions);
  vm.registerConstants("bv.joint", kConstants);
  return true;
}

} // namespace ScriptApi
