#pragma once
// The static record of one userdata kind, owned by the module that binds it; a VM only points
// to it. The name is also the registry name of the kind's metatable.
#include "core/io/BitStream.h"

#include <cstdint>
#include <iosfwd>

struct lua_State;

namespace LuaUserdataScope {
enum : int32_t { Everywhere = 0, HostOnly = 1, ClientInterface = 2 };
}

// Type ids of the kinds that engine code writes without a VM.
namespace LuaUserdataTypeId {
enum : int32_t { Uuid = 10001, Player = 10030 };
}

struct LuaUserdataType {
  const char* name;
  int32_t typeId;
  int32_t scope;
  void (*print)(void* pUserdata, std::ostream& out);
  bool (*exists)(lua_State* L);
  void (*serialize)(void* pUserdata, BitStream& stream);
  // Reads a payload and pushes the value; false when the payload could not be read (the value
  // pushed then is nil).
  bool (*deserialize)(lua_State* L, BitStream& stream, const char* szTypeName);
};
