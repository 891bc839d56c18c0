/*
 * Serves the render queries and the one render setting that Lua scripts reach as bv.render. Each
 * binding checks its arguments through ScriptApi, looks up the game global it needs at the moment
 * of the call, pushes its results and returns how many there are. Nothing is kept here between
 * calls. A missing global ends in a fallback value, a skipped write or a script error, depending
 * on the function.
 */
#include "Boltvale/bindings/wrap_Render.h"

#include "Boltvale/game/GameStartupParams.h"
#include "Boltvale/game/GameState.h"
#include "Boltvale/net/ClientHooks.h"
#include "core/GameSettings.h"
#include "core/net/SharedCore.h"
#include "gameplay/GameScript.h"
#include "script/ScriptApi.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <lua.hpp>

namespace {

int setOutdoorLighting(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  const float fValue = ScriptApi::checkFiniteNumber(L, 1);
  if (GameScript* pScript = SharedCore::getGameScript()) pScript->m_outdoorLighting = fValue;
  return 0;
}

int getOutdoorLighting(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  const GameScript* pScript = SharedCore::getGameScript();
  // Without a game script the answer is 0.5, the value the setting starts from, so a script gets a
  // number either way.
  lua_pushnumber(L, pScript != nullptr ? pScript->m_outdoorLighting : 0.5f);
  return 1;
}

// The running game's view distance: 2000 in the challenge modes, else the "DrawDistance" step.
int getDrawDistance(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  const GameState* pState = g_rigworkCurrentGameState;
  const GameStartupParams* pParams = pState != nullptr ? pState->getStartupParams() : nullptr;
  if (g_rigworkGameSettings == nullptr || pParams == nullptr)
    return luaL_error(L, "Could not get draw distance");
  lua_pushnumber(L, g_rigworkGameSettings->getDrawDistance(int(pParams->m_gameInfo.m_eGameMode)));
  return 1;
}

int isOutdoor(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  bool bOutdoor = false;
  if (g_rigworkWorldManager != nullptr) {
    // The id is signed so that a negative value can mean no world. It has to be tested before the
    // cast, since -1 as uint16_t would be looked up as world 65535.
    const int16_t iShown = shownWorldIdOrNone();
    const std::shared_ptr<World> pWorld =
        iShown >= 0 ? g_rigworkWorldManager->getWorld(uint16_t(iShown)) : nullptr;
    bOutdoor = pWorld && pWorld->m_terrainInfo.worldType == 0;
  }
  lua_pushboolean(L, bOutdoor);
  return 1;
}

// getScreenCoordinatesFromWorldPosition(position, width, height) -> x, y: through the current
// game state's view and projection; nothing guards a point in the camera's plane.
int getScreenCoordinatesFromWorldPosition(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 3);
  const Vec3 position = ScriptApi::checkVec3(L, 1);
  const float fWidth = float(ScriptApi::checkInteger(L, 2));
  const float fHeight = float(ScriptApi::checkInteger(L, 3));
  GameState* pState = g_rigworkCurrentGameState;
  const Mat4 view = pState != nullptr ? pState->getViewMatrix() : Mat4::identity;
  const Mat4 projection = pState != nullptr ? pState->getProjectionMatrix() : Mat4::identity;
  const glm::vec4 eye = glm::mat4(view) * glm::vec4(position, 1.0f);
  const glm::vec4 clip = glm::mat4(projection) * glm::vec4(eye.x, eye.y, eye.z, 1.0f);
  // Dividing by w gives -1 to 1 across the view, which is then scaled to the size passed in: 0 at
  // width 1920 gives (0 + 1) * 0.5 * 1920 = 960. The y axis is flipped, so 1 lands on row 0 and -1
  // on the full height.
  lua_pushnumber(L, (clip.x / clip.w + 1.0f) * 0.5f * fWidth);
  lua_pushnumber(L, (1.0f - clip.y / clip.w) * 0.5f * fHeight);
  return 2;
}

} // namespace

namespace ScriptApi {

bool registerRenderNamespace(LuaVM& vm) {
  static const luaL_Reg kFunctions[] = {
      {"setOutdoorLighting", setOutdoorLighting},
      {"getOutdoorLighting", getOutdoorLighting},
      {"getDrawDistance", getDrawDistance},
      {"isOutdoor", isOutdoor},
      {"getScreenCoordinatesFromWorldPosition", getScreenCoordinatesFromWorldPosition},
      {nullptr, nullptr}};
  vm.registerFunctions("bv.render", kFunctions);
  return true;
}

} // namespace ScriptApi
