/*
 * Carries out reads, writes and equality on userdata for Lua's metamethods. A read tries the
 * kind's member table, then its metatable; a write reaches member setters only. Separately, a
 * process-wide map behind a mutex records which member table belongs to which kind name, so that
 * the names can be listed.
 */
#include "script/ScriptApiMembers.h"

#include "script/ScriptApi.h"

#include <lua.hpp>

#include <map>
#include <mutex>

namespace {

// Scans in table order and returns the first match. A null table counts as empty.
const LuaUserdataMember* findMember(const LuaUserdataMember* pMembers, const char* szKey) {
  for (const LuaUserdataMember* p = pMembers; p && p->szName; ++p)
    if (std::strcmp(p->szName, szKey) == 0) return p;
  return nullptr;
}

// The field of the value's metatable; pushes it and answers true when it is there. The collector's
// hook is never handed out: calling it by hand would end an object a script still holds.
bool pushMetatableField(lua_State* L, const char* szKey) {
  if (std::strcmp(szKey, "__gc") == 0) return false;
  if (!lua_getmetatable(L, 1)) return false;
  lua_getfield(L, -1, szKey);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 2);
    return false;
  }
  // Drops the metatable from under the field, so exactly one value is left for the caller to
  // return.
  lua_remove(L, -2);
  return true;
}

struct MemberRegistry {
  std::mutex mutex;
  std::map<std::string, const LuaUserdataMember*> map;
};
// Built on first use, so recording works even during static initialisation.
MemberRegistry& registry() {
  static MemberRegistry s_registry;
  return s_registry;
}

} // namespace

namespace ScriptApi {

int memberIndex(lua_State* L, const LuaUserdataMember* pMembers) {
  checkArgumentCount(L, 2);
  const char* szKey = luaL_checkstring(L, 2);
  // Members come first, so a member hides a method of the same name.
  if (const LuaUserdataMember* pMember = findMember(pMembers, szKey)) {
    // A write-only member has nothing to read.
    if (!pMember->fnGet) return luaL_error(L, "Unknown member '%s' in userdata", szKey);
    // The getter must find the userdata alone. szKey is not used after this, as its string has
    // left the stack.
    lua_settop(L, 1);
    return pMember->fnGet(L);
  }
  if (pushMetatableField(L, szKey)) return 1;
  return luaL_error(L, "Unknown member '%s' in userdata", szKey);
}

int memberNewIndex(lua_State* L, const LuaUserdataMember* pMembers) {
  checkArgumentCount(L, 3);
  const char* szKey = luaL_checkstring(L, 2);
  const LuaUserdataMember* pMember = findMember(pMembers, szKey);
  if (!pMember) return luaL_error(L, "Unknown member '%s' in userdata", szKey);
  if (!pMember->fnSet) return luaL_error(L, "Cannot modify member '%s' in userdata", szKey);
  // Removing the key moves the value from index 3 to 2, where the setter finds it, with the
  // userdata at 1.
  lua_remove(L, 2);
  return pMember->fnSet(L);
}

int plainIndex(lua_State* L) {
  checkArgumentCount(L, 2);
  const char* szKey = luaL_checkstring(L, 2);
  if (pushMetatableField(L, szKey)) return 1;
  return luaL_error(L, "Unknown member '%s' in userdata", szKey);
}

int plainNewIndex(lua_State* L) {
  checkArgumentCount(L, 3);
  return luaL_error(L, "Unknown member '%s' in userdata", luaL_checkstring(L, 2));
}

int eqById(lua_State* L, const char* szType) {
  checkArgumentCount(L, 2);
  const void* pA = luaL_checkudata(L, 1, szType);
  const void* pB = luaL_checkudata(L, 2, szType);
  // Compares ids, not identity: two separate userdata that both hold id 7 are equal.
  lua_pushboolean(L, std::memcmp(pA, pB, 4) == 0);
  return 1;
}

void recordMembers(const char* szType, const LuaUserdataMember* pMembers) {
  MemberRegistry& reg = registry();
  std::lock_guard<std::mutex> lock(reg.mutex);
  // Stores the pointer, not a copy, so the table must outlive the registry's use. Recording a kind
  // again replaces its table.
  reg.map[szType] = pMembers;
}

const LuaUserdataMember* findMembers(const std::string& sType) {
  MemberRegistry& reg = registry();
  std::lock_guard<std::mutex> lock(reg.mutex);
  auto itr = reg.map.find(sType);
  return itr == reg.map.end() ? nullptr : itr->second;
}

// Names come in table order; an unknown kind gives an empty list.
std::vector<std::string> memberNames(const std::string& sType) {
  std::vector<std::string> vecNames;
  for (const LuaUserdataMember* p = findMembers(sType); p && p->szName; ++p)
    vecNames.emplace_back(p->szName);
  return vecNames;
}

} // namespace ScriptApi
