/*
 * Lets client scripts read and steer the local player as bv.localPlayer, and lists the
 * registrations of the client-side namespaces. Functions without arguments go through enter,
 * getAimSensitivity excepted, so a call on the wrong side or without a player ends in a script
 * error before the player is touched. Functions with arguments make the same checks one by one and
 * read their arguments in between. The character is looked up afresh by localCharacter when a call
 * needs it and may be absent, while view, eye and hotbar come from MyPlayer itself.
 */
#include "Boltvale/wrap_LocalPlayer.h"

#include "Boltvale/MyPlayer.h"
#include "Boltvale/wrap_Camera.h"
#include "Boltvale/wrap_Gui.h"
#include "Boltvale/wrap_Tool.h"
#include "Boltvale/wrap_Visualization.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/Assert.h"
#include "core/GameSettings.h"
#include "core/Log.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiRaycastResult.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>

namespace {

// The square of float's epsilon 1.1920929e-7, because getRaycast compares it with a squared
// length.
constexpr float kMinDirectionLength2 = 1.4210855e-14f;

MyPlayer& checkLocalPlayer(lua_State* L) {
  // luaL_error does not return, so the dereference below is reached only with a player.
  if (g_rigworkMyPlayer == nullptr) luaL_error(L, "Local player doesn't exist");
  return *g_rigworkMyPlayer;
}

// Null without a character manager, so callers test the result; the shared pointer keeps the
// character alive while they use it.
std::shared_ptr<Character> localCharacter(const MyPlayer& player) {
  return g_rigworkCharacterManager != nullptr
             ? g_rigworkCharacterManager->getCharacter(player.getCharacterId())
             : nullptr;
}

// The side check, then exactly that many arguments, then the local player.
MyPlayer& enter(lua_State* L, int iArguments) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, iArguments);
  return checkLocalPlayer(L);
}

int getPlayer(lua_State* L) {
  ScriptApi::pushPlayer(L, enter(L, 0).getPlayerId());
  return 1;
}

int getId(lua_State* L) {
  lua_pushinteger(L, enter(L, 0).getPlayerId());
  return 1;
}

int getPosition(lua_State* L) {
  const MyPlayer& player = enter(L, 0);
  const std::shared_ptr<Character> pCharacter = localCharacter(player);
  if (g_bDevMode) {
    RW_LOG_ERROR("'bv.localPlayer.getPosition' is deprecated. Use 'character.worldPosition' instead!");
    if (!pCharacter) RW_ASSERT_TEXT("CHECK_MYPLAYER( l )->getCharacter()");
  }
  // Without a character the script gets the zero vector, not nil or an error.
  ScriptApi::pushVec3(L, pCharacter ? pCharacter->getWorldPosition() : Vec3(0.0f));
  return 1;
}

int getDirection(lua_State* L) {
  ScriptApi::pushVec3(L, enter(L, 0).getViewDirection());
  return 1;
}

// The same point getRaycast starts from when the script gives no start.
int getRaycastStart(lua_State* L) {
  ScriptApi::pushVec3(L, enter(L, 0).getEyePosition());
  return 1;
}

int getUp(lua_State* L) {
  ScriptApi::pushVec3(L, enter(L, 0).getUpDirection());
  return 1;
}

// direction x up, not normalised.
int getRight(lua_State* L) {
  // Looking along (0, 1, 0) with up (0, 0, 1) gives (1, 0, 0).
  const MyPlayer& player = enter(L, 0);
  ScriptApi::pushVec3(L, glm::cross(player.getViewDirection(), player.getUpDirection()));
  return 1;
}

// setDirection(direction): the local character (and the view) looks along the direction; nothing
// without a character.
int setDirection(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  const Vec3 value = ScriptApi::checkVec3(L, 1);
  // Looked up after the argument is read, so a bad vector is reported even when there is no
  // player.
  MyPlayer& player = checkLocalPlayer(L);
  const std::shared_ptr<Character> pCharacter = localCharacter(player);
  if (!pCharacter) return 0;
  constexpr float kEpsilon = 1.1920929e-7f;
  const float fLength = glm::length(value);
  // A vector this short cannot be divided by its length with a useful result; it counts as +y,
  // which is yaw 0 and pitch 0.
  const Vec3 direction = fLength < kEpsilon ? Vec3(0.0f, 1.0f, 0.0f) : value / fLength;
  const float fFlat = std::sqrt(direction.x * direction.x + direction.y * direction.y);
  // Straight up or down leaves no heading in the plane, so the heading falls back to +y and the
  // yaw to 0.
  const float fX = fFlat < kEpsilon ? 0.0f : direction.x / fFlat;
  const float fY = fFlat < kEpsilon ? 1.0f : direction.y / fFlat;
  // Yaw is 0 along +y and grows towards -x: (1, 0, 0) gives atan2(-1, 0), a quarter turn negative.
  const float fYaw = std::atan2(-fX, fY);
  // Rounding in the division can leave z a little beyond 1, for which asin would return NaN.
  const float fPitch = std::asin(std::clamp(direction.z, -1.0f, 1.0f));
  // The smoothed angles are set along with the real ones, so no old smoothed angle is left to
  // differ from the new direction.
  pCharacter->m_fYaw = pCharacter->m_fSmoothYaw = fYaw;
  pCharacter->m_fPitch = pCharacter->m_fSmoothPitch = fPitch;
  // The view is the local player's own; it turns with the character.
  player.setView(fYaw, fPitch);
  return 0;
}

// A nil unlocks the controls, but it has to be passed: the count must be exactly one.
int setLockedControls(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  const bool bLocked = ScriptApi::optBoolean(L, 1, false);
  checkLocalPlayer(L).setControlsLocked(bLocked);
  return 0;
}

// The "MouseSpeed" setting; 0.5 without one. Needs no local player.
int getAimSensitivity(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 0);
  float fSpeed = 0.5f;
  // The default is set again after a failed read, so whatever getFloat may have left in the
  // variable does not count.
  if (g_rigworkGameSettings == nullptr || !g_rigworkGameSettings->getFloat("MouseSpeed", fSpeed))
    fSpeed = 0.5f;
  lua_pushnumber(L, fSpeed);
  return 1;
}

int getActiveItem(lua_State* L) {
  const MyPlayer& player = enter(L, 0);
  ScriptApi::pushUuid(L, player.getHotbarItem(player.getSelectedSlot()));
  return 1;
}

int getMouseDelta(lua_State* L) {
  const MyPlayer& player = enter(L, 0);
  lua_pushnumber(L, player.getMouseDeltaX());
  lua_pushnumber(L, player.getMouseDeltaY());
  return 2;
}

int getSelectedHotbarSlot(lua_State* L) {
  lua_pushinteger(L, enter(L, 0).getSelectedSlot());
  return 1;
}

// Rejects NaN only; infinities pass.
bool isNumber(const Vec3& v) { return !std::isnan(v.x) && !std::isnan(v.y) && !std::isnan(v.z); }

// getRaycast(range, start?, direction?) -> hit, RaycastResult: the nearest hit within range along
// the direction (the view's unless given) from the start (the eye unless given), past the local
// character. A negative range casts backwards.
int getRaycast(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentRange(L, 1, 3);
  const float fRange = ScriptApi::checkFiniteNumber(L, 1);
  const MyPlayer& player = checkLocalPlayer(L);
  // Both defaults are read first, so a nil start can be followed by a direction of the script's
  // own.
  Vec3 start = player.getEyePosition(), direction = player.getViewDirection();
  if (!lua_isnoneornil(L, 2)) start = ScriptApi::checkVec3(L, 2);
  if (!lua_isnoneornil(L, 3)) direction = ScriptApi::checkVec3(L, 3);
  RaycastResult result;
  const float fLength2 = glm::dot(direction, direction);
  // All conditions for a cast meet in this one pointer: a NaN, a zero range, a direction too short
  // to normalise or a missing character leaves it null, and the script gets the result as
  // constructed.
  const std::shared_ptr<Character> pCharacter =
      isNumber(start) && isNumber(direction) && fRange != 0.0f && fLength2 > kMinDirectionLength2
          ? localCharacter(player)
          : nullptr;
  // The ray vector carries the range as its length: direction (0, 3, 4) with range 10 becomes (0,
  // 6, 8), and with range -10 (0, -6, -8).
  if (pCharacter)
    result = MyPlayer::raycast(start, direction / std::sqrt(fLength2) * fRange, pCharacter->getWorldId(),
                               pCharacter.get());
  lua_pushboolean(L, result.valid != 0);
  ScriptApi::pushRaycastResult(L, result);
  return 2;
}

// The closing null marks the end, since getClientRegistrations hands out a bare pointer without a
// count.
const LuaRegistrationFn s_arrClientRegistrations[] = {
    ScriptApi::registerLocalPlayerNamespace,   ScriptApi::registerGuiNamespace,
    ScriptApi::registerCameraNamespace,        ScriptApi::registerToolNamespace,
    ScriptApi::registerVisualizationNamespace, nullptr};

} // namespace

namespace ScriptApi {

bool registerLocalPlayerNamespace(LuaVM& vm) {
  static const luaL_Reg kFunctions[] = {{"getPlayer", getPlayer},
                                        {"getId", getId},
                                        {"getPosition", getPosition},
                                        {"getDirection", getDirection},
                                        {"getRight", getRight},
                                        {"getUp", getUp},
                                        {"getRaycastStart", getRaycastStart},
                                        {"getRaycast", getRaycast},
                                        {"getActiveItem", getActiveItem},
                                        {"getSelectedHotbarSlot", getSelectedHotbarSlot},
                                        {"setDirection", setDirection},
                                        {"setLockedControls", setLockedControls},
                                        {"getMouseDelta", getMouseDelta},
                                        {"getAimSensitivity", getAimSensitivity},
                                        {nullptr, nullptr}};
  vm.registerFunctions("bv.localPlayer", kFunctions);
  return true;
}

const LuaRegistrationFn* getClientRegistrations() { return s_arrClientRegistrations; }

} // namespace ScriptApi
