// bv.color and the method and clamped operators of Color values.
#include "scriptapi/ScriptApiValues.h"

#include "script/LuaStackAssert.h"
#include "script/LuaUserdataType.h"
#include "script/LuaVM.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiMembers.h"
#include "script/ScriptApiPush.h"

#include <lua.hpp>

#include <cmath>
#include <cstdio>

namespace {

using namespace ScriptApi;

// Gives Lua a colour value made of four floats, red, green, blue and alpha, stored in a userdata
// block. Functions reach the floats through a type check that raises a Lua error for anything but
// a Color, and operators work on copies, so their operands stay unchanged. Arithmetic results are
// clamped to 0 to 1, whereas the component setters write into the userdata in place without
// clamping. The same getters and setters serve both the properties of a colour and the functions
// in bv.color.
float* colour(lua_State* L, int iIndex) { return static_cast<float*>(luaL_checkudata(L, iIndex, "Color")); }
Color value(lua_State* L, int iIndex) {
  const float* p = colour(L, iIndex);
  return Color{p[0], p[1], p[2], p[3]};
}
// Below 0 or not a number gives 0, 1 or more gives 1.
float clamp01(float f) {
  // Written as a negated test so that NaN is caught too: comparisons with NaN are false, so a
  // plain f < 0 would let it through both tests.
  if (!(f >= 0.0f)) return 0.0f;
  return f >= 1.0f ? 1.0f : f;
}
int pushClamped(lua_State* L, float r, float g, float b, float a) {
  pushColor(L, Color{clamp01(r), clamp01(g), clamp01(b), clamp01(a)});
  return 1;
}
// A component times 255, truncated toward zero, in its low 8 bits.
uint32_t channelByte(float f) {
  const double d = double(f) * 255.0;
  // NaN and values too large for a 64-bit integer give 0, because converting them would be
  // undefined behaviour.
  if (!(std::fabs(d) < 9.0e18)) return 0;
  // Values outside 0 to 1 wrap and do not saturate: 0.5 gives 127, but 2.0 gives 510, or 0x1FE, of
  // which 0xFE remains.
  return uint32_t(int64_t(d)) & 0xFF;
}

int luaNew(lua_State* L) {
  checkArgumentRange(L, 1, 4);
  const int iCount = lua_gettop(L);
  Color c{1.0f, 1.0f, 1.0f, 1.0f};
  if (iCount == 1) {
    // Tests the exact type because lua_isstring is also true for numbers, which would send a
    // packed integer to the hex parser.
    if (lua_type(L, 1) == LUA_TSTRING) {
      size_t uLength = 0;
      const char* szText = lua_tolstring(L, 1, &uLength);
      Color::fromHexString(c, std::string_view(szText, uLength));
    } else {
      // Red is in the highest byte and alpha in the lowest: 0xFF8000FF gives red and alpha of
      // about 1, green of about 0.502 and blue 0.
      const uint32_t u = uint32_t(checkInteger(L, 1));
      constexpr float kScale = 0.003921569f;
      c = Color{float(u >> 24 & 0xFF) * kScale, float(u >> 16 & 0xFF) * kScale, float(u >> 8 & 0xFF) * kScale,
                float(u & 0xFF) * kScale};
    }
    pushColor(L, c);
    return 1;
  }
  // One argument is a packed or text colour and three or four are components, so two fit neither
  // form.
  if (iCount == 2) return luaL_error(L, "Expected at least %d arguments (got %d)", 3, 2);
  const float r = checkFiniteFloat(L, 1), g = checkFiniteFloat(L, 2), b = checkFiniteFloat(L, 3);
  const float a = lua_isnoneornil(L, 4) ? 1.0f : checkFiniteFloat(L, 4);
  return pushClamped(L, r, g, b, a);
}

template <int iComponent> int luaGet(lua_State* L) {
  checkArgumentCount(L, 1);
  lua_pushnumber(L, colour(L, 1)[iComponent]);
  return 1;
}
template <int iComponent> int luaSet(lua_State* L) {
  checkArgumentCount(L, 2);
  float* p = colour(L, 1);
  p[iComponent] = checkFiniteFloat(L, 2);
  return 0;
}

int pushHex(lua_State* L, const Color& c) {
  // Uses the byte order that luaNew unpacks. The colour (1, 0.5, 0, 1) gives ff7f00ff; eight
  // digits and the terminator fit easily in the buffer.
  const uint32_t u =
      channelByte(c.r) << 24 | channelByte(c.g) << 16 | channelByte(c.b) << 8 | channelByte(c.a);
  char szText[16];
  std::snprintf(szText, sizeof(szText), "%08x", u);
  lua_pushstring(L, szText);
  return 1;
}
int luaGetHexStr(lua_State* L) {
  checkArgumentCount(L, 1);
  return pushHex(L, value(L, 1));
}

bool isScalar(lua_State* L, int iIndex) { return lua_isnumber(L, iIndex) != 0; }

int luaAdd(lua_State* L) {
  checkArgumentCount(L, 2);
  const Color a = value(L, 1), b = value(L, 2);
  return pushClamped(L, a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a);
}
int luaSub(lua_State* L) {
  checkArgumentCount(L, 2);
  const Color a = value(L, 1), b = value(L, 2);
  return pushClamped(L, a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a);
}
int luaMul(lua_State* L) {
  checkArgumentCount(L, 2);
  // The colour has to be on the left. Lua also calls __mul for 2 * c, and the type check then
  // raises an error on the number.
  const Color a = value(L, 1);
  if (isScalar(L, 2)) {
    const float f = checkFiniteFloat(L, 2);
    return pushClamped(L, a.r * f, a.g * f, a.b * f, a.a * f);
  }
  const Color b = value(L, 2);
  return pushClamped(L, a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}
// No zero test: x / 0 clamps to 1 for x above 0 and to 0 for 0 (NaN).
int luaDiv(lua_State* L) {
  checkArgumentCount(L, 2);
  const Color a = value(L, 1);
  if (isScalar(L, 2)) {
    const float f = 1.0f / checkFiniteFloat(L, 2);
    return pushClamped(L, a.r * f, a.g * f, a.b * f, a.a * f);
  }
  const Color b = value(L, 2);
  return pushClamped(L, a.r / b.r, a.g / b.g, a.b / b.b, a.a / b.a);
}
int luaEq(lua_State* L) {
  checkArgumentCount(L, 2);
  const Color a = value(L, 1), b = value(L, 2);
  lua_pushboolean(L, a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a);
  return 1;
}
int luaToString(lua_State* L) {
  checkArgumentCount(L, 1);
  return pushHex(L, value(L, 1));
}

const LuaUserdataMember kMembers[] = {{"r", luaGet<0>, luaSet<0>},
                                      {"g", luaGet<1>, luaSet<1>},
                                      {"b", luaGet<2>, luaSet<2>},
                                      {"a", luaGet<3>, luaSet<3>},
                                      {nullptr, nullptr, nullptr}};

const luaL_Reg kMethods[] = {{"getHexStr", luaGetHexStr}, {nullptr, nullptr}};

const luaL_Reg kMetaMethods[] = {{"__add", luaAdd},
                                 {"__sub", luaSub},
                                 {"__mul", luaMul},
                                 {"__div", luaDiv},
                                 {"__eq", luaEq},
                                 {"__tostring", luaToString},
                                 {"__index", memberIndexOf<kMembers>},
                                 {"__newindex", memberNewIndexOf<kMembers>},
                                 {nullptr, nullptr}};

const luaL_Reg kFunctions[] = {
    {"new", luaNew},     {"getR", luaGet<0>}, {"getG", luaGet<1>}, {"getB", luaGet<2>}, {"getA", luaGet<3>},
    {"setR", luaSet<0>}, {"setG", luaSet<1>}, {"setB", luaSet<2>}, {"setA", luaSet<3>}, {nullptr, nullptr}};

} // namespace

namespace ScriptApi {

// The stack guard expects the Lua stack to be as high at the end as at the start.
bool registerColorNamespace(LuaVM& vm) {
  RW_LUA_STACK_ASSERT(vm.getState(), 0);
  vm.addTypeFunctions(LuaUserdataTypeId::Color, kMethods, kMetaMethods);
  recordMembers("Color", kMembers);
  vm.registerFunctions("bv.color", kFunctions);
  return true;
}

} // namespace ScriptApi
