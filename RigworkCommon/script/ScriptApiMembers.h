#pragma once
// The named members of userdata kinds and the metamethods every kind shares: member reads and
// writes through a kind's member table, the member-less pair of kinds without members, and
// equality of id handles. A kind's register function installs these as its __index, __newindex
// and __eq.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct lua_State;
using lua_CFunction = int (*)(lua_State*);

// One named member of a kind: read by calling the getter with the userdata alone, written by
// calling the setter with the userdata and the value (no setter: read only; no getter: write
// only, read as an unknown member). A table ends with an
// entry whose name is null.
struct LuaUserdataMember {
  const char* szName;
  lua_CFunction fnGet;
  lua_CFunction fnSet;
};

namespace ScriptApi {

// __index over a member table: exactly 2 arguments; a member's getter, else the field of the
// kind's metatable (a method, a metamethod or "__typeid"; never "__gc"), else
// "Unknown member '%s' in userdata".
int memberIndex(lua_State* L, const LuaUserdataMember* pMembers);
// __newindex over a member table: exactly 3 arguments; a member's setter, "Cannot modify member
// '%s' in userdata" for a read-only member, "Unknown member '%s' in userdata" for anything else.
int memberNewIndex(lua_State* L, const LuaUserdataMember* pMembers);

template <const LuaUserdataMember* pMembers> int memberIndexOf(lua_State* L) {
  return memberIndex(L, pMembers);
}
template <const LuaUserdataMember* pMembers> int memberNewIndexOf(lua_State* L) {
  return memberNewIndex(L, pMembers);
}

// The pair of kinds without members: reads reach the metatable's fields only, writes always
// raise "Unknown member '%s' in userdata".
int plainIndex(lua_State* L);
int plainNewIndex(lua_State* L);

// __eq of handles: exactly 2 arguments, both of the kind; equal when their first 4 bytes (the id)
// are.
int eqById(lua_State* L, const char* szType);
template <const char* szType> int eqByIdOf(lua_State* L) { return eqById(L, szType); }

// The member tables of the kinds, by kind name, as the register functions installed them; for the
// tests and tools that list what scripts can reach. Process-wide.
void recordMembers(const char* szType, const LuaUserdataMember* pMembers);
const LuaUserdataMember* findMembers(const std::string& sType);
std::vector<std::string> memberNames(const std::string& sType);

} // namespace ScriptApi
