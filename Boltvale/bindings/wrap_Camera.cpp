/*
 * Binds the bv.camera functions to the local player and its camera. Each binding checks the
 * calling side and the argument count, reads its Lua arguments, then calls the player or its
 * PlayerCamera and returns the number of values it pushed. No state is kept here: setters write to
 * the camera or player and getters read from them. Whether the player is looked up before or after
 * the arguments are read decides which error a script sees when both are wrong.
 */
#include "Boltvale/bindings/wrap_Camera.h"

#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/player/PlayerCamera.h"
#include "core/GameSettings.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiPush.h"

#include <lua.hpp>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace {

// A squared length, compared with dot(v, v) to spare the square root; it stands for a length of
// about 1.2e-7.
constexpr float kMinDirectionLength2 = 1.4210855e-14f;

// luaL_error does not return, so the dereference is reached only when a local player exists.
MyPlayer& checkLocalPlayer(lua_State* L) {
  if (g_rigworkMyPlayer == nullptr) luaL_error(L, "Local player doesn't exist");
  return *g_rigworkMyPlayer;
}

// The side check, then exactly that many arguments, then the local player.
MyPlayer& enter(lua_State* L, int iArguments) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, iArguments);
  return checkLocalPlayer(L);
}

// For functions that need no player, or that read their arguments first so that a bad argument is
// reported ahead of a missing player.
void enterWithoutPlayer(lua_State* L, int iArguments) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, iArguments);
}

// An integer argument: a number (a numeric string is no number), truncated toward zero.
int64_t checkInteger(lua_State* L, int iIndex) {
  ScriptApi::checkType(L, iIndex, LUA_TNUMBER, "integer");
  // Rounds toward zero on both sides: 2.9 gives 2 and -2.9 gives -2.
  return int64_t(std::trunc(lua_tonumber(L, iIndex)));
}

bool hasNan(const Vec3& v) { return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z); }

int setPosition(lua_State* L) {
  MyPlayer& player = enter(L, 1);
  const Vec3 v = ScriptApi::checkVec3(L, 1);
  // A vector with a NaN in it is dropped without an error, and the camera keeps the place it had.
  if (!hasNan(v)) player.getCamera().setScriptPosition(v);
  return 0;
}

int getPosition(lua_State* L) {
  ScriptApi::pushVec3(L, enter(L, 0).getCamera().getPosition());
  return 1;
}

int getDefaultPosition(lua_State* L) {
  ScriptApi::pushVec3(L, enter(L, 0).getDefaultCameraPosition());
  return 1;
}

int setRotation(lua_State* L) {
  MyPlayer& player = enter(L, 1);
  player.getCamera().setScriptRotation(ScriptApi::checkQuat(L, 1));
  return 0;
}

int getRotation(lua_State* L) {
  const PlayerCamera& camera = enter(L, 0).getCamera();
  const Vec3 right = glm::cross(camera.getDirection(), camera.getUp());
  // The columns are the images of the x, y and z axes, so the unturned camera looks along y with z
  // up. Direction (0, 1, 0) and up (0, 0, 1) give right (1, 0, 0), the identity matrix, and so the
  // identity quaternion.
  ScriptApi::pushQuat(L, glm::quat_cast(glm::mat3(right, camera.getDirection(), camera.getUp())));
  return 1;
}

int getDefaultRotation(lua_State* L) {
  ScriptApi::pushQuat(L, enter(L, 0).getDefaultCameraRotation());
  return 1;
}

int setDirection(lua_State* L) {
  MyPlayer& player = enter(L, 1);
  const Vec3 v = ScriptApi::checkVec3(L, 1);
  // Must come before the length test: comparisons with NaN are false, so such a vector would pass
  // that test and reach the camera.
  if (hasNan(v)) return 0;
  if (glm::dot(v, v) < kMinDirectionLength2) return luaL_error(L, "Vector must not be of length zero");
  player.getCamera().setDirection(v);
  return 0;
}

int getDirection(lua_State* L) {
  ScriptApi::pushVec3(L, enter(L, 0).getCamera().getDirection());
  return 1;
}

int getUp(lua_State* L) {
  ScriptApi::pushVec3(L, enter(L, 0).getCamera().getUp());
  return 1;
}

// direction x up, not normalised.
int getRight(lua_State* L) {
  const PlayerCamera& camera = enter(L, 0).getCamera();
  ScriptApi::pushVec3(L, glm::cross(camera.getDirection(), camera.getUp()));
  return 1;
}

int setFov(lua_State* L) {
  MyPlayer& player = enter(L, 1);
  player.getCamera().setScriptFieldOfView(ScriptApi::checkFiniteNumber(L, 1));
  return 0;
}

int getFov(lua_State* L) {
  lua_pushnumber(L, enter(L, 0).getCamera().getFieldOfView());
  return 1;
}

int getDefaultFov(lua_State* L) {
  enterWithoutPlayer(L, 0);
  lua_pushnumber(L, MyPlayer::getDefaultFieldOfView());
  return 1;
}

int setShake(lua_State* L) {
  enterWithoutPlayer(L, 1);
  // Out-of-range values are clamped rather than refused: 1.5 becomes 1 and -0.2 becomes 0.
  const float fShake = std::clamp(ScriptApi::checkFiniteNumber(L, 1), 0.0f, 1.0f);
  checkLocalPlayer(L).getCamera().setShake(fShake);
  return 0;
}

int setCameraState(lua_State* L) {
  enterWithoutPlayer(L, 1);
  // Keeps the low eight bits, so 257 arrives as 1 and -1 as 255; values outside the named states
  // are passed on as well.
  const uint8_t uState = uint8_t(uint64_t(checkInteger(L, 1)) & 0xFFu);
  checkLocalPlayer(L).getCamera().setState(uState);
  return 0;
}

int getCameraState(lua_State* L) {
  lua_pushinteger(L, enter(L, 0).getCamera().getState());
  return 1;
}

int setCameraPullback(lua_State* L) {
  enterWithoutPlayer(L, 2);
  // Both levels are held to 0 through 10 before they are narrowed to 32 bits, so the casts below
  // lose nothing.
  const int64_t iFoot = std::clamp<int64_t>(checkInteger(L, 1), 0, 10);
  const int64_t iSeated = std::clamp<int64_t>(checkInteger(L, 2), 0, 10);
  checkLocalPlayer(L).setCameraPullback(int32_t(iFoot), int32_t(iSeated));
  return 0;
}

int getCameraPullback(lua_State* L) {
  const MyPlayer& player = enter(L, 0);
  // Pushed in the order setCameraPullback takes them, on foot first and then seated.
  lua_pushinteger(L, player.getFreeZoom());
  lua_pushinteger(L, player.getSeatedZoom());
  return 2;
}

int cameraSphereCast(lua_State* L) {
  enterWithoutPlayer(L, 3);
  const float fRadius = ScriptApi::checkFiniteNumber(L, 1);
  const Vec3 start = ScriptApi::checkVec3(L, 2);
  const Vec3 range = ScriptApi::checkVec3(L, 3);
  // A static call, which is why this function works without a local player.
  lua_pushnumber(L, MyPlayer::cameraSphereCast(fRadius, start, range));
  return 1;
}

// Leaves one table on the stack as the constant's value; lua_setfield pops each number, so the
// table is back on top for the next name.
void pushStates(lua_State* L) {
  lua_createtable(L, 0, 6);
  const std::pair<const char*, int> arrStates[] = {{"default", 1},  {"cutsceneFP", 2}, {"cutsceneTP", 3},
                                                   {"forcedTP", 4}, {"gyroSeatFP", 5}, {"gyroSeatTP", 6}};
  for (const auto& [szName, iValue] : arrStates) {
    lua_pushinteger(L, iValue);
    lua_setfield(L, -2, szName);
  }
}

} // namespace

namespace ScriptApi {

// The null pair ends each list, so new entries belong above it. pushStates is registered as a
// constant under "state", not as a function scripts can call.
bool registerCameraNamespace(LuaVM& vm) {
  static const luaL_Reg kFunctions[] = {{"setPosition", setPosition},
                                        {"getPosition", getPosition},
                                        {"getDefaultPosition", getDefaultPosition},
                                        {"setRotation", setRotation},
                                        {"getRotation", getRotation},
                                        {"getDefaultRotation", getDefaultRotation},
                                        {"setDirection", setDirection},
                                        {"getDirection", getDirection},
                                        {"getUp", getUp},
                                        {"getRight", getRight},
                                        {"setFov", setFov},
                                        {"getFov", getFov},
                                        {"getDefaultFov", getDefaultFov},
                                        {"setShake", setShake},
                                        {"setCameraState", setCameraState},
                                        {"getCameraState", getCameraState},
                                        {"setCameraPullback", setCameraPullback},
                                        {"getCameraPullback", getCameraPullback},
                                        {"cameraSphereCast", cameraSphereCast},
                                        {nullptr, nullptr}};
  vm.registerFunctions("bv.camera", kFunctions);
  static const LuaConstant kConstants[] = {{"state", pushStates}, {nullptr, nullptr}};
  vm.registerConstants("bv.camera", kConstants);
  return true;
}

} // namespace ScriptApi
