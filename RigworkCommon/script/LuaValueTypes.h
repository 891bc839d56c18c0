#pragma once
// The userdata kinds every VM has from its start: the value kinds (Uuid, Vec3, Quat, Color,
// VoxelTerrain) with their printable and stream forms, and the helpers that handle kinds (4 bytes
// holding an object id) share. The bindings that give them methods register into the same
// metatables later; the kinds, ids and stream forms are fixed here because they are written into
// saved script data.
#include "script/LuaUserdataType.h"

#include <iosfwd>

class LuaVM;

namespace LuaValueTypes {

extern const LuaUserdataType kUuid;
extern const LuaUserdataType kVec3;
extern const LuaUserdataType kQuat;
extern const LuaUserdataType kColor;
extern const LuaUserdataType kVoxelTerrain;

// Registers the value kinds; run by every VM right after its base library.
bool registerAll(LuaVM& vm);

// Handle kinds: "{<" name ">, id = " id "}", one 32-bit word in a stream, read back as a userdata
// of the kind the serialiser names.
void printHandle(const char* szName, const void* pUserdata, std::ostream& out);
void serializeHandle(void* pUserdata, BitStream& stream);
bool deserializeHandle(lua_State* L, BitStream& stream, const char* szTypeName);
bool alwaysExists(lua_State* L);

} // namespace LuaValueTypes
