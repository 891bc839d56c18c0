// bv.vec3 and the methods and operators of Vec3 values.
#include "scriptapi/ScriptApiValues.h"

#include "core/Uuid.h"
#include "script/LuaStackAssert.h"
#include "script/LuaUserdataType.h"
#include "script/LuaVM.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiMembers.h"
#include "script/ScriptApiPush.h"

#include <glm/gtc/matrix_transform.hpp>
#include <lua.hpp>

#include <cmath>
#include <cstdio>

namespace {

using namespace ScriptApi;

// Gives scripts a vector type whose values are blocks of three floats owned by Lua. Functions copy
// their operands out of those blocks, compute, and push a new vector, number, flag, text or
// rotation; the component setters are the exception and write into the block itself. Many
// functions are listed both as methods and in the namespace, which works because a method call
// passes the vector as argument 1. The rotation and nearest-axis geometry is in two exported
// functions, with thin script wrappers that check the arguments.
constexpr float kEpsilon = 1.1920929e-7f;    // 2^-23
// The square of kEpsilon, for testing a squared length without taking the root.
constexpr float kEpsilonSq = 1.4210855e-14f; // 2^-46

// Points straight into the Lua value, so a write through it changes the script's vector.
// luaL_checkudata raises an error for another type, so callers need no null test. The pointer is
// good only while Lua keeps the value alive, as it does while it is on the stack.
float* vec(lua_State* L, int iIndex) { return static_cast<float*>(luaL_checkudata(L, iIndex, "Vec3")); }
// A copy, so later changes to the Lua value don't affect a computation in progress.
Vec3 value(lua_State* L, int iIndex) {
  const float* p = vec(L, iIndex);
  return Vec3(p[0], p[1], p[2]);
}
int push(lua_State* L, const Vec3& v) {
  pushVec3(L, v);
  return 1;
}
float length2(const Vec3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
// t is not clamped here, unlike in bv.util: from 0 to 10 with t = 2 a component becomes 20.
Vec3 lerp(const Vec3& a, const Vec3& b, float t) { return (b - a) * t + a; }

int luaNew(lua_State* L) {
  checkArgumentCount(L, 3);
  const float x = checkFiniteFloat(L, 1);
  const float y = checkFiniteFloat(L, 2);
  const float z = checkFiniteFloat(L, 3);
  return push(L, Vec3(x, y, z));
}
int luaZero(lua_State* L) {
  checkArgumentCount(L, 0);
  return push(L, Vec3(0.0f));
}
int luaOne(lua_State* L) {
  checkArgumentCount(L, 0);
  return push(L, Vec3(1.0f));
}

// Serves both v.x, through kMembers, and bv.vec3.getX(v). The component index is a template
// argument, so each component gets a plain function pointer for the tables.
template <int iComponent> int luaGet(lua_State* L) {
  checkArgumentCount(L, 1);
  lua_pushnumber(L, vec(L, 1)[iComponent]);
  return 1;
}
template <int iComponent> int luaSet(lua_State* L) {
  checkArgumentCount(L, 2);
  float* p = vec(L, 1);
  // Changes the vector in place, so every script variable that refers to the same value sees it. A
  // refused number raises its error before the store and leaves the old component.
  p[iComponent] = checkFiniteFloat(L, 2);
  return 0;
}

int luaNormalize(lua_State* L) {
  checkArgumentCount(L, 1);
  const Vec3 v = value(L, 1);
  const float fLength = std::sqrt(length2(v));
  // Written as a negated test so that a NaN length is refused as well as one below 2^-23.
  if (!(fLength >= kEpsilon)) return luaL_error(L, "Vector must not be of length zero");
  return push(L, v / fLength);
}
int luaSafeNormalize(lua_State* L) {
  checkArgumentCount(L, 2);
  const Vec3 v = value(L, 1);
  // Read before it is known to be needed, so the second argument must be a Vec3 in every call.
  const Vec3 fallback = value(L, 2);
  const float fLength2 = length2(v);
  // The same limit as in normalize, in squared form. A shorter vector or a NaN length gets the
  // fallback exactly as passed, without normalising it.
  if (fLength2 >= kEpsilonSq) return push(L, v / std::sqrt(fLength2));
  return push(L, fallback);
}
int luaDot(lua_State* L) {
  checkArgumentCount(L, 2);
  const Vec3 a = value(L, 1), b = value(L, 2);
  lua_pushnumber(L, a.x * b.x + a.y * b.y + a.z * b.z);
  return 1;
}
int luaCross(lua_State* L) {
  checkArgumentCount(L, 2);
  const Vec3 a = value(L, 1), b = value(L, 2);
  // Right-handed order: (1, 0, 0) cross (0, 1, 0) is (0, 0, 1). Swapping the operands flips the
  // sign.
  return push(L, Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x));
}
int luaLength(lua_State* L) {
  checkArgumentCount(L, 1);
  lua_pushnumber(L, std::sqrt(length2(value(L, 1))));
  return 1;
}
int luaLength2(lua_State* L) {
  checkArgumentCount(L, 1);
  lua_pushnumber(L, length2(value(L, 1)));
  return 1;
}
int luaLerp(lua_State* L) {
  checkArgumentCount(L, 3);
  const Vec3 a = value(L, 1), b = value(L, 2);
  return push(L, lerp(a, b, checkFiniteFloat(L, 3)));
}
int luaBezier2(lua_State* L) {
  checkArgumentCount(L, 4);
  const Vec3 p0 = value(L, 1), p1 = value(L, 2), p2 = value(L, 3);
  const float t = checkFiniteFloat(L, 4);
  // With no clamping in lerp, t outside 0..1 continues the curve beyond its end points: components
  // 0, 10, 0 at t = 2 give 20 and -10, then -40.
  return push(L, lerp(lerp(p0, p1, t), lerp(p1, p2, t), t));
}
int luaBezier3(lua_State* L) {
  checkArgumentCount(L, 5);
  const Vec3 p0 = value(L, 1), p1 = value(L, 2), p2 = value(L, 3), p3 = value(L, 4);
  const float t = checkFiniteFloat(L, 5);
  // Three rounds of interpolation reduce four points to three, then two, then one.
  const Vec3 a = lerp(p0, p1, t), b = lerp(p1, p2, t), k = lerp(p2, p3, t);
  return push(L, lerp(lerp(a, b, t), lerp(b, k, t), t));
}
// b's component when it is smaller (larger), else a's: a wins ties and NaN comparisons.
int luaMin(lua_State* L) {
  checkArgumentCount(L, 2);
  const Vec3 a = value(L, 1), b = value(L, 2);
  // Each component is chosen on its own, so the result can mix both inputs: (1, 5, 3) and (2, 4,
  // 3) give (1, 4, 3).
  return push(L, Vec3(b.x < a.x ? b.x : a.x, b.y < a.y ? b.y : a.y, b.z < a.z ? b.z : a.z));
}
int luaMax(lua_State* L) {
  checkArgumentCount(L, 2);
  const Vec3 a = value(L, 1), b = value(L, 2);
  return push(L, Vec3(b.x > a.x ? b.x : a.x, b.y > a.y ? b.y : a.y, b.z > a.z ? b.z : a.z));
}
int luaRotateX(lua_State* L) {
  checkArgumentCount(L, 2);
  const Vec3 v = value(L, 1);
  const float fAngle = checkFiniteFloat(L, 2);
  const float s = std::sin(fAngle), c = std::cos(fAngle);
  // The angle is in radians, and a positive one turns y towards z: (0, 1, 0) by a quarter turn
  // becomes (0, 0, 1).
  return push(L, Vec3(v.x, c * v.y - s * v.z, c * v.z + s * v.y));
}
int luaRotateY(lua_State* L) {
  checkArgumentCount(L, 2);
  const Vec3 v = value(L, 1);
  const float fAngle = checkFiniteFloat(L, 2);
  const float s = std::sin(fAngle), c = std::cos(fAngle);
  // The sine signs are placed the other way round than in the X and Z turns, because a positive
  // turn about y takes z towards x: (0, 0, 1) by a quarter turn becomes (1, 0, 0).
  return push(L, Vec3(c * v.x + s * v.z, v.y, c * v.z - s * v.x));
}
int luaRotateZ(lua_State* L) {
  checkArgumentCount(L, 2);
  const Vec3 v = value(L, 1);
  const float fAngle = checkFiniteFloat(L, 2);
  const float s = std::sin(fAngle), c = std::cos(fAngle);
  // A positive angle turns x towards y: (1, 0, 0) by a quarter turn becomes (0, 1, 0).
  return push(L, Vec3(c * v.x - s * v.y, c * v.y + s * v.x, v.z));
}
// The rotation part of glm's rotate about the (normalised) axis.
int luaRotate(lua_State* L) {
  checkArgumentCount(L, 3);
  const Vec3 v = value(L, 1);
  const float fAngle = checkFiniteFloat(L, 2);
  // The axis may have any length that can be normalised, but it needs a direction, so it must not
  // be zero.
  const Vec3 axis = value(L, 3);
  const glm::mat4 m = glm::rotate(glm::mat4(1.0f), fAngle, axis);
  return push(L, Vec3(glm::mat3(m) * v));
}
int luaGetRotation(lua_State* L) {
  checkArgumentCount(L, 2);
  const Vec3 a = value(L, 1), b = value(L, 2);
  // This is the check quatFromTo leaves to its caller. It tests the product, not each length:
  // lengths 1e-4 and 1e-2 pass with 1e-6, while 1e-4 twice gives 1e-8 and is refused. NaN is
  // refused too.
  const float fProduct = std::sqrt(length2(a)) * std::sqrt(length2(b));
  if (!(fProduct >= kEpsilon)) return luaL_error(L, "Vector must not be of length zero");
  pushQuat(L, quatFromTo(a, b));
  return 1;
}
int luaClosestAxis(lua_State* L) {
  checkArgumentCount(L, 1);
  return push(L, closestAxis(value(L, 1)));
}

// ---- operators ----

// A number (or numeric text, which the finite check then refuses) or nothing.
bool isScalar(lua_State* L, int iIndex) { return lua_isnumber(L, iIndex) != 0; }

int luaAdd(lua_State* L) {
  checkArgumentCount(L, 2);
  const Vec3 a = value(L, 1), b = value(L, 2);
  return push(L, a + b);
}
int luaSub(lua_State* L) {
  checkArgumentCount(L, 2);
  const Vec3 a = value(L, 1), b = value(L, 2);
  return push(L, a - b);
}
int luaMul(lua_State* L) {
  checkArgumentCount(L, 2);
  const Vec3 a = value(L, 1);
  // The number must be the right operand: in 2 * v the first argument is no Vec3 and value raises
  // an error. Two vectors multiply component by component, so (1, 2, 3) * (4, 5, 6) is (4, 10,
  // 18).
  if (isScalar(L, 2)) return push(L, a * checkFiniteFloat(L, 2));
  return push(L, a * value(L, 2));
}
// Magnitudes below 2^-23 count as zero, and so does NaN, through the negated test.
bool isZero(float f) { return !(std::fabs(f) >= kEpsilon); }
int luaDiv(lua_State* L) {
  checkArgumentCount(L, 2);
  const Vec3 a = value(L, 1);
  if (isScalar(L, 2)) {
    const float d = checkFiniteFloat(L, 2);
    if (isZero(d)) return luaL_error(L, "Division by zero");
    // One division and three products. The zero test above keeps the reciprocal's magnitude at
    // 2^23 or less. Rounding can differ in the last digit from dividing each component.
    return push(L, a * (1.0f / d));
  }
  const Vec3 b = value(L, 2);
  // One zero component is enough to refuse the whole division, so no partly infinite vector comes
  // out.
  if (isZero(b.x) || isZero(b.y) || isZero(b.z)) return luaL_error(L, "Division by zero");
  return push(L, Vec3(a.x / b.x, a.y / b.y, a.z / b.z));
}
int luaUnm(lua_State* L) {
  // Lua calls __unm with the operand passed twice, hence two arguments for a unary operator.
  checkArgumentCount(L, 2);
  const Vec3 a = value(L, 1);
  // Called only for its type check; the pointer is not used.
  vec(L, 2);
  return push(L, -a);
}
// Lexicographic on (x, y, z); a comparison with NaN counts as less.
int luaLt(lua_State* L) {
  checkArgumentCount(L, 2);
  const Vec3 a = value(L, 1), b = value(L, 2);
  bool bLess = false;
  // Reaching the y tests means the x components are equal, and z decides only when y is equal too:
  // (1, 5, 0) is less than (1, 7, 0) by y.
  if (!(a.x >= b.x))
    bLess = true;
  else if (a.x > b.x)
    bLess = false;
  else if (!(a.y >= b.y))
    bLess = true;
  else if (a.y > b.y)
    bLess = false;
  else
    bLess = !(a.z >= b.z);
  lua_pushboolean(L, bLess);
  return 1;
}
int luaEq(lua_State* L) {
  checkArgumentCount(L, 2);
  const Vec3 a = value(L, 1), b = value(L, 2);
  // Exact comparison without a tolerance, so results that differ by rounding are unequal. Zero and
  // minus zero are equal. Lua does not call this for a value compared with itself.
  lua_pushboolean(L, a.x == b.x && a.y == b.y && a.z == b.z);
  return 1;
}
int luaToString(lua_State* L) {
  checkArgumentCount(L, 1);
  const Vec3 v = value(L, 1);
  char szText[128];
  // Five decimals make this a display form: 0.000004 prints as 0.00000, so unequal vectors can
  // print alike.
  std::snprintf(szText, sizeof(szText), "(%.5f,%.5f,%.5f)", double(v.x), double(v.y), double(v.z));
  lua_pushstring(L, szText);
  return 1;
}

// Name, getter and setter of each field. The index handlers take this array as a template argument
// and registration records it too, so a field added here reaches both.
const LuaUserdataMember kMembers[] = {{"x", luaGet<0>, luaSet<0>},
                                      {"y", luaGet<1>, luaSet<1>},
                                      {"z", luaGet<2>, luaSet<2>},
                                      {nullptr, nullptr, nullptr}};

// Interpolation, curves, getRotation and closestAxis are not methods; scripts reach them only
// through bv.vec3.
const luaL_Reg kMethods[] = {{"normalize", luaNormalize},
                             {"safeNormalize", luaSafeNormalize},
                             {"dot", luaDot},
                             {"cross", luaCross},
                             {"length", luaLength},
                             {"length2", luaLength2},
                             {"min", luaMin},
                             {"max", luaMax},
                             {"rotateX", luaRotateX},
                             {"rotateY", luaRotateY},
                             {"rotateZ", luaRotateZ},
                             {"rotate", luaRotate},
                             {nullptr, nullptr}};

const luaL_Reg kMetaMethods[] = {{"__add", luaAdd},
                                 {"__sub", luaSub},
                                 {"__mul", luaMul},
                                 {"__div", luaDiv},
                                 {"__unm", luaUnm},
                                 {"__lt", luaLt},
                                 {"__eq", luaEq},
                                 {"__tostring", luaToString},
                                 {"__index", memberIndexOf<kMembers>},
                                 {"__newindex", memberNewIndexOf<kMembers>},
                                 {nullptr, nullptr}};

const luaL_Reg kFunctions[] = {{"new", luaNew},
                               {"zero", luaZero},
                               {"one", luaOne},
                               {"getX", luaGet<0>},
                               {"getY", luaGet<1>},
                               {"getZ", luaGet<2>},
                               {"setX", luaSet<0>},
                               {"setY", luaSet<1>},
                               {"setZ", luaSet<2>},
                               {"normalize", luaNormalize},
                               {"safeNormalize", luaSafeNormalize},
                               {"dot", luaDot},
                               {"cross", luaCross},
                               {"length", luaLength},
                               {"length2", luaLength2},
                               {"lerp", luaLerp},
                               {"bezier2", luaBezier2},
                               {"bezier3", luaBezier3},
                               {"min", luaMin},
                               {"max", luaMax},
                               {"rotateX", luaRotateX},
                               {"rotateY", luaRotateY},
                               {"rotateZ", luaRotateZ},
                               {"rotate", luaRotate},
                               {"getRotation", luaGetRotation},
                               {"closestAxis", luaClosestAxis},
                               {nullptr, nullptr}};

} // namespace

namespace ScriptApi {

Quat quatFromTo(const Vec3& a, const Vec3& b) {
  const float d = a.x * b.x + a.y * b.y + a.z * b.z;
  // The product of both lengths. Dividing the dot product by it gives the cosine of the angle, so
  // the inputs need not have unit length.
  const float h = std::sqrt(length2(a) * length2(b));
  const float fRatio = d / h;
  Quat q;
  // Exactly opposite directions make the cross product and h + d zero, leaving nothing to
  // normalise, so they take the half-turn path below, as does a NaN ratio.
  if (!(fRatio == -1.0f || std::isnan(fRatio))) {
    // Cross product and h + d are in the ratio of sine to cosine of half the angle, so normalising
    // is enough and no trigonometry is needed. (1, 0, 0) to (0, 1, 0) gives (0, 0, 1, 1), then
    // about (0, 0, 0.707, 0.707), a quarter turn about z.
    float x = a.y * b.z - a.z * b.y, y = a.z * b.x - a.x * b.z, z = a.x * b.y - a.y * b.x, w = h + d;
    const float fNorm = std::sqrt(x * x + y * y + z * z + w * w);
    q.x = x / fNorm;
    q.y = y / fNorm;
    q.z = z / fNorm;
    q.w = w / fNorm;
    return q;
  }
  Vec3 axis;
  // Picks the world axis along which a has its smallest magnitude, so that the cross product below
  // stays well away from zero. For a = (1, 0, 0) that is z, and c becomes (0, -1, 0).
  if (std::fabs(a.x) >= std::fabs(a.y))
    axis = std::fabs(a.z) > std::fabs(a.y) ? Vec3(0, 1, 0) : Vec3(0, 0, 1);
  else
    axis = std::fabs(a.z) > std::fabs(a.x) ? Vec3(1, 0, 0) : Vec3(0, 0, 1);
  Vec3 c(a.y * axis.z - a.z * axis.y, a.z * axis.x - a.x * axis.z, a.x * axis.y - a.y * axis.x);
  c /= std::sqrt(length2(c));
  q.x = c.x;
  q.y = c.y;
  q.z = c.z;
  // The cosine of half of a half turn is 0, so the unit axis alone makes a unit quaternion.
  q.w = 0.0f;
  return q;
}

Vec3 closestAxis(const Vec3& v) {
  // Index of the largest value. On a tie the lower index wins, so x goes before y and y before z.
  auto largest = [](float x, float y, float z) {
    if (x >= y) return z > x ? 2 : 0;
    return z > y ? 2 : 1;
  };
  const int s = largest(v.x, v.y, v.z);
  const int m = largest(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z));
  Vec3 result(0.0f);
  // Different indices mean that the component of greatest magnitude is negative. For (1, -3, 2)
  // the largest value is at 2 and the largest magnitude at 1, which gives (0, -1, 0). The zero
  // vector gets index 0 twice and so (1, 0, 0).
  result[m] = s == m ? 1.0f : -1.0f;
  return result;
}

bool registerVec3Namespace(LuaVM& vm) {
  RW_LUA_STACK_ASSERT(vm.getState(), 0);
  vm.addTypeFunctions(LuaUserdataTypeId::Vec3, kMethods, kMetaMethods);
  recordMembers("Vec3", kMembers);
  vm.registerFunctions("bv.vec3", kFunctions);
  return true;
}

} // namespace ScriptApi
