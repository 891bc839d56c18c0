/*
 * Converts Lua values to JSON and back, prints Lua values as text, and fetches class tables that
 * script files define. The conversions and the printer walk nested tables recursively on the Lua
 * stack and leave it balanced, apart from the value a push function adds. Both walks over Lua
 * tables carry a list of the tables still open, which is how they stop at a cycle. The two JSON
 * directions also share a per-thread step counter that lets a long conversion run into the
 * script's time bound.
 */
#include "script/ScriptUtils.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "script/LuaManager.h"
#include "script/LuaUserdataType.h"
#include "script/LuaVM.h"
#include "script/ScriptApi.h"
#include "script/ScriptPaths.h"

#include <json/json.h>
#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <sstream>

namespace ScriptUtils {

namespace {
// Deeper JSON than this is cut off: a hostile document must not exhaust the C stack.
constexpr int kMaxJsonDepth = 200;
// Lua tables nested deeper than this are left out of a JSON value; a table reached again while it
// is being converted is left out too (it would never end).
constexpr int kMaxTableDepth = 200;

void toJsonImpl(lua_State* L, Json::Value& out, int iIndex, bool bAssign, bool bNamed,
                const std::string& sName, std::vector<const void*>& vecVisiting);

// Places a converted value in its parent: under sName when bNamed, appended when neither flag is
// set, otherwise replacing out. A null parent becomes an object or an array with its first entry,
// and from then on entries of the other sort are logged and dropped.
void storeJson(Json::Value& out, Json::Value&& value, bool bAssign, bool bNamed, const std::string& sName) {
  if (bNamed) {
    if (out.isNull() || out.isObject())
      out[sName] = std::move(value);
    else
      RW_LOG_ERROR("ScriptUtils::toJson - table mixes string keys with other keys; key '", sName,
                   "' left out");
  } else if (!bAssign) {
    if (out.isNull() || out.isArray())
      out.append(std::move(value));
    else
      RW_LOG_ERROR("ScriptUtils::toJson - table mixes number keys with string keys; value left out");
  } else {
    out = std::move(value);
  }
}

// A large table is converted inside one instruction of the script: the conversion asks the
// callback's time bound every few thousand entries.
thread_local unsigned t_uJsonSteps = 0;
// The count carries over from one conversion to the next on the same thread, so many small
// conversions reach the check as well; every 4096th step asks.
void jsonStep(lua_State* L) {
  if (++t_uJsonSteps < 4096) return;
  t_uJsonSteps = 0;
  LuaVM::checkTimeBound(L, "a JSON conversion");
}

// Nil, functions, userdata and threads store nothing, so with bAssign out keeps its old value for
// them. An index above the top of the stack is ignored in the same way.
void toJsonImpl(lua_State* L, Json::Value& out, int iIndex, bool bAssign, bool bNamed,
                const std::string& sName, std::vector<const void*>& vecVisiting) {
  if (iIndex > lua_gettop(L)) return;
  // The index is made absolute because the pushes below move the top: with five values on the
  // stack, -1 becomes 5 and keeps meaning that slot.
  const int iAbs = iIndex < 0 ? lua_gettop(L) + iIndex + 1 : iIndex;
  switch (lua_type(L, iAbs)) {
  case LUA_TBOOLEAN:
    storeJson(out, Json::Value(lua_toboolean(L, iAbs) != 0), bAssign, bNamed, sName);
    return;
  case LUA_TNUMBER:
    storeJson(out, Json::Value(lua_tonumber(L, iAbs)), bAssign, bNamed, sName);
    return;
  case LUA_TSTRING:
    storeJson(out, Json::Value(lua_tostring(L, iAbs)), bAssign, bNamed, sName);
    return;
  case LUA_TTABLE: {
    const void* pTable = lua_topointer(L, iAbs);
    // The list holds the tables on the current path, not all tables seen: one table referenced by
    // two siblings is converted twice, and only a table inside itself is refused. With 200 tables
    // open, the next one is left out.
    if (vecVisiting.size() >= static_cast<size_t>(kMaxTableDepth) ||
        std::find(vecVisiting.begin(), vecVisiting.end(), pTable) != vecVisiting.end()) {
      RW_LOG_ERROR("ScriptUtils::toJson - table contains itself or nests too deep; left out");
      return;
    }
    vecVisiting.push_back(pTable);
    // A table with any string key is an object of its string keys; its list entries are left out
    // wherever the walk meets them (the list part usually comes first).
    bool bObject = false;
    // First walk, over the keys alone: each value is popped at once and the key stays for
    // lua_next. Stopping early has to pop that key too, or the stack would be off by one.
    lua_pushnil(L);
    while (lua_next(L, iAbs) != 0) {
      lua_pop(L, 1);
      if (lua_type(L, -1) == LUA_TSTRING) {
        bObject = true;
        lua_pop(L, 1);
        break;
      }
    }
    // Without string keys the value starts as null and turns into an array at the first append, so
    // an empty Lua table becomes JSON null.
    Json::Value table(bObject ? Json::objectValue : Json::nullValue);
    lua_pushnil(L);
    while (lua_next(L, iAbs) != 0) {
      jsonStep(L);
      const int iKeyType = lua_type(L, -2);
      if (iKeyType == LUA_TNUMBER && bObject) {
        // Left out of an object: it has no name to keep it under.
      } else if (iKeyType == LUA_TSTRING) {
        // Copy the key: lua_tostring on the key itself would confuse lua_next.
        size_t uLen = 0;
        const char* szKey = lua_tolstring(L, -2, &uLen);
        toJsonImpl(L, table, lua_gettop(L), false, true, std::string(szKey, strnlen(szKey, uLen)),
                   vecVisiting);
      } else if (iKeyType == LUA_TNUMBER) {
        // Number keys are not kept; entries are appended in walk order. Entries that store nothing
        // leave no gap: {1, print, 3} becomes [1, 3].
        toJsonImpl(L, table, lua_gettop(L), false, false, std::string(), vecVisiting);
      } else {
        RW_LOG_ERROR("ScriptUtils::toJson - table key of type ", lua_typename(L, iKeyType), " left out");
      }
      lua_pop(L, 1);
    }
    // Must mirror the push above, otherwise a later sibling referring to this table would be taken
    // for a cycle.
    vecVisiting.pop_back();
    if (bAssign)
      out = std::move(table);
    else
      storeJson(out, std::move(table), false, bNamed, sName);
    return;
  }
  default:
    return;
  }
}
} // namespace

// Arrays and objects give an empty table here, with room reserved for their entries; pushJson
// fills it.
void pushJsonScalar(lua_State* L, const Json::Value& value) {
  switch (value.type()) {
  case Json::nullValue:
    lua_pushnil(L);
    break;
  case Json::intValue:
    lua_pushinteger(L, static_cast<lua_Integer>(value.asInt64()));
    break;
  case Json::uintValue:
    // An unsigned value can exceed the range of the signed lua_Integer, so it is pushed as a
    // lua_Number.
    lua_pushnumber(L, static_cast<lua_Number>(value.asUInt64()));
    break;
  case Json::realValue:
    lua_pushnumber(L, value.asDouble());
    break;
  case Json::stringValue:
    lua_pushstring(L, value.asCString());
    break;
  case Json::booleanValue:
    lua_pushboolean(L, value.asBool());
    break;
  case Json::arrayValue:
  case Json::objectValue:
    lua_createtable(L, static_cast<int>(value.size()), 0);
    break;
  default:
    RW_ASSERT_TEXT("0 && \"Unknown Json datatype\"");
    break;
  }
}

// Leaves one value on the stack, nil for whatever lies beyond the depth limit. Storing nil in a
// Lua table makes no entry, so a null member disappears and [1, null, 3] becomes a table with keys
// 1 and 3.
void pushJson(lua_State* L, const Json::Value& value, int iDepth) {
  if (iDepth > kMaxJsonDepth) {
    lua_pushnil(L);
    return;
  }
  pushJsonScalar(L, value);
  if (value.isArray()) {
    for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
      jsonStep(L);
      pushJson(L, value[i], iDepth + 1);
      // JSON arrays count from 0 and Lua lists from 1: element 0 goes to key 1.
      lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
  } else if (value.isObject()) {
    for (auto itr = value.begin(); itr != value.end(); ++itr) {
      jsonStep(L);
      const std::string sName = itr.name();
      lua_pushlstring(L, sName.data(), sName.size());
      pushJson(L, *itr, iDepth + 1);
      lua_rawset(L, -3);
    }
  }
}

void toJson(lua_State* L, Json::Value& out, int iIndex, bool bAssign, bool bNamed, const std::string& sName) {
  std::vector<const void*> vecVisiting;
  toJsonImpl(L, out, iIndex, bAssign, bNamed, sName, vecVisiting);
}

// bBracketed is set for table keys and bQuoteStrings for table values, so {5, a = "x"} prints as
// {[1] = 5, a = "x"}. vecPrinting holds the addresses of the tables being printed further out.
void printValue(lua_State* L, std::ostream& out, int iIndex, std::vector<std::string>& vecPrinting,
                bool bBracketed, bool bQuoteStrings) {
  const int iTop = lua_gettop(L);
  if (iIndex > iTop) return;
  const int iAbs = iIndex < 0 ? iTop + iIndex + 1 : iIndex;
  const int iType = lua_type(L, iAbs);
  switch (iType) {
  case LUA_TNIL:
  case LUA_TBOOLEAN:
  case LUA_TNUMBER: {
    if (bBracketed) out << "[";
    if (iType == LUA_TNIL)
      out << "nil";
    else if (iType == LUA_TBOOLEAN)
      out << (lua_toboolean(L, iAbs) ? "true" : "false");
    else
      out << lua_tonumber(L, iAbs);
    if (bBracketed) out << "]";
    return;
  }
  case LUA_TSTRING: {
    size_t uLen = 0;
    const char* sz = lua_tolstring(L, iAbs, &uLen);
    if (bQuoteStrings) out << '"';
    out.write(sz, static_cast<std::streamsize>(uLen));
    if (bQuoteStrings) out << '"';
    return;
  }
  case LUA_TTABLE: {
    bool bKeyed = false;
    int iCounter = 1;
    lua_pushnil(L);
    while (lua_next(L, iAbs) != 0) {
      lua_pop(L, 1);
      // Keys are left out of the text only when the walk meets exactly 1, 2, 3 and so on: {10, 20}
      // prints as {10, 20}, but {[2] = 5} prints as {[2] = 5}.
      if (lua_type(L, -1) != LUA_TNUMBER || lua_tonumber(L, -1) != iCounter) bKeyed = true;
      if (lua_type(L, -1) == LUA_TNUMBER) ++iCounter;
    }
    std::ostringstream address;
    address << lua_topointer(L, iAbs);
    const std::string sAddress = address.str();
    // A table inside itself prints as the word "table", which ends the recursion; one that merely
    // occurs twice side by side prints in full both times.
    if (std::find(vecPrinting.begin(), vecPrinting.end(), sAddress) != vecPrinting.end()) {
      out << "table";
      return;
    }
    if (bBracketed) out << "[";
    vecPrinting.push_back(sAddress);
    out << "{";
    bool bFirst = true;
    lua_pushnil(L);
    while (lua_next(L, iAbs) != 0) {
      if (!bFirst) out << ", ";
      bFirst = false;
      if (bKeyed) {
        // The key is printed in place. That does not disturb lua_next, because the printer asks
        // for the string form of real strings only and never converts a number key.
        printValue(L, out, lua_gettop(L) - 1, vecPrinting, true, false);
        out << " = ";
      }
      printValue(L, out, lua_gettop(L), vecPrinting, false, true);
      lua_pop(L, 1);
    }
    out << "}";
    vecPrinting.pop_back();
    if (bBracketed) out << "]";
    return;
  }
  case LUA_TUSERDATA: {
    LuaVM* pVM = ScriptApi::getVM(L);
    // Stays -1 when the userdata has no metatable or its "__typeid" is not a number, and is then
    // reported as an undefined type.
    int32_t iTypeId = -1;
    if (lua_getmetatable(L, iAbs)) {
      lua_getfield(L, -1, "__typeid");
      if (lua_type(L, -1) == LUA_TNUMBER) iTypeId = static_cast<int32_t>(lua_tointeger(L, -1));
      lua_pop(L, 2);
    }
    const LuaUserdataType* pType = pVM ? pVM->getUserdataTypeName(iTypeId) : nullptr;
    if (!pType)
      out << "{<Undefined typeID:" << iTypeId << ">, Unknown userdata}";
    else if (!pType->print)
      out << "{<" << pType->name << ">, has no print function>}";
    else
      pType->print(lua_touserdata(L, iAbs), out);
    return;
  }
  default:
    out << lua_typename(L, iType);
    return;
  }
}

// A string at the outermost level prints bare; quotes appear only around strings inside tables.
void printValue(lua_State* L, std::ostream& out, int iIndex) {
  std::vector<std::string> vecPrinting;
  printValue(L, out, iIndex, vecPrinting, false, false);
}

// On true the class table is left on top of the stack for the caller to pop; on false nothing is
// left there.
bool getClassTable(const std::string& sScriptPath, const std::string& sClassName) {
  LuaManager* pManager = g_rigworkLuaManager;
  if (!pManager || !pManager->getLuaVM()) {
    RW_LOG_ERROR("Failed to load file: '", sScriptPath, "'");
    return false;
  }
  LuaVM& vm = *pManager->getLuaVM();
  const Uuid uidEnvironment = ScriptPaths::getContentUuidOfPath(sScriptPath);
  if (uidEnvironment == UidNil) RW_ASSERT_TEXT("uidEnvironment != UidNil");
  // The file has to run first, since running it is what defines the class in the environment of
  // its content.
  if (!vm.doFile(sScriptPath, uidEnvironment)) {
    RW_LOG_ERROR("Failed to load file: '", sScriptPath, "'");
    return false;
  }
  auto itr = vm.m_mapEnvironments.find(uidEnvironment);
  if (itr == vm.m_mapEnvironments.end()) {
    RW_LOG_ERROR("Class table '", sClassName, "' not found in the environment");
    return false;
  }
  lua_State* L = vm.getState();
  lua_rawgeti(L, LUA_REGISTRYINDEX, itr->second);
  lua_getfield(L, -1, sClassName.c_str());
  // Takes the environment out from under the looked-up field, so a single value remains whether or
  // not it is a table.
  lua_remove(L, -2);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    RW_LOG_ERROR("Class table '", sClassName, "' not found in the environment");
    return false;
  }
  return true;
}

} // namespace ScriptUtils
