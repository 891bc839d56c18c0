// bv.quat and the operators of Quat values. Quat has no methods: everything goes through the
// namespace.
#include "scriptapi/ScriptApiValues.h"

#include "core/Log.h"
#include "core/math/Transform.h"
#include "script/LuaStackAssert.h"
#include "script/LuaUserdataType.h"
#include "script/LuaVM.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiMembers.h"
#include "script/ScriptApiPush.h"

#include <LinearMath/btMatrix3x3.h>
#include <LinearMath/btQuaternion.h>
#include <glm/gtc/matrix_transform.hpp>
#include <lua.hpp>

#include <cmath>
#include <cstring>

namespace {

using namespace ScriptApi;

// Points straight into the userdata, where the four floats lie in the order x, y, z, w. Anything
// but a Quat raises an argument error here, so callers need no null test. Lua owns the memory, so
// the pointer must not outlive the call.
float* quat(lua_State* L, int iIndex) { return static_cast<float*>(luaL_checkudata(L, iIndex, "Quat")); }
Quat value(lua_State* L, int iIndex) {
  const float* p = quat(L, iIndex);
  Quat q;
  q.x = p[0];
  q.y = p[1];
  q.z = p[2];
  q.w = p[3];
  return q;
}
Vec3 vec(lua_State* L, int iIndex) {
  const float* p = static_cast<const float*>(luaL_checkudata(L, iIndex, "Vec3"));
  return Vec3(p[0], p[1], p[2]);
}
Quat make(float x, float y, float z, float w) {
  Quat q;
  q.x = x;
  q.y = y;
  q.z = z;
  q.w = w;
  return q;
}
int push(lua_State* L, const Quat& q) {
  pushQuat(L, q);
  return 1;
}
btQuaternion toBt(const Quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
Quat fromBt(const btQuaternion& q) { return make(float(q.x()), float(q.y()), float(q.z()), float(q.w())); }

int luaNew(lua_State* L) {
  checkArgumentCount(L, 4);
  const float x = checkFiniteFloat(L, 1), y = checkFiniteFloat(L, 2), z = checkFiniteFloat(L, 3),
              w = checkFiniteFloat(L, 4);
  return push(L, make(x, y, z, w));
}
int luaIdentity(lua_State* L) { return push(L, make(0.0f, 0.0f, 0.0f, 1.0f)); }
int luaAngleAxis(lua_State* L) {
  checkArgumentCount(L, 2);
  const float fAngle = checkFiniteFloat(L, 1);
  const Vec3 axis = vec(L, 2);
  // The axis is used as given: a unit axis gives a unit quaternion, a longer one scales the vector
  // part. A quarter turn about (0, 0, 1) gives (0, 0, 0.707, 0.707).
  const float s = std::sin(fAngle * 0.5f);
  return push(L, make(axis.x * s, axis.y * s, axis.z * s, std::cos(fAngle * 0.5f)));
}
template <int iComponent> int luaGet(lua_State* L) {
  checkArgumentCount(L, 1);
  lua_pushnumber(L, quat(L, 1)[iComponent]);
  return 1;
}
template <int iComponent> int luaSet(lua_State* L) {
  checkArgumentCount(L, 2);
  float* p = quat(L, 1);
  // Writes into the value itself, so variables that share this userdata all see the change. A bad
  // number raises before the store and leaves the old component in place.
  p[iComponent] = checkFiniteFloat(L, 2);
  return 0;
}
int luaInverse(lua_State* L) {
  checkArgumentCount(L, 1);
  const Quat q = value(L, 1);
  // This is the conjugate, which undoes the rotation only for a unit quaternion; the length is not
  // divided out.
  return push(L, make(-q.x, -q.y, -q.z, q.w));
}
// Yaw, pitch and roll snapped to whole quarter turns (halves away from zero).
int luaRound90(lua_State* L) {
  checkArgumentCount(L, 1);
  btMatrix3x3 basis;
  basis.setRotation(toBt(value(L, 1)));
  btScalar yaw = 0, pitch = 0, roll = 0;
  basis.getEulerYPR(yaw, pitch, roll);
  // The factors are 2/pi and pi/2, so angles are rounded in units of a quarter turn: 0.8 rad is
  // 0.509 units and becomes 1.5708, while 0.7 rad is 0.446 units and becomes 0.
  auto snap = [](btScalar angle) { return btScalar(std::round(float(angle) * 0.63661975f) * 1.5707964f); };
  basis.setEulerYPR(snap(yaw), snap(pitch), snap(roll));
  btQuaternion q;
  basis.getRotation(q);
  return push(L, fromBt(q));
}
int luaLookRotation(lua_State* L) {
  checkArgumentCount(L, 2);
  const Vec3 at = vec(L, 1), up = vec(L, 2);
  if (g_bDevMode)
    UTILS::logText(UTILS::sourcePrefix(__FILE__, __LINE__) + "bv.quat.lookRotation is deprecated.",
                   UTILS::LogColour::Error, UTILS::LogFlag::Error);
  // A view matrix with the eye at the origin, whose rotation turns the at direction onto -Z. The
  // two vectors must not be zero or parallel, because lookAtRH normalises at and its cross product
  // with up.
  const glm::mat4 view = glm::lookAtRH(Vec3(0.0f), at, up);
  return push(L, glm::quat_cast(glm::mat3(view)));
}
int luaSlerp(lua_State* L) {
  checkArgumentCount(L, 3);
  const Quat a = value(L, 1), b = value(L, 2);
  const float t = checkFiniteFloat(L, 3);
  // Bullet interpolates along the shorter arc. t is not clamped here, so a value outside 0 to 1
  // goes on past the ends.
  return push(L, fromBt(toBt(a).slerp(toBt(b), t)));
}
int luaFromEuler(lua_State* L) {
  checkArgumentCount(L, 1);
  return push(L, eulerToQuat(vec(L, 1)));
}
template <int iColumn> int luaAxis(lua_State* L) {
  checkArgumentCount(L, 1);
  // mat3_cast expects unit length. Columns 0, 1 and 2 are the rotated X, Y and Z axes, which
  // kFunctions publishes as getRight, getUp and getAt.
  const glm::mat3 m = glm::mat3_cast(value(L, 1));
  pushVec3(L, m[iColumn]);
  return 1;
}

int luaMul(lua_State* L) {
  checkArgumentCount(L, 2);
  const Quat a = value(L, 1);
  // A Vec3 on the right is rotated; anything else must be a Quat or value raises. setRotation
  // divides by the squared length, so a non-unit quaternion still rotates without scaling, whereas
  // the Quat product below multiplies the lengths.
  if (lua_type(L, 2) == LUA_TUSERDATA && std::strcmp(getTypeName(L, 2), "Vec3") == 0) {
    const Vec3 v = vec(L, 2);
    btMatrix3x3 basis;
    basis.setRotation(toBt(a));
    const btVector3 r = basis * btVector3(v.x, v.y, v.z);
    pushVec3(L, Vec3(float(r.x()), float(r.y()), float(r.z())));
    return 1;
  }
  return push(L, a * value(L, 2));
}
int luaEq(lua_State* L) {
  checkArgumentCount(L, 2);
  const Quat a = value(L, 1), b = value(L, 2);
  // Compares components exactly: q and -q describe the same rotation but are not equal here, and
  // rounding in a computed value is enough to make two results differ.
  lua_pushboolean(L, a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w);
  return 1;
}

const LuaUserdataMember kMembers[] = {{"x", luaGet<0>, luaSet<0>},
                                      {"y", luaGet<1>, luaSet<1>},
                                      {"z", luaGet<2>, luaSet<2>},
                                      {"w", luaGet<3>, luaSet<3>},
                                      {nullptr, nullptr, nullptr}};

const luaL_Reg kMetaMethods[] = {{"__mul", luaMul},
                                 {"__eq", luaEq},
                                 {"__index", memberIndexOf<kMembers>},
                                 {"__newindex", memberNewIndexOf<kMembers>},
                                 {nullptr, nullptr}};

const luaL_Reg kFunctions[] = {{"new", luaNew},
                               {"identity", luaIdentity},
                               {"angleAxis", luaAngleAxis},
                               {"getX", luaGet<0>},
                               {"getY", luaGet<1>},
                               {"getZ", luaGet<2>},
                               {"getW", luaGet<3>},
                               {"setX", luaSet<0>},
                               {"setY", luaSet<1>},
                               {"setZ", luaSet<2>},
                               {"setW", luaSet<3>},
                               {"inverse", luaInverse},
                               {"round90", luaRound90},
                               {"lookRotation", luaLookRotation},
                               {"slerp", luaSlerp},
                               {"fromEuler", luaFromEuler},
                               {"getRight", luaAxis<0>},
                               {"getUp", luaAxis<1>},
                               {"getAt", luaAxis<2>},
                               {nullptr, nullptr}};

} // namespace

namespace ScriptApi {

bool registerQuatNamespace(LuaVM& vm) {
  RW_LUA_STACK_ASSERT(vm.getState(), 0);
  vm.addTypeFunctions(LuaUserdataTypeId::Quat, nullptr, kMetaMethods);
  recordMembers("Quat", kMembers);
  vm.registerFunctions("bv.quat", kFunctions);
  return true;
}

} // namespace ScriptApi
