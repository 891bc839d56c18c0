/*
 * Lets client scripts steer what the game draws over the world: the lift, a shown creation, cell
 * markers, blueprint ghosts and builder guides. The lift and creation setters are open to Tool
 * callbacks alone and write straight into the global Visualization. Ghosts live in a pool inside
 * it, and a script holds a userdata with just a 32-bit handle. Creating one allocates a slot,
 * fills it and pushes the handle; each later method resolves the handle again through ghost(), so
 * a handle whose slot is gone does nothing.
 */
#include "Boltvale/bindings/wrap_Visualization.h"

#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/Util.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "script/LuaCallRecord.h"
#include "script/LuaManager.h"
#include "script/LuaUserdataType.h"
#include "script/LuaVM.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiMembers.h"
#include "script/ScriptApiPush.h"
#include "script/ScriptUtils.h"
#include "scriptapi/ScriptApiHandles.h"
#include "visualization/Visualization.h"

#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <ostream>
#include <vector>

namespace {

// A tool script's client callback with one argument; the visualisation, when the game has one.
Visualization* enterToolCall(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  // What counts is the class of the script whose callback is running now. With no Lua manager that
  // cannot be known, so it is refused with the same error.
  if (g_rigworkLuaManager == nullptr ||
      g_rigworkLuaManager->getCallbackState().uClassId != LuaScriptClassId::Tool)
    luaL_error(L, "Sandbox violation: mismatching scriptTypeID.");
  ScriptApi::checkArgumentCount(L, 1);
  // This may be null. The setters read their argument first and test the pointer afterwards, so a
  // wrong argument raises an error whether or not there is a visualisation.
  return g_rigworkVisualization;
}

// An optional boolean: nil or none is false, another non-boolean an error.
bool optBoolean(lua_State* L, int iIndex) {
  if (lua_isnoneornil(L, iIndex)) return false;
  ScriptApi::checkType(L, iIndex, LUA_TBOOLEAN, "boolean");
  return lua_toboolean(L, iIndex) != 0;
}

int setLiftPosition(lua_State* L) {
  Visualization* pVisualization = enterToolCall(L);
  const Vec3 cell = *static_cast<const Vec3*>(luaL_checkudata(L, 1, "Vec3"));
  // NaN and infinity have no integer value and converting them is undefined, so they are refused
  // before the casts. The casts then drop the fraction towards zero: 2.9 becomes cell 2 and -2.9
  // becomes cell -2.
  if (!std::isfinite(cell.x) || !std::isfinite(cell.y) || !std::isfinite(cell.z))
    return luaL_error(L, "finite number expected, got %s", "Vec3");
  if (pVisualization != nullptr)
    pVisualization->setLiftPosition(Vec3i(int32_t(cell.x), int32_t(cell.y), int32_t(cell.z)));
  return 0;
}

int setLiftLevel(lua_State* L) {
  Visualization* pVisualization = enterToolCall(L);
  const int32_t iLevel = int32_t(ScriptApi::checkInteger(L, 1));
  if (pVisualization != nullptr) pVisualization->setLiftLevel(iLevel);
  return 0;
}

int setLiftValid(lua_State* L) {
  Visualization* pVisualization = enterToolCall(L);
  const bool bValid = optBoolean(L, 1);
  if (pVisualization != nullptr) pVisualization->setLiftValid(bValid);
  return 0;
}

int setLiftVisible(lua_State* L) {
  Visualization* pVisualization = enterToolCall(L);
  const bool bVisible = optBoolean(L, 1);
  if (pVisualization != nullptr) pVisualization->setLiftVisible(bVisible);
  return 0;
}

// ---- blueprint ghosts and builder guides -------------------------------------------------------

constexpr char kBlueprintVisualization[] = "BlueprintVisualization";

// The userdata is nothing but the four bytes of the handle, written by pushBlueprintVisualization.
// Callers must have checked the type with luaL_checkudata first, since any pointer would be read
// as a handle here.
uint32_t handleOf(const void* pUserdata) {
  uint32_t uHandle = 0;
  std::memcpy(&uHandle, pUserdata, sizeof(uHandle));
  return uHandle;
}

void printBlueprintVisualization(void* pUserdata, std::ostream& out) {
  out << "{<" << kBlueprintVisualization << ">, id = " << handleOf(pUserdata) << "}";
}

bool blueprintVisualizationExists(lua_State*) { return false; }

// Never written into script data: a ghost lives only with the client that made it.
const LuaUserdataType s_blueprintType{kBlueprintVisualization,
                                      LuaUserdataTypeId::BlueprintVisualization,
                                      LuaUserdataScope::ClientInterface,
                                      printBlueprintVisualization,
                                      blueprintVisualizationExists,
                                      nullptr,
                                      nullptr};

// The metatable is fetched by the type's name, the same name luaL_checkudata compares in ghost().
// Without it the userdata would be refused by all ghost methods.
void pushBlueprintVisualization(lua_State* L, uint32_t uHandle) {
  std::memcpy(lua_newuserdata(L, sizeof(uHandle)), &uHandle, sizeof(uHandle));
  luaL_getmetatable(L, kBlueprintVisualization);
  lua_setmetatable(L, -2);
}

// The pool, when the game has a visualisation.
BlueprintVisualizationManager* blueprintPool() {
  return g_rigworkVisualization != nullptr ? &g_rigworkVisualization->getBlueprints() : nullptr;
}

// A slot for the calling script's world, or the script error of a full pool.
uint32_t allocateGhost(lua_State* L, BlueprintVisualizationManager& pool) {
  // The world is settled first, so a script without one fails before a slot has been taken.
  const uint16_t uWorld = ScriptApi::checkScriptWorld(L);
  const uint32_t uHandle = pool.allocate(int16_t(uWorld));
  // luaL_error does not return, so the handle given back always belongs to an allocated slot.
  if (uHandle == BlueprintVisualizationManager::kNoHandle)
    luaL_error(L, "Failed to create blueprint, out of handles!");
  return uHandle;
}

// bv.visualization.createBlueprint(path or table) -> BlueprintVisualization: a ghost of the
// blueprint at the origin, placed by its setters; an unreadable file gives an empty ghost.
int createBlueprint(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  const int iType = lua_type(L, 1);
  if (iType != LUA_TSTRING && iType != LUA_TTABLE)
    return luaL_error(L,
                      "Failed to create blueprint, input is not a .blueprint file path or blueprint table!");
  BlueprintVisualizationManager* pPool = blueprintPool();
  if (pPool == nullptr) {
    // The world check runs here as well, so a script without a world gets the same error with or
    // without a pool. After that, a missing pool is reported like a full one.
    ScriptApi::checkScriptWorld(L);
    return luaL_error(L, "Failed to create blueprint, out of handles!");
  }
  const uint32_t uHandle = allocateGhost(L, *pPool);
  Json::Value blueprint;
  bool bRead = false;
  if (iType == LUA_TSTRING) {
    const std::string sPath = ScriptApi::checkPathArgument(L, 1);
    bRead = loadJsonFile(sPath, blueprint);
  } else {
    // A table needs no file and is converted as it stands, so this branch always goes on to fill
    // the slot.
    ScriptUtils::toJson(L, blueprint, 1);
    bRead = true;
  }
  if (bRead)
    if (BlueprintVisualization* pSlot = pPool->get(uHandle)) pSlot->loadFromJson(blueprint);
  // The slot is put forward for adding only after its content is loaded. It happens for an
  // unreadable file too, so the script still gets a handle on which the setters work.
  pPool->requestAdd(uHandle);
  pushBlueprintVisualization(L, uHandle);
  return 1;
}

// bv.visualization.createBuilderGuide(path, host shape [, lenient [, effect]]) ->
// BlueprintVisualization: the guide is built at the next visualisation update and rebuilt on
// every updateBuilderGuide.
int createBuilderGuide(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentRange(L, 2, 4);
  const std::string sPath = ScriptApi::checkPathArgument(L, 1);
  const std::shared_ptr<ChildShape> pHost = ScriptApi::checkShape(L, 2);
  const bool bLenient = ScriptApi::optBoolean(L, 3, false);
  const std::string sEffect = lua_isnoneornil(L, 4) ? std::string() : ScriptApi::checkString(L, 4);
  BlueprintVisualizationManager* pPool = blueprintPool();
  if (pPool == nullptr) {
    ScriptApi::checkScriptWorld(L);
    return luaL_error(L, "Failed to create blueprint, out of handles!");
  }
  // All arguments have been read by now, so a wrong path or host raises an error before a slot is
  // used up.
  const uint32_t uHandle = allocateGhost(L, *pPool);
  pPool->createBuilderGuide(uHandle, pHost, sPath, bLenient, sEffect);
  pushBlueprintVisualization(L, uHandle);
  return 1;
}

// The method's slot (null for a stale handle, which every method ignores).
BlueprintVisualization* ghost(lua_State* L, int iArguments, uint32_t* pHandle = nullptr) {
  // iArguments counts the ghost itself, so a setter with one value passes 2. The slot pointer is
  // looked up afresh for each call and should not be kept beyond it.
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, iArguments);
  const uint32_t uHandle = handleOf(luaL_checkudata(L, 1, kBlueprintVisualization));
  // Updating and destroying are asked of the pool by handle, not by slot, so those two callers
  // need the number as well. It is written even when the slot turns out to be gone; they use it
  // only when the result is not null.
  if (pHandle != nullptr) *pHandle = uHandle;
  BlueprintVisualizationManager* pPool = blueprintPool();
  return pPool != nullptr ? pPool->get(uHandle) : nullptr;
}

int ghostSetPosition(lua_State* L) {
  BlueprintVisualization* pGhost = ghost(L, 2);
  // The value is read before the slot is tested, so a wrong argument raises an error even on a
  // stale handle.
  const Vec3 position = ScriptApi::checkVec3(L, 2);
  if (pGhost != nullptr) pGhost->setPosition(position);
  return 0;
}

int ghostSetRotation(lua_State* L) {
  BlueprintVisualization* pGhost = ghost(L, 2);
  const Quat rotation = ScriptApi::checkQuat(L, 2);
  if (pGhost != nullptr) pGhost->setRotation(rotation);
  return 0;
}

int ghostSetScale(lua_State* L) {
  BlueprintVisualization* pGhost = ghost(L, 2);
  const Vec3 scale = ScriptApi::checkVec3(L, 2);
  if (pGhost != nullptr) pGhost->setScale(scale);
  return 0;
}

int ghostUpdateBuilderGuide(lua_State* L) {
  uint32_t uHandle = 0;
  // A non-null slot can only have come from an existing pool, so blueprintPool() needs no test of
  // its own here or in ghostDestroy.
  if (ghost(L, 1, &uHandle) != nullptr) blueprintPool()->requestUpdate(uHandle);
  return 0;
}

int ghostDestroy(lua_State* L) {
  uint32_t uHandle = 0;
  // Calling destroy again once the slot has gone finds no slot and does nothing, so scripts need
  // not track whether they already did it.
  if (ghost(L, 1, &uHandle) != nullptr) blueprintPool()->requestDestroy(uHandle);
  return 0;
}

// Compares handles, so two userdata objects for one ghost are equal in Lua. The pool is not asked,
// and the answer stays the same after the ghost is gone.
int ghostEq(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 2);
  lua_pushboolean(L, handleOf(luaL_checkudata(L, 1, kBlueprintVisualization)) ==
                         handleOf(luaL_checkudata(L, 2, kBlueprintVisualization)));
  return 1;
}

// The most bodies one shown creation takes: each is drawn every frame.
constexpr size_t kMaxShownBodies = 16384;

int setCreationBodies(lua_State* L) {
  Visualization* pVisualization = enterToolCall(L);
  ScriptApi::checkType(L, 1, LUA_TTABLE, "table");
  std::vector<CreationVisualization::BodyRef> vecBodies;
  for (ScriptApi::TableWalk walk(L, 1, "bv.visualization.setCreationBodies", kMaxShownBodies); walk.next();) {
    luaL_checkudata(L, -1, "Body");
    // A body that no longer exists is left out without an error, while an entry of another type
    // raises one. Only the id and revision are noted, so the list does not keep a body alive.
    if (const std::shared_ptr<RigidBody> pBody = ScriptApi::checkBody(L, lua_gettop(L), false))
      vecBodies.push_back({pBody->getBodyId(), pBody->getRevision(), 0});
    lua_pop(L, 1);
  }
  if (pVisualization != nullptr) {
    // The hash is taken in a statement of its own because the list is moved into setBodies: inside
    // one call the vector could already be emptied when the hash is computed. An empty table
    // passes on an empty list.
    const uint32_t uHash = CreationVisualization::listHash(vecBodies);
    pVisualization->getCreationVisualization().setBodies(std::move(vecBodies), uHash);
  }
  return 0;
}

int setCreationVisible(lua_State* L) {
  Visualization* pVisualization = enterToolCall(L);
  const bool bVisible = optBoolean(L, 1);
  if (pVisualization != nullptr) pVisualization->setCreationVisible(bVisible);
  return 0;
}

int setCreationValid(lua_State* L) {
  // Repeats the checks of enterToolCall because that one accepts exactly one argument, and this
  // takes an optional second.
  ScriptApi::checkClientSandbox(L);
  if (g_rigworkLuaManager == nullptr ||
      g_rigworkLuaManager->getCallbackState().uClassId != LuaScriptClassId::Tool)
    return luaL_error(L, "Sandbox violation: mismatching scriptTypeID.");
  ScriptApi::checkArgumentRange(L, 1, 2);
  const bool bValid = optBoolean(L, 1), bSecond = optBoolean(L, 2);
  // Packs the two answers as bits that are set when something is wrong: 1 for a false first
  // argument, 2 for a false second. So (true, true) gives 0, (false, true) gives 1, (true) alone
  // gives 2 because an omitted argument reads as false, and (false, false) gives 3.
  if (g_rigworkVisualization != nullptr)
    g_rigworkVisualization->getCreationVisualization().setValidity(
        true, uint8_t((bSecond ? 0 : 2) + (bValid ? 0 : 1)));
  return 0;
}

int setCreationFreePlacement(lua_State* L) {
  Visualization* pVisualization = enterToolCall(L);
  const bool bFree = optBoolean(L, 1);
  if (pVisualization != nullptr)
    pVisualization->getCreationVisualization().setMode(bFree ? CreationVisualization::kFreePlacement
                                                             : CreationVisualization::kOwnTransforms);
  return 0;
}

int setCreationFreePlacementPosition(lua_State* L) {
  Visualization* pVisualization = enterToolCall(L);
  const Vec3 position = ScriptApi::checkVec3(L, 1);
  if (pVisualization != nullptr)
    pVisualization->getCreationVisualization().setFreePlacementPosition(position);
  return 0;
}

int setCreationFreePlacementRotation(lua_State* L) {
  Visualization* pVisualization = enterToolCall(L);
  const int32_t iRotation = int32_t(ScriptApi::checkInteger(L, 1));
  if (pVisualization != nullptr)
    pVisualization->getCreationVisualization().setFreePlacementRotation(iRotation);
  return 0;
}

// bv.visualization.setBlockVisualization(cell [, invalid [, host]]): a one-cell marker for the next
// frame at the cell's centre; on a Shape or Joint host in that body's frame and turned with it.
int setBlockVisualization(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentRange(L, 1, 3);
  const Vec3 cell = ScriptApi::checkVec3(L, 1);
  const bool bInvalid = optBoolean(L, 2);
  std::shared_ptr<RigidBody> pBody;
  // The host decides the frame of the marker. A Lift is accepted but sets no body, so its marker
  // is placed in world coordinates, as without a host.
  if (lua_type(L, 3) == LUA_TUSERDATA) {
    const char* szType = ScriptApi::typeNameOf(L, 3);
    if (std::strcmp(szType, "Shape") == 0) {
      pBody = ScriptApi::checkShape(L, 3)->getBody();
    } else if (std::strcmp(szType, "Joint") == 0) {
      const std::shared_ptr<Joint> pJoint = ScriptApi::checkJoint(L, 3);
      // A joint is placed through the shape it names as its A side. If that shape is gone, pBody
      // stays null and the cell is taken as a world cell.
      const std::shared_ptr<ChildShape> pHost =
          g_rigworkCreationManager != nullptr ? g_rigworkCreationManager->getChildShape(pJoint->m_uShapeAId)
                                              : nullptr;
      if (pHost) pBody = pHost->getBody();
    } else if (std::strcmp(szType, "Lift") != 0) {
      return luaL_error(L, "Invalid userdata passed in, expected Shape, Joint or Lift");
    }
  } else if (!lua_isnoneornil(L, 3)) {
    return luaL_error(L, "Expected userdata, got %s", ScriptApi::typeNameOf(L, 3));
  }
  Visualization::BlockRequest request;
  // A cell is a quarter of a world unit wide, and half of that moves from its corner to its
  // centre: cell (4, 0, -1) gives (1.125, 0.125, -0.125).
  request.position = cell * 0.25f + Vec3(0.125f);
  request.bInvalid = bInvalid;
  if (pBody) {
    const btTransform transform = pBody->getTickTransform();
    // The centre must be computed in the body's frame first and transformed afterwards. For an
    // unturned body at x = 10, cell 4 lands at 10 + 1.125 = 11.125.
    const btVector3 centre =
        transform * btVector3(request.position.x, request.position.y, request.position.z);
    const btQuaternion turn = transform.getRotation();
    request.position = Vec3(float(centre.x()), float(centre.y()), float(centre.z()));
    // The order matters: w goes first here, while Bullet's own quaternion constructor takes it
    // last.
    request.rotation = Quat(float(turn.w()), float(turn.x()), float(turn.y()), float(turn.z()));
  }
  if (g_rigworkVisualization != nullptr) g_rigworkVisualization->addBlockRequest(request);
  return 0;
}

// bv.visualization.getShapePlacementVisualization() -> {worldPosition, worldRotation, shapeUuid,
// isLegalPlacement} of the placement ghost, or nil while it shows no placement.
int getShapePlacementVisualization(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 0);
  // A missing visualisation is an error here, which keeps nil free to mean that there is no
  // placement to report.
  if (g_rigworkVisualization == nullptr) return luaL_error(L, "Failed to get the construction visualization");
  const Visualization::ShapePreview& preview = g_rigworkVisualization->getShapePreview();
  if (!preview.bShown || preview.iState != 1) {
    lua_pushnil(L);
    return 1;
  }
  lua_createtable(L, 0, 4);
  // Each push is followed by lua_setfield, which pops the value into the table below it, so only
  // the table remains at the end.
  ScriptApi::pushVec3(L, preview.position);
  lua_setfield(L, -2, "worldPosition");
  ScriptApi::pushQuat(L, preview.rotation);
  lua_setfield(L, -2, "worldRotation");
  ScriptApi::pushUuid(L, preview.shapeUuid);
  lua_setfield(L, -2, "shapeUuid");
  // The preview stores whether it is blocked and the script is told whether it is legal, hence the
  // negation.
  lua_pushboolean(L, !preview.bBlocked);
  lua_setfield(L, -2, "isLegalPlacement");
  return 1;
}

// A collected handle leaves its ghost: it stays until destroy is called or play ends.
int ghostGc(lua_State*) { return 0; }

} // namespace

namespace ScriptApi {

bool registerVisualizationNamespace(LuaVM& vm) {
  static const luaL_Reg kFunctions[] = {
      {"setCreationBodies", setCreationBodies},
      {"setCreationVisible", setCreationVisible},
      {"setCreationValid", setCreationValid},
      {"setCreationFreePlacement", setCreationFreePlacement},
      {"setCreationFreePlacementPosition", setCreationFreePlacementPosition},
      {"setCreationFreePlacementRotation", setCreationFreePlacementRotation},
      {"setLiftPosition", setLiftPosition},
      {"setLiftLevel", setLiftLevel},
      {"setLiftVisible", setLiftVisible},
      {"setLiftValid", setLiftValid},
      {"setBlockVisualization", setBlockVisualization},
      {"getShapePlacementVisualization", getShapePlacementVisualization},
      {"createBlueprint", createBlueprint},
      {"createBuilderGuide", createBuilderGuide},
      {nullptr, nullptr}};
  static const luaL_Reg kGhostMethods[] = {
      {"setPosition", ghostSetPosition}, {"setRotation", ghostSetRotation},
      {"setScale", ghostSetScale},       {"updateBuilderGuide", ghostUpdateBuilderGuide},
      {"destroy", ghostDestroy},         {nullptr, nullptr}};
  // With __eq two handles compare by ghost instead of by userdata object, and __gc is bound to a
  // function that does nothing, so losing the last handle does not remove the ghost.
  static const luaL_Reg kGhostMetaMethods[] = {{"__eq", ghostEq},
                                               {"__gc", ghostGc},
                                               {"__index", ScriptApi::plainIndex},
                                               {"__newindex", ScriptApi::plainNewIndex},
                                               {nullptr, nullptr}};
  vm.registerUserdataType(s_blueprintType, kGhostMethods, kGhostMetaMethods);
  vm.registerFunctions("bv.visualization", kFunctions);
  return true;
}

} // namespace ScriptApi
