// The path graph in scripts (host only): the PathNode handle and bv.pathNode (making, linking and
// removing nodes, which the pathfinder takes in on its next update), and bv.pathfinder (the
// steps of a path for a character, the nodes around a place, the condition property numbers).
#include "scriptapi/ScriptApiPathfinder.h"

#include "character/Character.h"
#include "core/Assert.h"
#include "script/LuaStackAssert.h"
#include "script/LuaVM.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiMembers.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiHandles.h"
#include "scriptapi/ScriptApiKindRecord.h"
#include "unit/PathNode.h"
#include "unit/Pathfinder.h"

#include <lua.hpp>

#include <cstring>
#include <string_view>

namespace {

using namespace ScriptApi;

// The handle's type name in type checks and error texts. It is also a template argument of
// eqByIdOf and handleKind, which takes a named array with static storage; a string literal written
// in its place would not compile.
constexpr char kPathNode[] = "PathNode";

// Looks among the pathfinder's nodes first and then among the pending ones, so a script can use a
// node it has just created before the next update. Gives null when there is no pathfinder or
// neither lookup knows the id.
std::shared_ptr<PathNode> findNode(int32_t iId) {
  if (!g_rigworkPathfinder) return nullptr;
  std::shared_ptr<PathNode> p = g_rigworkPathfinder->getNode(iId);
  return p ? p : g_rigworkPathfinder->getPendingNode(iId);
}

// The existence test handed to the handle kind. It answers false for an unknown id instead of
// raising an error as checkNode does.
bool pathNodeExists(lua_State* L) {
  int32_t iId = 0;
  // The userdata's leading bytes are the id; copying them out avoids reading the block through a
  // cast pointer.
  if (lua_touserdata(L, 1)) std::memcpy(&iId, lua_touserdata(L, 1), sizeof(iId));
  return findNode(iId) != nullptr;
}

// A handle holds an id, not the node, so it can outlive its node and is resolved anew on each
// call. luaL_error does not return, so callers may use the result without a null test.
std::shared_ptr<PathNode> checkNode(lua_State* L, int iIndex) {
  std::shared_ptr<PathNode> p = findNode(handleId(L, iIndex, kPathNode));
  if (!p) luaL_error(L, "%s does not exist", kPathNode);
  return p;
}

void pushNode(lua_State* L, int32_t iId) { pushIdUserdata(L, kPathNode, iId); }

// Raises a script error when there is no pathfinder; the dereference below is reached only with a
// valid pointer.
Pathfinder& requirePathfinder(lua_State* L) {
  if (!g_rigworkPathfinder) luaL_error(L, "No pathfinder");
  return *g_rigworkPathfinder;
}

// The most actions, conditions or properties one list gives: a link's are asked at every step of
// every path search that crosses it.
constexpr size_t kMaxLinkEntries = 256;

// Visits each entry (a table with string keys) of the array at the index, when it has any.
template <typename Fn> void forEachEntry(lua_State* L, int iIndex, const char* szCall, Fn fnEntry) {
  checkType(L, iIndex, LUA_TTABLE, "table");
  // The length counts array entries only, so a table with nothing but string keys, such as a
  // single entry passed without its enclosing list, is treated as empty and skipped.
  if (lua_objlen(L, iIndex) == 0) return;
  for (TableWalk walk(L, iIndex, szCall, kMaxLinkEntries); walk.next();) {
    // Taken as an absolute index, because the callback pushes keys and values of its own and a
    // relative index would then point elsewhere.
    const int iEntry = lua_gettop(L);
    checkType(L, iEntry, LUA_TTABLE, "table");
    fnEntry(iEntry);
    // Drops the value and leaves the key, which the walk needs to find the next entry.
    lua_pop(L, 1);
  }
}

// Calls fnKey(key, value index) for every string key of the entry.
template <typename Fn> void forEachKey(lua_State* L, int iEntry, Fn fnKey) {
  for (TableWalk walk(L, iEntry, "bv.pathfinder"); walk.next();) {
    // Must come before lua_tostring, which would turn a number key into a string in place and
    // confuse the traversal. The string_view is valid only during the callback, while the key is
    // still on the stack.
    checkType(L, -2, LUA_TSTRING, "string");
    fnKey(std::string_view(lua_tostring(L, -2)), lua_gettop(L));
    lua_pop(L, 1);
  }
}

// Builds a condition from the keys variable, condition and value. Unknown keys are ignored, and a
// missing key leaves the field at its default. luaConnect keeps the whole result; luaGetPath uses
// only the property type and the value.
LinkCondition readCondition(lua_State* L, int iEntry) {
  LinkCondition condition;
  forEachKey(L, iEntry, [&](std::string_view key, int iValue) {
    if (key == "variable")
      condition.m_ePropertyType = uint8_t(checkInteger(L, iValue));
    else if (key == "condition")
      condition.uCondition = uint8_t(checkInteger(L, iValue));
    else if (key == "value")
      condition.fValue = checkFiniteFloat(L, iValue);
  });
  if (condition.m_ePropertyType == LinkCondition::Null)
    RW_ASSERT_TEXT("linkCondition.m_ePropertyType != LinkCondition::EPropertyType::Null");
  return condition;
}

LinkAction readAction(lua_State* L, int iEntry) {
  LinkAction action;
  // Record whether the script gave a time, so that an explicit 0 is not mistaken for a missing
  // one.
  bool bStart = false, bEnd = false;
  forEachKey(L, iEntry, [&](std::string_view key, int iValue) {
    if (key == "name") {
      action.m_eActionType = uint8_t(checkInteger(L, iValue));
    } else if (key == "start") {
      action.fStart = checkFiniteFloat(L, iValue);
      bStart = true;
    } else if (key == "end") {
      action.fEnd = checkFiniteFloat(L, iValue);
      bEnd = true;
    }
  });
  // Decided after the walk, since table keys arrive in no fixed order and the type may be read
  // last. For type 0, { name = 0, start = 0.3 } keeps 0.3 and gets the end 0.5; with neither time
  // given the range is 0.15 to 0.5.
  if (action.m_eActionType == 0) {
    if (!bStart) action.fStart = 0.15f;
    if (!bEnd) action.fEnd = 0.5f;
  }
  if (action.m_eActionType == LinkAction::ActionType_NULL)
    RW_ASSERT_TEXT("linkAction.m_eActionType != LinkAction::ActionType_NULL");
  return action;
}

// bv.pathNode.createPathNode(position, value) -> PathNode, in the script's world
int luaCreatePathNode(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentCount(L, 2);
  const Vec3 position = checkVec3(L, 1);
  const float fValue = checkFiniteFloat(L, 2);
  const uint16_t uWorldId = checkScriptWorld(L);
  const int32_t iId = requirePathfinder(L).createPathNode(uWorldId, position, fValue);
  // A negative id is the pathfinder's sign of failure, so no handle is pushed for it.
  if (iId < 0) return luaL_error(L, "The path node was not created");
  pushNode(L, iId);
  return 1;
}

int luaDestroy(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentCount(L, 1);
  // Resolving the handle first makes an unknown node a script error rather than a removal request.
  const std::shared_ptr<PathNode> pNode = checkNode(L, 1);
  requirePathfinder(L).removeNode(int32_t(pNode->getId()));
  return 0;
}

// node:connect(destination [, actions [, conditions [, penalty]]])
int luaConnect(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentRange(L, 2, 5);
  const std::shared_ptr<PathNode> pFrom = checkNode(L, 1);
  const std::shared_ptr<PathNode> pTo = checkNode(L, 2);
  PathLink link;
  // The link stores only its destination; the source node's id goes to connect separately.
  link.m_iToNodeId = int32_t(pTo->getId());
  // Nil counts as absent here and below, so node:connect(other, nil, nil, 2) sets just the
  // penalty.
  if (!lua_isnoneornil(L, 3))
    forEachEntry(L, 3, "bv.pathfinder.connect",
                 [&](int iEntry) { link.vecActions.push_back(readAction(L, iEntry)); });
  if (!lua_isnoneornil(L, 4))
    forEachEntry(L, 4, "bv.pathfinder.connect",
                 [&](int iEntry) { link.vecConditions.push_back(readCondition(L, iEntry)); });
  link.fPenalty = lua_isnoneornil(L, 5) ? 1.0f : checkFiniteFloat(L, 5);
  // A weight of 0 or below makes a cycle ever cheaper: no search over it could end.
  if (link.fPenalty <= 0.0f) return luaL_error(L, "The link penalty must be greater than 0");
  // Measured from the positions at the time of the call: nodes at (0, 0, 0) and (3, 4, 0) give a
  // length of 5.
  link.fLength = glm::length(pTo->m_position - pFrom->m_position);
  if (!requirePathfinder(L).connect(int32_t(pFrom->getId()), link))
    return luaL_error(L, "The path link was not made");
  return 0;
}

int luaGetPosition(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentCount(L, 1);
  pushVec3(L, checkNode(L, 1)->m_position);
  return 1;
}

// bv.pathfinder.getPath(character, target [, keepTargetHeight [, properties]]) -> steps, each
// { toNode = PathNode }
int luaGetPath(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentRange(L, 2, 4);
  const std::shared_ptr<Character> pCharacter = checkCharacter(L, 1);
  const Vec3 target = checkVec3(L, 2);
  // Without a third argument the target height is kept.
  const bool bKeepHeight = optBoolean(L, 3, true);
  Pathfinder::Properties properties;
  if (!lua_isnoneornil(L, 4)) {
    forEachEntry(L, 4, "bv.pathfinder.getPath", [&](int iEntry) {
      // Each entry has the form of a link condition, for example { variable =
      // bv.pathfinder.conditionProperty.height, value = 2 }, which stores 2 under the height
      // property.
      const LinkCondition condition = readCondition(L, iEntry);
      properties.emplace(condition.m_ePropertyType, condition.fValue); // the first of a property wins
    });
  }
  const std::vector<PathLink> vecSteps =
      requirePathfinder(L).getPath(*pCharacter, target, bKeepHeight, properties);
  // An empty path gives an empty table, not nil, so scripts can loop over the result without a
  // test.
  lua_createtable(L, int(vecSteps.size()), 0);
  int iIndex = 1;
  for (const PathLink& step : vecSteps) {
    lua_createtable(L, 0, 1);
    // Only the destination of the step reaches the script; its actions, conditions, length and
    // penalty stay behind.
    pushNode(L, step.m_iToNodeId);
    lua_setfield(L, -2, "toNode");
    lua_rawseti(L, -2, iIndex++);
  }
  return 1;
}

// bv.pathfinder.getSortedNodes(position, min, max) -> the script world's nodes, nearest first
int luaGetSortedNodes(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentCount(L, 3);
  const Vec3 position = checkVec3(L, 1);
  const float fMin = checkFiniteFloat(L, 2), fMax = checkFiniteFloat(L, 3);
  const uint16_t uWorldId = checkScriptWorld(L);
  const std::vector<std::shared_ptr<PathNode>> vecNodes =
      requirePathfinder(L).getSortedNodes(uWorldId, position, fMin, fMax);
  lua_createtable(L, int(vecNodes.size()), 0);
  // Lua arrays start at 1, and filling them in vector order keeps the pathfinder's sorting.
  int iIndex = 1;
  for (const std::shared_ptr<PathNode>& pNode : vecNodes) {
    pushNode(L, int32_t(pNode->getId()));
    lua_rawseti(L, -2, iIndex++);
  }
  return 1;
}

// Leaves one table on the stack with the numbers scripts pass as variable, which readCondition
// stores as the property type.
void pushConditionProperties(lua_State* L) {
  lua_createtable(L, 0, 3);
  lua_pushnumber(L, LinkCondition::Height);
  lua_setfield(L, -2, "height");
  lua_pushnumber(L, LinkCondition::Target);
  lua_setfield(L, -2, "target");
  lua_pushnumber(L, LinkCondition::Null);
  lua_setfield(L, -2, "none");
}

const luaL_Reg kMethods[] = {
    {"destroy", luaDestroy}, {"connect", luaConnect}, {"getPosition", luaGetPosition}, {nullptr, nullptr}};
// Equality goes by id, so two separate handles to the same node compare equal.
const luaL_Reg kMetaMethods[] = {{"__index", plainIndex},
                                 {"__newindex", plainNewIndex},
                                 {"__eq", eqByIdOf<kPathNode>},
                                 {nullptr, nullptr}};
const luaL_Reg kNodeFunctions[] = {{"createPathNode", luaCreatePathNode}, {nullptr, nullptr}};
const luaL_Reg kPathfinderFunctions[] = {
    {"getPath", luaGetPath}, {"getSortedNodes", luaGetSortedNodes}, {nullptr, nullptr}};
const LuaConstant kPathfinderConstants[] = {{"conditionProperty", pushConditionProperties},
                                            {nullptr, nullptr}};

const LuaUserdataType s_pathNodeType =
    handleKind<kPathNode>(LuaUserdataTypeId::PathNode, LuaUserdataScope::HostOnly, pathNodeExists);

} // namespace

namespace ScriptApi {

// Registration must leave the Lua stack at the height it found, which the assert checks. The
// functions and the constants are both registered under bv.pathfinder.
bool registerPathfinderApi(LuaVM& vm) {
  RW_LUA_STACK_ASSERT(vm.getState(), 0);
  vm.registerUserdataType(s_pathNodeType, kMethods, kMetaMethods);
  vm.registerFunctions("bv.pathNode", kNodeFunctions);
  vm.registerFunctions("bv.pathfinder", kPathfinderFunctions);
  vm.registerConstants("bv.pathfinder", kPathfinderConstants);
  return true;
}

} // namespace ScriptApi
