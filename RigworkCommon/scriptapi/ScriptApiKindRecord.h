#pragma once
// The record of a handle kind: 4 bytes holding an object id, printed "{<" name ">, id = " id "}",
// one 32-bit word as its stream form (read back as a handle of the kind the serialiser names).
#include "script/LuaUserdataType.h"
#include "script/LuaValueTypes.h"

#include <ostream>

namespace ScriptApi {

template <const char* szName> void printHandleOf(void* pUserdata, std::ostream& out) {
  LuaValueTypes::printHandle(szName, pUserdata, out);
}

template <const char* szName>
constexpr LuaUserdataType handleKind(int32_t iTypeId, int32_t iScope, bool (*fnExists)(lua_State*),
                                     bool bStream = true) {
  return {szName,
          iTypeId,
          iScope,
          printHandleOf<szName>,
          fnExists,
          bStream ? LuaValueTypes::serializeHandle : nullptr,
          bStream ? LuaValueTypes::deserializeHandle : nullptr};
}

} // namespace ScriptApi
