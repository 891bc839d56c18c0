#include "scriptapi/ScriptApiCell.h"

#include "core/Assert.h"
#include "script/LuaCallRecord.h"
#include "script/LuaManager.h"
#include "script/LuaVM.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiPush.h"
#include "world/Cell.h"
#include "world/CellCreations.h"
#include "world/CellFeature.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <lua.hpp>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// The side checks of a lookup for world scripts, then its argument count.
void checkWorldScriptCall(lua_State* L, int iCount) {
  ScriptApi::checkServerSandbox(L);
  if (!g_rigworkLuaManager || g_rigworkLuaManager->getCallbackState().uClassId != LuaScriptClassId::World)
    luaL_error(L, "Sandbox violation: mismatching scriptTypeID.");
  ScriptApi::checkArgumentCount(L, iCount);
}

// The interactables of cell (x, y) of the script's world: empty for a cell that is not loaded or
// placed no creations.
std::vector<CellInteractable> cellInteractables(lua_State* L) {
  const int64_t iX = ScriptApi::checkInteger(L, 1), iY = ScriptApi::checkInteger(L, 2);
  const uint16_t uWorldId = ScriptApi::checkScriptWorld(L);
  std::vector<CellInteractable> vecOut;
  std::shared_ptr<World> pWorld = g_rigworkWorldManager ? g_rigworkWorldManager->getWorld(uWorldId) : nullptr;
  if (!pWorld || !pWorld->getPhysicsTerrain()) {
    RW_ASSERT_TEXT("pTerrain");
    return vecOut;
  }
  // Cell coordinates past 32 bits name no cell.
  if (iX < INT32_MIN || iX > INT32_MAX || iY < INT32_MIN || iY > INT32_MAX) return vecOut;
  const Cell* pCell = pWorld->getCell(int32_t(iX), int32_t(iY), CellFeature::Creations);
  if (const CellCreations* pRecords = pCell ? pCell->getCreationRecords() : nullptr)
    pRecords->collectInteractables(vecOut);
  return vecOut;
}

int pushInteractables(lua_State* L, const std::vector<uint32_t>& vecIds) {
  lua_newtable(L);
  int iKey = 1;
  for (uint32_t uId : vecIds) {
    ScriptApi::pushInteractable(L, int32_t(uId));
    lua_rawseti(L, -2, iKey++);
  }
  return 1;
}

// bv.cell.getInteractablesByTag(x, y, tag): those whose placement carried the tag.
int luaGetInteractablesByTag(lua_State* L) {
  checkWorldScriptCall(L, 3);
  const std::string sTag = ScriptApi::checkString(L, 3);
  return pushInteractables(L, CellCreations::selectByTag(cellInteractables(L), sTag));
}

// bv.cell.getInteractablesByTags(x, y, tags): those carrying every tag and none of the tags written
// with a leading "~".
int luaGetInteractablesByTags(lua_State* L) {
  checkWorldScriptCall(L, 3);
  ScriptApi::checkTable(L, 3);
  std::vector<std::string> vecTags;
  for (lua_pushnil(L); lua_next(L, 3) != 0; lua_pop(L, 1)) {
    if (lua_type(L, -1) != LUA_TSTRING)
      luaL_error(L, "%s expected, got %s", "string", ScriptApi::typeNameOf(L, -1));
    size_t uLength = 0;
    const char* szTag = lua_tolstring(L, -1, &uLength);
    vecTags.emplace_back(szTag, uLength);
  }
  return pushInteractables(L, CellCreations::selectByTags(cellInteractables(L), vecTags));
}

} // namespace

namespace ScriptApi {

bool registerCellNamespace(LuaVM& vm) {
  static const luaL_Reg kFunctions[] = {
      {"getInteractablesByTag", luaGetInteractablesByTag},
      {"getInteractablesByTags", luaGetInteractablesByTags},
      {nullptr, nullptr},
  };
  vm.registerFunctions("bv.cell", kFunctions);
  return true;
}

} // namespace ScriptApi
