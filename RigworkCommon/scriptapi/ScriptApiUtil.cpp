// bv.util (scalar interpolation, easing, a frame of axes as a rotation) and bv.log (log lines at
// three severities).
#include "scriptapi/ScriptApiValues.h"

#include "core/Log.h"
#include "core/math/Easing.h"
#include "script/LuaStackAssert.h"
#include "script/LuaVM.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiPush.h"
#include "script/ScriptUtils.h"

#include <LinearMath/btMatrix3x3.h>
#include <LinearMath/btQuaternion.h>
#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

using namespace ScriptApi;

// Supplies two tables of functions that scripts call with plain Lua values. A util function checks
// its argument count, reads its operands, computes in C++ and pushes one result, and the number it
// returns tells Lua how many values it pushed. The curves are built on one clamped interpolation
// and the two smooth steps on one edge fraction, while the log functions join their arguments into
// one text first. No state is kept here between calls, and the registration functions at the end
// hand the tables to a VM.
int pushNumber(lua_State* L, double d) {
  lua_pushnumber(L, d);
  return 1;
}

// The upper bound is tested first, which decides the result for crossed bounds: clamp(5, 10, 0)
// gives 0, while clamp(-1, 10, 0) passes the first test and gives 10.
int luaClamp(lua_State* L) {
  checkArgumentCount(L, 3);
  const double dValue = checkFiniteDouble(L, 1), dMin = checkFiniteDouble(L, 2),
               dMax = checkFiniteDouble(L, 3);
  if (dValue > dMax) return pushNumber(L, dMax);
  return pushNumber(L, dValue >= dMin ? dValue : dMin);
}
// (b - a) t + a, kept between a and b.
double clampedLerp(double a, double b, double t) {
  const double d = (b - a) * t + a;
  // std::clamp needs its lower bound first, so the ends are sorted for a falling range. With a =
  // 10, b = 0 and t = 1.5 the line gives -5, which is held at 0.
  return std::clamp(d, std::min(a, b), std::max(a, b));
}
int luaLerp(lua_State* L) {
  checkArgumentCount(L, 3);
  const double a = checkFiniteDouble(L, 1), b = checkFiniteDouble(L, 2), t = checkFiniteDouble(L, 3);
  return pushNumber(L, clampedLerp(a, b, t));
}
// Repeated interpolation between neighbouring points. Each stage is clamped, so the curve stays
// within the range of its control points: 0, 10, 0 at t = 0.5 gives 5 and 5, then 5.
int luaBezier2(lua_State* L) {
  checkArgumentCount(L, 4);
  const double p0 = checkFiniteDouble(L, 1), p1 = checkFiniteDouble(L, 2), p2 = checkFiniteDouble(L, 3),
               t = checkFiniteDouble(L, 4);
  return pushNumber(L, clampedLerp(clampedLerp(p0, p1, t), clampedLerp(p1, p2, t), t));
}
int luaBezier3(lua_State* L) {
  checkArgumentCount(L, 5);
  const double p0 = checkFiniteDouble(L, 1), p1 = checkFiniteDouble(L, 2), p2 = checkFiniteDouble(L, 3),
               p3 = checkFiniteDouble(L, 4), t = checkFiniteDouble(L, 5);
  // First of three rounds, from four points to three, two and one. Points 0, 0, 10, 10 at t = 0.5
  // give 0, 5, 10, then 2.5 and 7.5, then 5.
  const double a = clampedLerp(p0, p1, t), b = clampedLerp(p1, p2, t), k = clampedLerp(p2, p3, t);
  return pushNumber(L, clampedLerp(clampedLerp(a, b, t), clampedLerp(b, k, t), t));
}
// A remainder by zero has no value: refused as a script error.
int luaPositiveModulo(lua_State* L) {
  checkArgumentCount(L, 2);
  const int32_t a = int32_t(checkInteger(L, 1)), b = int32_t(checkInteger(L, 2));
  if (b == 0) return luaL_error(L, "Modulo by zero");
  // C++ remainders take the sign of a, so b is added and the remainder taken again: -7 and 3 give
  // -1, then 2. A non-zero result has the sign of b. The 64-bit operands keep the sum, and the
  // smallest 32-bit value divided by -1, from overflowing.
  const int64_t iResult = (int64_t(b) + int64_t(a) % int64_t(b)) % int64_t(b);
  lua_pushinteger(L, lua_Integer(iResult));
  return 1;
}
double stepFraction(double dEdge0, double dEdge1, double x) {
  double t = (x - dEdge0) / (dEdge1 - dEdge0);
  // The negated test also sends NaN to 1. Equal edges thus act as a hard step: x below the edge
  // gives minus infinity and ends at 0, while x on the edge (0 / 0) or above it gives 1.
  t = !(t <= 1.0) ? 1.0 : t;
  return t < 0.0 ? 0.0 : t;
}
int luaSmoothstep(lua_State* L) {
  checkArgumentCount(L, 3);
  const double e0 = checkFiniteDouble(L, 1), e1 = checkFiniteDouble(L, 2), x = checkFiniteDouble(L, 3);
  const double t = stepFraction(e0, e1, x);
  return pushNumber(L, t * t * (3.0 - 2.0 * t));
}
int luaSmootherstep(lua_State* L) {
  checkArgumentCount(L, 3);
  const double e0 = checkFiniteDouble(L, 1), e1 = checkFiniteDouble(L, 2), x = checkFiniteDouble(L, 3);
  const double t = stepFraction(e0, e1, x);
  // This polynomial has zero first and second derivatives at t = 0 and t = 1, where smoothstep has
  // only a zero first derivative. At t = 0.25 it gives about 0.104 against 0.156.
  return pushNumber(L, t * t * t * (t * (6.0 * t - 15.0) + 10.0));
}
int luaEasing(lua_State* L) {
  checkArgumentCount(L, 2);
  const char* szName = checkString(L, 1);
  // t is checked for being finite but is not held to 0..1 before the easing function gets it.
  const float t = checkFiniteFloat(L, 2);
  return pushNumber(L, Easing::getFunction(szName)(t));
}
// The matrix with the columns x, z cross x and z, as a rotation.
int luaAxesToQuat(lua_State* L) {
  checkArgumentCount(L, 2);
  const Vec3 x = checkVec3(L, 1), z = checkVec3(L, 2);
  // The order z cross x makes the frame right-handed: x = (1, 0, 0) and z = (0, 0, 1) give y = (0,
  // 1, 0). For a pure rotation x and z must have unit length and be at right angles.
  const Vec3 y(z.y * x.z - z.z * x.y, z.z * x.x - z.x * x.z, z.x * x.y - z.y * x.x);
  // btMatrix3x3 takes its elements row by row, so each axis is spread over the three rows to form
  // a column. Passing the axes as rows would give the inverse rotation.
  const btMatrix3x3 basis(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
  btQuaternion q;
  basis.getRotation(q);
  Quat result;
  result.x = float(q.x());
  result.y = float(q.y());
  result.z = float(q.z());
  result.w = float(q.w());
  pushQuat(L, result);
  return 1;
}

// ---- log ----

std::string joined(lua_State* L) {
  std::ostringstream out;
  // The count is taken once before printing, so the loop covers just the script's arguments. A
  // call without arguments gives an empty text.
  const int iTop = lua_gettop(L);
  for (int i = 1; i <= iTop; ++i) {
    if (i > 1) out << ' ';
    ScriptUtils::printValue(L, out, i);
  }
  return out.str();
}

int luaInfo(lua_State* L) {
  UTILS::logText(joined(L), UTILS::LogColour::Progress, UTILS::LogFlag::Lua);
  return 0;
}
int luaWarning(lua_State* L) {
  UTILS::logText(UTILS::sourcePrefix(__FILE__, __LINE__) + joined(L), UTILS::LogColour::Warning,
                 UTILS::LogFlag::Lua | UTILS::LogFlag::Warning);
  return 0;
}
// Only writes a log line and returns normally: the calling script runs on, unlike after
// luaL_error.
int luaError(lua_State* L) {
  UTILS::logText(UTILS::sourcePrefix(__FILE__, __LINE__) + joined(L), UTILS::LogColour::Error,
                 UTILS::LogFlag::Lua | UTILS::LogFlag::Error);
  return 0;
}

const luaL_Reg kUtil[] = {{"clamp", luaClamp},
                          {"lerp", luaLerp},
                          {"bezier2", luaBezier2},
                          {"bezier3", luaBezier3},
                          {"positiveModulo", luaPositiveModulo},
                          {"smoothstep", luaSmoothstep},
                          {"smootherstep", luaSmootherstep},
                          {"easing", luaEasing},
                          {"axesToQuat", luaAxesToQuat},
                          {nullptr, nullptr}};
const luaL_Reg kLog[] = {{"info", luaInfo}, {"warning", luaWarning}, {"error", luaError}, {nullptr, nullptr}};

} // namespace

namespace ScriptApi {

bool registerUtilNamespace(LuaVM& vm) {
  RW_LUA_STACK_ASSERT(vm.getState(), 0);
  vm.registerFunctions("bv.util", kUtil);
  return true;
}

bool registerLogNamespace(LuaVM& vm) {
  RW_LUA_STACK_ASSERT(vm.getState(), 0);
  vm.registerFunctions("bv.log", kLog);
  return true;
}

} // namespace ScriptApi
