/*
 * Turns the engine's record of a cast into a Lua value that scripts can read but not write, and
 * leads back from it to the object that was hit. toScriptRaycastResult copies the vectors and
 * packs the hit's identity into 16 bytes laid out by kind, and pushRaycastResult places that copy
 * in a userdata. Member reads are served from the copy, while the methods unpack an id and ask the
 * manager of that kind on each call, so packing and methods must agree on the offsets.
 * Registration must come before the first push, which looks the metatable up by name.
 */
#include "scriptapi/ScriptApiRaycastResult.h"

#include "body/AreaTriggerManager.h"
#include "body/Joint.h"
#include "body/Lift.h"
#include "body/LiftManager.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableManager.h"
#include "physics/PhysicsTypes.h"
#include "script/LuaUserdataType.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiMembers.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiAreaTrigger.h"

#include <lua.hpp>

#include <cstring>
#include <new>
#include <ostream>

namespace {

constexpr char kName[] = "RaycastResult";
constexpr int32_t kTypeId = 10006;

using ScriptApi::ScriptRaycastResult;

Vec3 toVec3(const btVector3& v) { return Vec3(float(v.x()), float(v.y()), float(v.z())); }

// Reads through memcpy because the byte array promises no alignment for a 32-bit load. uOffset may
// be at most 12, or the read would run past the 16 bytes; the callers use 0 and 4.
uint32_t word(const ScriptRaycastResult& result, size_t uOffset) {
  uint32_t u = 0;
  std::memcpy(&u, result.objectReference.data() + uOffset, sizeof(u));
  return u;
}

void putWord(ScriptRaycastResult& result, size_t uOffset, uint32_t u) {
  std::memcpy(result.objectReference.data() + uOffset, &u, sizeof(u));
}

void printVec3(std::ostream& out, const char* szName, const Vec3& v) {
  out << "\n- " << szName << " < x = " << v.x << ", y = " << v.y << ", z = " << v.z << " >";
}

void printResult(void* pUserdata, std::ostream& out) {
  const auto& result = *static_cast<const ScriptRaycastResult*>(pUserdata);
  out << "<" << kName << ">";
  out << "\n- valid = " << (result.valid ? "true" : "false");
  printVec3(out, "originWorld", result.originWorld);
  printVec3(out, "directionWorld", result.directionWorld);
  printVec3(out, "normalWorld", result.normalWorld);
  printVec3(out, "normalLocal", result.normalLocal);
  printVec3(out, "pointWorld", result.pointWorld);
  printVec3(out, "pointLocal", result.pointLocal);
  out << "\n- type = " << ScriptApi::objectTypeName(result.type);
  out << "\n- fraction = " << result.fraction;
}

// The value is a self-contained copy, so it exists as long as Lua holds it; whether the object
// behind it still does is for the methods to find out.
bool resultExists(lua_State*) { return true; }

const LuaUserdataType s_type = {kName,   kTypeId, LuaUserdataScope::Everywhere, printResult, resultExists,
                                nullptr, nullptr};

int pushVec(lua_State* L, const Vec3& v) {
  ScriptApi::pushVec3(L, v);
  return 1;
}

// The getters below run with the member's name still on the stack at index 2, so they read index 1
// and make no argument count check.
const ScriptRaycastResult& self(lua_State* L) { return ScriptApi::checkRaycastResult(L, 1); }

// The members, read-only; each getter reads the result at index 1.
const LuaUserdataMember kMembers[] = {
    {"valid",
     [](lua_State* L) {
       lua_pushboolean(L, self(L).valid != 0);
       return 1;
     },
     nullptr},
    {"originWorld", [](lua_State* L) { return pushVec(L, self(L).originWorld); }, nullptr},
    {"directionWorld", [](lua_State* L) { return pushVec(L, self(L).directionWorld); }, nullptr},
    {"normalWorld", [](lua_State* L) { return pushVec(L, self(L).normalWorld); }, nullptr},
    {"normalLocal", [](lua_State* L) { return pushVec(L, self(L).normalLocal); }, nullptr},
    {"pointWorld", [](lua_State* L) { return pushVec(L, self(L).pointWorld); }, nullptr},
    {"pointLocal", [](lua_State* L) { return pushVec(L, self(L).pointLocal); }, nullptr},
    {"type",
     [](lua_State* L) {
       lua_pushstring(L, ScriptApi::objectTypeName(self(L).type));
       return 1;
     },
     nullptr},
    {"fraction",
     [](lua_State* L) {
       lua_pushnumber(L, self(L).fraction);
       return 1;
     },
     nullptr},
    {nullptr, nullptr, nullptr},
};

// Walks the table up to its row with a null name, so that row must stay last. Names match by exact
// case.
const LuaUserdataMember* findMember(const char* szKey) {
  for (const LuaUserdataMember* pRow = kMembers; pRow->szName != nullptr; ++pRow)
    if (std::strcmp(pRow->szName, szKey) == 0) return pRow;
  return nullptr;
}

int resultIndex(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 2);
  ScriptApi::checkRaycastResult(L, 1);
  const char* szKey = luaL_checkstring(L, 2);
  // Members come first, and other keys are looked up in the metatable, which is how r.getBody
  // yields a function. Keys that start with an underscore are refused there, so a script cannot
  // get at entries such as __index through the value.
  if (const LuaUserdataMember* pMember = findMember(szKey)) return pMember->fnGet(L);
  if (lua_getmetatable(L, 1)) {
    lua_getfield(L, -1, szKey);
    if (!lua_isnil(L, -1) && szKey[0] != '_') return 1;
  }
  return luaL_error(L, "Unknown member '%s' in userdata", szKey);
}

int resultNewIndex(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 3);
  const char* szKey = luaL_checkstring(L, 2);
  // Both outcomes raise, which keeps the value read-only; the search just picks the message, so a
  // script can tell a protected member from a misspelt one.
  if (findMember(szKey)) return luaL_error(L, "Cannot modify member '%s' in userdata", szKey);
  return luaL_error(L, "Unknown member '%s' in userdata", szKey);
}

// The methods: one argument, the result; nil unless the hit was of their kind and its object
// is still there.
const ScriptRaycastResult& methodResult(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  return ScriptApi::checkRaycastResult(L, 1);
}

bool isKind(const ScriptRaycastResult& result, PhysicsProxyType eType) {
  // The kind was narrowed to a byte when it was stored, so the enum value is narrowed the same way
  // before the comparison.
  return result.type == uint8_t(eType);
}

std::shared_ptr<RigidBody> hitBody(const ScriptRaycastResult& result) {
  if (!isKind(result, PhysicsProxyType::Body) || g_rigworkCreationManager == nullptr) return nullptr;
  std::shared_ptr<RigidBody> pBody = g_rigworkCreationManager->getBody(int32_t(word(result, 0)));
  // A body that is marked for destruction or unloading may still be in the manager; it is treated
  // as gone, so getBody and getShape both answer nil for it.
  return pBody && !pBody->wantsDestroyOrUnload() ? pBody : nullptr;
}

int getBody(lua_State* L) {
  const std::shared_ptr<RigidBody> pBody = hitBody(methodResult(L));
  if (!pBody) return lua_pushnil(L), 1;
  ScriptApi::pushIdUserdata(L, "Body", int32_t(pBody->getBodyId()));
  return 1;
}

int getShape(lua_State* L) {
  const ScriptRaycastResult& result = methodResult(L);
  const std::shared_ptr<RigidBody> pBody = hitBody(result);
  if (!pBody) return lua_pushnil(L), 1;
  const auto& vecShapes = g_rigworkCreationManager->getBodyChildShapes(pBody->getBodyId());
  const uint32_t uChild = word(result, 4);
  // The index dates from the cast while the list is the current one, and shapes may have gone in
  // between. Index 5 in a list that now holds four shapes gives nil instead of a read past the
  // end.
  const std::shared_ptr<ChildShape> pShape = uChild < vecShapes.size() ? vecShapes[uChild] : nullptr;
  if (!pShape || pShape->wantsDestroyOrUnload()) return lua_pushnil(L), 1;
  ScriptApi::pushShape(L, int32_t(pShape->getId()));
  return 1;
}

int getCharacter(lua_State* L) {
  const ScriptRaycastResult& result = methodResult(L);
  std::shared_ptr<Character> pCharacter;
  if (isKind(result, PhysicsProxyType::Character) && g_rigworkCharacterManager != nullptr)
    pCharacter = g_rigworkCharacterManager->getCharacter(int32_t(word(result, 0)));
  if (!pCharacter) return lua_pushnil(L), 1;
  ScriptApi::pushCharacter(L, pCharacter->getId());
  return 1;
}

int getJoint(lua_State* L) {
  const ScriptRaycastResult& result = methodResult(L);
  std::shared_ptr<Joint> pJoint;
  // Two proxy kinds count as joints and both keep the joint's id in the first word. Scripts see
  // one name for them, since objectTypeName gives "joint" for either.
  if ((isKind(result, PhysicsProxyType::Joint) || isKind(result, PhysicsProxyType::BodyJoint)) &&
      g_rigworkCreationManager != nullptr)
    pJoint = g_rigworkCreationManager->getJoint(word(result, 0));
  if (!pJoint) return lua_pushnil(L), 1;
  ScriptApi::pushIdUserdata(L, "Joint", int32_t(pJoint->getId()));
  return 1;
}

int getLiftData(lua_State* L) {
  const ScriptRaycastResult& result = methodResult(L);
  std::shared_ptr<Lift> pLift;
  if (isKind(result, PhysicsProxyType::Lift) && g_rigworkLiftManager != nullptr)
    pLift = g_rigworkLiftManager->getLift(word(result, 0));
  if (!pLift) {
    // Two nils are pushed so that the method returns two values on both paths, as in local lift,
    // flag = r:getLiftData().
    lua_pushnil(L);
    lua_pushnil(L);
    return 2;
  }
  ScriptApi::pushLift(L, int32_t(pLift->getId()));
  // Byte 4 is the flag that toScriptRaycastResult stored as 0 or 1, not a whole word as the child
  // index of a body is.
  lua_pushboolean(L, result.objectReference[4] != 0);
  return 2;
}

int getHarvestable(lua_State* L) {
  const ScriptRaycastResult& result = methodResult(L);
  std::shared_ptr<Harvestable> pHarvestable;
  if (isKind(result, PhysicsProxyType::Harvestable) && g_rigworkHarvestableManager != nullptr)
    pHarvestable = g_rigworkHarvestableManager->getHarvestable(int32_t(word(result, 0)));
  if (!pHarvestable) return lua_pushnil(L), 1;
  ScriptApi::pushHarvestable(L, int32_t(pHarvestable->getId()));
  return 1;
}

int getAreaTrigger(lua_State* L) {
  const ScriptRaycastResult& result = methodResult(L);
  const bool bFound = isKind(result, PhysicsProxyType::AreaTrigger) &&
                      g_rigworkAreaTriggerManager != nullptr &&
                      g_rigworkAreaTriggerManager->findAreaTrigger(word(result, 0), true) != nullptr;
  if (!bFound) return lua_pushnil(L), 1;
  ScriptApi::pushAreaTrigger(L, int32_t(word(result, 0)));
  return 1;
}

} // namespace

namespace ScriptApi {

const char* objectTypeName(uint8_t uType) {
  // Takes the raw byte because that is what a result stores. The names are string literals, so the
  // returned pointer stays valid for good, and values outside the listed kinds fall through to
  // "unknown".
  switch (PhysicsProxyType(uType)) {
  case PhysicsProxyType::Limiter:
    return "limiter";
  case PhysicsProxyType::TerrainSurface:
    return "terrainSurface";
  case PhysicsProxyType::TerrainAsset:
    return "terrainAsset";
  case PhysicsProxyType::Body:
    return "body";
  case PhysicsProxyType::BodyJoint:
  case PhysicsProxyType::Joint:
    return "joint";
  case PhysicsProxyType::Lift:
    return "lift";
  case PhysicsProxyType::Character:
    return "character";
  case PhysicsProxyType::Harvestable:
    return "harvestable";
  case PhysicsProxyType::Ragdoll:
    return "ragdoll";
  case PhysicsProxyType::AreaTrigger:
    return "areaTrigger";
  case PhysicsProxyType::Vision:
    return "vision";
  case PhysicsProxyType::VoxelTerrain:
    return "voxelTerrain";
  case PhysicsProxyType::TunnelCatcher:
    return "tunnelCatcher";
  default:
    return "unknown";
  }
}

ScriptRaycastResult toScriptRaycastResult(const RaycastResult& result) {
  ScriptRaycastResult out;
  out.valid = result.valid;
  out.originWorld = toVec3(result.originWorld);
  out.directionWorld = toVec3(result.directionWorld);
  out.normalWorld = toVec3(result.normalWorld);
  out.normalLocal = toVec3(result.normalLocal);
  out.pointWorld = toVec3(result.pointWorld);
  out.pointLocal = toVec3(result.pointLocal);
  out.type = uint8_t(result.type);
  out.fraction = result.fraction;
  // The kind decides the layout, and bytes that are not written stay zero. A hit on child 2 of
  // body 7 puts 7 in bytes 0 to 3 and 2 in bytes 4 to 7; getShape reads them back from the same
  // offsets.
  switch (result.type) {
  case PhysicsProxyType::Body:
    putWord(out, 0, result.objectId);
    putWord(out, 4, result.childIndex);
    break;
  case PhysicsProxyType::Lift:
    putWord(out, 0, result.objectId);
    out.objectReference[4] = uint8_t(result.childIndex != 0);
    break;
  case PhysicsProxyType::TerrainAsset:
    out.objectReference = result.assetId;
    break;
  case PhysicsProxyType::Limiter:
  case PhysicsProxyType::VoxelTerrain:
    // Stores the bytes of the pointer itself as an identity. The methods in this file do not read
    // them back for these two kinds, and the pointer is not followed here.
    std::memcpy(out.objectReference.data(), &result.pProxy, sizeof(result.pProxy));
    break;
  default:
    putWord(out, 0, result.objectId);
    break;
  }
  return out;
}

void pushRaycastResult(lua_State* L, const RaycastResult& result) {
  void* pStorage = lua_newuserdata(L, sizeof(ScriptRaycastResult));
  // Constructs the copy in memory that Lua owns and will free. The struct holds plain numbers and
  // arrays, so it needs no destructor call and no __gc entry; a member that owns memory would
  // change that.
  new (pStorage) ScriptRaycastResult(toScriptRaycastResult(result));
  luaL_getmetatable(L, kName);
  lua_setmetatable(L, -2);
}

const ScriptRaycastResult& checkRaycastResult(lua_State* L, int iIndex) {
  // The reference points into the userdata, so it holds while the value stays reachable, for
  // instance as an argument of the running call.
  return *static_cast<const ScriptRaycastResult*>(luaL_checkudata(L, iIndex, kName));
}

bool registerRaycastResultKind(LuaVM& vm) {
  static const luaL_Reg kMethods[] = {{"getBody", getBody},
                                      {"getShape", getShape},
                                      {"getCharacter", getCharacter},
                                      {"getJoint", getJoint},
                                      {"getLiftData", getLiftData},
                                      {"getHarvestable", getHarvestable},
                                      {"getAreaTrigger", getAreaTrigger},
                                      {nullptr, nullptr}};
  static const luaL_Reg kMetaMethods[] = {
      {"__index", resultIndex}, {"__newindex", resultNewIndex}, {nullptr, nullptr}};
  // This kind brings its own __index and __newindex, so kMembers takes effect through findMember;
  // recordMembers is handed the same table afterwards.
  vm.registerUserdataType(s_type, kMethods, kMetaMethods);
  recordMembers(kName, kMembers);
  return true;
}

} // namespace ScriptApi
