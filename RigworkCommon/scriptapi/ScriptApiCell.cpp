#include "scriptapi/ScriptApiCell.h"

#include "core/Assert.h"
#include "core/io/BitStream.h"
#include "gameplay/HarvestableManager.h"
#include "script/LuaCallRecord.h"
#include "script/LuaManager.h"
#include "script/LuaVM.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/LuaSelfFields.h"
#include "world/Cell.h"
#include "world/CellCreations.h"
#include "world/CellFeature.h"
#include "world/CellParts.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <lua.hpp>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The side checks of a lookup for world scripts, then its argument count.
void checkWorldScriptSide(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  if (!g_rigworkLuaManager || g_rigworkLuaManager->getCallbackState().uClassId != LuaScriptClassId::World)
    luaL_error(L, "Sandbox violation: mismatching scriptTypeID.");
}

void checkWorldScriptCall(lua_State* L, int iCount) {
  checkWorldScriptSide(L);
  ScriptApi::checkArgumentCount(L, iCount);
}

// Cell (x, y) of the script's world (arguments 1 and 2) when it holds one of the features; null for
// a cell the world's terrain does not have. A world without terrain is reported.
const Cell* scriptCell(lua_State* L, uint32_t uFeatures) {
  const int64_t iX = ScriptApi::checkInteger(L, 1), iY = ScriptApi::checkInteger(L, 2);
  const uint16_t uWorldId = ScriptApi::checkScriptWorld(L);
  std::shared_ptr<World> pWorld = g_rigworkWorldManager ? g_rigworkWorldManager->getWorld(uWorldId) : nullptr;
  if (!pWorld || !pWorld->getPhysicsTerrain()) {
    RW_ASSERT_TEXT("pTerrain");
    return nullptr;
  }
  // Cell coordinates past 32 bits name no cell.
  if (iX < INT32_MIN || iX > INT32_MAX || iY < INT32_MIN || iY > INT32_MAX) return nullptr;
  return pWorld->getCell(int32_t(iX), int32_t(iY), uFeatures);
}

// The interactables of cell (x, y) of the script's world: empty for a cell that is not loaded or
// placed no creations.
std::vector<CellInteractable> cellInteractables(lua_State* L) {
  std::vector<CellInteractable> vecOut;
  const Cell* pCell = scriptCell(L, CellFeature::Creations);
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

// The most tags or part uuids one selection takes: every node or interactable of the cell is
// compared with each of them.
constexpr size_t kMaxSelectionEntries = 1024;

// The strings of a table argument; any other value raises "string expected, got ...".
std::vector<std::string> checkStringTable(lua_State* L, int iIndex, const char* szCall) {
  ScriptApi::checkTable(L, iIndex);
  std::vector<std::string> vecOut;
  for (ScriptApi::TableWalk walk(L, iIndex, szCall, kMaxSelectionEntries); walk.next(); lua_pop(L, 1)) {
    if (lua_type(L, -1) != LUA_TSTRING)
      luaL_error(L, "%s expected, got %s", "string", ScriptApi::typeNameOf(L, -1));
    size_t uLength = 0;
    const char* szText = lua_tolstring(L, -1, &uLength);
    vecOut.emplace_back(szText, uLength);
  }
  return vecOut;
}

Uuid checkUuid(lua_State* L, int iIndex) {
  const void* pBytes = luaL_checkudata(L, iIndex, "Uuid");
  Uuid uuid;
  std::memcpy(uuid.m_arrBytes.data(), pBytes, uuid.m_arrBytes.size());
  return uuid;
}

// The cell's nodes that the selection names (node indices, in the cell's order).
template <typename Select> int pushCellNodes(lua_State* L, const Select& fnSelect) {
  const Cell* pCell = scriptCell(L, CellFeature::Nodes);
  lua_newtable(L);
  if (!pCell) return 1;
  const std::vector<terrain::TerrainNode>& vecNodes = pCell->getNodes();
  int iKey = 1;
  for (size_t i : fnSelect(vecNodes)) {
    ScriptApi::pushCellNode(L, vecNodes[i]);
    lua_rawseti(L, -2, iKey++);
  }
  return 1;
}

// bv.cell.getNodesByTag(x, y, tag): the cell's nodes carrying the tag, in the cell's order.
int luaGetNodesByTag(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 3);
  const std::string sTag = ScriptApi::checkString(L, 3);
  return pushCellNodes(L, [&](const std::vector<terrain::TerrainNode>& vecNodes) {
    return CellNodes::selectByTag(vecNodes, sTag);
  });
}

// bv.cell.getNodesByTags(x, y, tags): the nodes carrying every tag and none of those written with a
// leading "~".
int luaGetNodesByTags(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 3);
  const std::vector<std::string> vecTags = checkStringTable(L, 3, "bv.cell.getNodesByTags");
  return pushCellNodes(L, [&](const std::vector<terrain::TerrainNode>& vecNodes) {
    return CellNodes::selectByTags(vecNodes, vecTags);
  });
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
  const std::vector<std::string> vecTags = checkStringTable(L, 3, "bv.cell.getInteractablesByTags");
  return pushInteractables(L, CellCreations::selectByTags(cellInteractables(L), vecTags));
}

// bv.cell.getInteractablesByUuid(x, y, uuid): those of that part.
int luaGetInteractablesByUuid(lua_State* L) {
  checkWorldScriptCall(L, 3);
  const Uuid uuid = checkUuid(L, 3);
  return pushInteractables(L, CellCreations::selectByUuids(cellInteractables(L), {uuid}));
}

// bv.cell.getInteractablesByAnyUuid(x, y, uuids): those of any of the parts.
int luaGetInteractablesByAnyUuid(lua_State* L) {
  checkWorldScriptCall(L, 3);
  ScriptApi::checkTable(L, 3);
  std::vector<Uuid> vecUuids;
  for (ScriptApi::TableWalk walk(L, 3, "bv.cell.getInteractablesByAnyUuid", kMaxSelectionEntries);
       walk.next(); lua_pop(L, 1))
    vecUuids.push_back(checkUuid(L, lua_gettop(L)));
  return pushInteractables(L, CellCreations::selectByUuids(cellInteractables(L), vecUuids));
}

// bv.cell.getHarvestables(x, y [, size]): the harvestables filed under the cell, of one size class
// (0 to 3) or of any (255, the default).
int luaGetHarvestables(lua_State* L) {
  checkWorldScriptSide(L);
  ScriptApi::checkArgumentRange(L, 2, 3);
  int32_t iSize = -1;
  if (!lua_isnoneornil(L, 3)) {
    const int64_t iGiven = ScriptApi::checkInteger(L, 3);
    const uint32_t uSize = uint32_t(iGiven);
    if (uint64_t(iGiven) != uSize || (uSize > 3 && uSize != 255)) luaL_error(L, "Invalid size value");
    iSize = uSize == 255 ? -1 : int32_t(uSize);
  }
  const Cell* pCell = scriptCell(L, ~0u);
  lua_newtable(L);
  if (!pCell || !g_rigworkHarvestableManager) return 1;
  int iKey = 1;
  for (int32_t iId : g_rigworkHarvestableManager->getHarvestablesInCell(pCell->getWorldId(), pCell->getX(),
                                                                        pCell->getY(), iSize)) {
    ScriptApi::pushHarvestable(L, iId);
    lua_rawseti(L, -2, iKey++);
  }
  return 1;
}

// bv.cell.getTags(x, y): the tags the terrain gave the cell.
int luaGetTags(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 2);
  const Cell* pCell = scriptCell(L, CellFeature::Nodes);
  lua_newtable(L);
  if (!pCell) return 1;
  int iKey = 1;
  for (const std::string& sTag : pCell->getTags()) {
    lua_pushlstring(L, sTag.data(), sTag.size());
    lua_rawseti(L, -2, iKey++);
  }
  return 1;
}

} // namespace

namespace ScriptApi {

bool registerCellNamespace(LuaVM& vm) {
  static const luaL_Reg kFunctions[] = {
      {"getNodesByTag", luaGetNodesByTag},
      {"getNodesByTags", luaGetNodesByTags},
      {"getInteractablesByTag", luaGetInteractablesByTag},
      {"getInteractablesByTags", luaGetInteractablesByTags},
      {"getInteractablesByUuid", luaGetInteractablesByUuid},
      {"getInteractablesByAnyUuid", luaGetInteractablesByAnyUuid},
      {"getHarvestables", luaGetHarvestables},
      {"getTags", luaGetTags},
      {nullptr, nullptr},
  };
  vm.registerFunctions("bv.cell", kFunctions);
  return true;
}

void pushCellNode(lua_State* L, const terrain::TerrainNode& node) {
  lua_createtable(L, 0, 5);
  pushVec3(L, node.pos);
  lua_setfield(L, -2, "position");
  pushQuat(L, node.rot);
  lua_setfield(L, -2, "rotation");
  pushVec3(L, node.scale);
  lua_setfield(L, -2, "scale");
  lua_createtable(L, int(node.tags.size()), 0);
  int iKey = 1;
  for (const std::string& sTag : node.tags) {
    lua_pushlstring(L, sTag.data(), sTag.size());
    lua_rawseti(L, -2, iKey++);
  }
  lua_setfield(L, -2, "tags");
  if (node.params) {
    LuaSelfFields::setParams(L, *node.params);
    node.params->SetReadOffset(0);
  }
}

} // namespace ScriptApi
