#include "scriptapi/ScriptApiHarvestable.h"

#include "core/Log.h"
#include "core/Uuid.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableManager.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiPush.h"

#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

constexpr char kTypeName[] = "Harvestable";
// Every harvestable a script makes has the cell ratio as its scale.
constexpr float kScriptScale = 0.25f;

bool absent(lua_State* L, int iIndex) { return lua_gettop(L) < iIndex || lua_isnil(L, iIndex); }

const float* checkFloats(lua_State* L, int iIndex, const char* szKind) {
  return static_cast<const float*>(luaL_checkudata(L, iIndex, szKind));
}

// Placements reach the physics world: only finite values pass.
Vec3 checkFiniteVec3(lua_State* L, int iIndex) {
  const float* p = checkFloats(L, iIndex, "Vec3");
  if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
    luaL_error(L, "Expected a finite Vec3 as argument %d", iIndex);
  return Vec3(p[0], p[1], p[2]);
}

Quat checkFiniteQuat(lua_State* L, int iIndex) {
  const float* p = checkFloats(L, iIndex, "Quat");
  for (int i = 0; i < 4; ++i)
    if (!std::isfinite(p[i])) luaL_error(L, "Expected a finite Quat as argument %d", iIndex);
  return Quat(p[3], p[0], p[1], p[2]);
}

Quat optFiniteQuat(lua_State* L, int iIndex) {
  return absent(L, iIndex) ? Quat(1.0f, 0.0f, 0.0f, 0.0f) : checkFiniteQuat(L, iIndex);
}

// Created ones are found while they still wait in the manager's queue.
Harvestable& checkHarvestable(lua_State* L, int iIndex) {
  const int32_t iId = ScriptApi::checkHandle(L, iIndex, kTypeName);
  std::shared_ptr<Harvestable> pHarvestable;
  if (g_rigworkHarvestableManager) {
    pHarvestable = g_rigworkHarvestableManager->getHarvestable(iId);
    if (!pHarvestable) pHarvestable = g_rigworkHarvestableManager->findQueuedHarvestable(iId);
  }
  if (!pHarvestable) luaL_error(L, "%s does not exist", kTypeName);
  return *pHarvestable;
}

int64_t checkIndex(lua_State* L, int iIndex) {
  if (!lua_isnumber(L, iIndex)) ScriptApi::checkType(L, iIndex, LUA_TNUMBER, "integer");
  return int64_t(lua_tointeger(L, iIndex));
}

// bv.harvestable.create(uuid, position [, rotation [, slopeNormal]]) -> Harvestable or nil
int create(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentRange(L, 2, 4);
  Uuid type;
  std::memcpy(type.m_arrBytes.data(), luaL_checkudata(L, 1, "Uuid"), type.m_arrBytes.size());
  const Vec3 position = checkFiniteVec3(L, 2);
  const Quat rotation = optFiniteQuat(L, 3);
  const Vec3 slopeNormal = absent(L, 4) ? Vec3(0.0f, 0.0f, 1.0f) : checkFiniteVec3(L, 4);
  const uint16_t uWorldId = ScriptApi::checkScriptWorld(L);
  std::shared_ptr<Harvestable> pHarvestable =
      g_rigworkHarvestableManager ? g_rigworkHarvestableManager->createHarvestable(
                                        uWorldId, type, position, rotation, Vec3(kScriptScale), slopeNormal)
                                  : nullptr;
  if (!pHarvestable) {
    lua_pushnil(L);
    return 1;
  }
  const int32_t iId = int32_t(pHarvestable->getId());
  g_rigworkHarvestableManager->queueHarvestable(std::move(pHarvestable));
  ScriptApi::pushHarvestable(L, iId);
  return 1;
}

int getId(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  lua_pushinteger(L, ScriptApi::checkHandle(L, 1, kTypeName));
  return 1;
}

int getPosition(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  ScriptApi::pushVec3(L, checkHarvestable(L, 1).m_vPosition);
  return 1;
}

int getRotation(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  ScriptApi::pushQuat(L, checkHarvestable(L, 1).m_qRotation);
  return 1;
}

// Only a kinematic harvestable moves; its physics follows at the next tick.
template <typename T, T (*fnCheck)(lua_State*, int)>
int moveKinematic(lua_State* L, const char* sFunction, T Harvestable::*pMember) {
  ScriptApi::checkArgumentCount(L, 2);
  Harvestable& harvestable = checkHarvestable(L, 1);
  const T value = fnCheck(L, 2);
  if (!harvestable.isKinematic()) {
    if (g_bDevMode)
      RW_LOG_ERROR(sFunction, " failed for a harvestable with uuid: ", harvestable.m_uidType.toString(), ". ",
                   sFunction, " only works on harvestables that are loaded as kinematic.");
    return 0;
  }
  harvestable.*pMember = value;
  harvestable.m_bMoved = true;
  return 0;
}

int setPosition(lua_State* L) {
  return moveKinematic<Vec3, checkFiniteVec3>(L, "setPosition", &Harvestable::m_vPosition);
}

int setRotation(lua_State* L) {
  return moveKinematic<Quat, checkFiniteQuat>(L, "setRotation", &Harvestable::m_qRotation);
}

int getPoseWeight(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 2);
  const Harvestable& harvestable = checkHarvestable(L, 1);
  const int64_t iIndex = checkIndex(L, 2);
  const int iCount = int(harvestable.m_vecPoseWeights.size());
  if (iIndex < 0 || iIndex >= iCount)
    luaL_error(L, "Pose weight index out of range! (index %d, range %d)", int(iIndex), iCount);
  lua_pushnumber(L, harvestable.m_vecPoseWeights[size_t(iIndex)]);
  return 1;
}

int setPoseWeight(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 3);
  Harvestable& harvestable = checkHarvestable(L, 1);
  const int64_t iIndex = checkIndex(L, 2);
  const int iCount = int(harvestable.m_vecPoseWeights.size());
  if (iIndex < 0 || iIndex >= iCount)
    luaL_error(L, "Pose weight index out of range! index %d, count %d", int(iIndex), iCount);
  harvestable.setPoseWeight(size_t(iIndex), ScriptApi::checkFiniteNumber(L, 3));
  return 0;
}

int getColor(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  ScriptApi::pushColor(L, checkHarvestable(L, 1).m_color);
  return 1;
}

int setColor(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 2);
  Harvestable& harvestable = checkHarvestable(L, 1);
  const float* p = checkFloats(L, 2, "Color");
  harvestable.setColor(Color{p[0], p[1], p[2], p[3]});
  return 0;
}

int getUvFrameIndex(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  lua_pushinteger(L, checkHarvestable(L, 1).m_uUvFrameIndex);
  return 1;
}

int setUvFrameIndex(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 2);
  Harvestable& harvestable = checkHarvestable(L, 1);
  harvestable.setUvFrameIndex(uint8_t(checkIndex(L, 2) & 0xFF));
  return 0;
}

const luaL_Reg s_arrMethods[] = {{"getId", getId},
                                 {"getPosition", getPosition},
                                 {"setPosition", setPosition},
                                 {"getRotation", getRotation},
                                 {"setRotation", setRotation},
                                 {"getPoseWeight", getPoseWeight},
                                 {"setPoseWeight", setPoseWeight},
                                 {"getColor", getColor},
                                 {"setColor", setColor},
                                 {"getUvFrameIndex", getUvFrameIndex},
                                 {"setUvFrameIndex", setUvFrameIndex},
                                 {nullptr, nullptr}};

} // namespace

namespace ScriptApi {

bool registerHarvestableNamespace(LuaVM& vm) {
  static const luaL_Reg functions[] = {{"getId", getId},
                                       {"create", create},
                                       {"createHarvestable", create},
                                       {"getPosition", getPosition},
                                       {"getRotation", getRotation},
                                       {"getPoseWeight", getPoseWeight},
                                       {"setPoseWeight", setPoseWeight},
                                       {"getColor", getColor},
                                       {"setColor", setColor},
                                       {"getUvFrameIndex", getUvFrameIndex},
                                       {"setUvFrameIndex", setUvFrameIndex},
                                       {nullptr, nullptr}};
  vm.registerFunctions("bv.harvestable", functions);
  return true;
}

const luaL_Reg* getHarvestableMethods() { return s_arrMethods; }

} // namespace ScriptApi
