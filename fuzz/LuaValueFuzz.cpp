// Serialised Lua values from outside (script network messages, callback arguments a client sent,
// script data of a save) through the value reader in a VM as the engine builds it (the value kinds
// and the engine's object kinds), with further kinds that carry a payload and one that has none;
// every value that reads back is written again and read once more.
// Nothing may crash, leave the Lua stack unbalanced, read outside the stream or grow without bound.
//
// Input: one byte of options (bit 0: trusted source, which admits weak script references), then
// the serialised bytes.
#include "FuzzSupport.h"

#include "core/io/BitStream.h"
#include "script/LuaObjectSerializer.h"
#include "script/LuaUserdataType.h"
#include "script/LuaVM.h"
#include "scriptapi/ScriptApiKinds.h"

#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void serializeTicket(void* pData, BitStream& stream) { stream.Write<int32_t>(*static_cast<int32_t*>(pData)); }
bool deserializeTicket(lua_State* L, BitStream& stream, const char* szName) {
  int32_t iId = 0;
  if (!stream.Read(iId)) {
    lua_pushnil(L);
    return false;
  }
  *static_cast<int32_t*>(lua_newuserdata(L, sizeof(iId))) = iId;
  luaL_getmetatable(L, szName);
  lua_setmetatable(L, -2);
  return true;
}
const LuaUserdataType kTicket = {"Ticket", 10901, 0, nullptr, nullptr, serializeTicket, deserializeTicket};
const LuaUserdataType kHostTicket = {"HostTicket",     10902, 1, nullptr, nullptr, serializeTicket,
                                     deserializeTicket};
const LuaUserdataType kOpaque = {"Opaque", 10903, 0, nullptr, nullptr, nullptr, nullptr};

bool registerKinds(LuaVM& vm) {
  vm.registerUserdataType(kTicket, nullptr, nullptr);
  vm.registerUserdataType(kHostTicket, nullptr, nullptr);
  vm.registerUserdataType(kOpaque, nullptr, nullptr);
  return true;
}
const LuaRegistrationFn kList[] = {registerKinds, nullptr};
// Filled on first use: the engine's list is only known at run time.
const LuaRegistrationFn* const* engineLists() {
  static const LuaRegistrationFn* const arrLists[] = {ScriptApi::getEngineRegistrations(), kList, nullptr};
  return arrLists;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize) {
  fuzz::quietAsserts();
  if (uSize < 1 || uSize > 0x40000) return 0;
  static LuaVM vm(engineLists(), 0);
  lua_State* L = vm.getState();
  const bool bTrusted = (pData[0] & 1) != 0;
  const int iTop = lua_gettop(L);

  BitStream reader(pData + 1, uint32_t(uSize - 1), false);
  if (LuaObjectSerializer::Deserialize(L, reader, bTrusted)) {
    const int iPushed = lua_gettop(L) - iTop;
    for (int i = 1; i <= iPushed; ++i) {
      BitStream written;
      LuaObjectSerializer::Serialize(L, written, iTop + i, (pData[0] & 2) != 0);
      BitStream again(written.GetData(), written.GetNumberOfBytesUsed(), false);
      const int iBefore = lua_gettop(L);
      // What this program wrote it must read again.
      if (!LuaObjectSerializer::Deserialize(L, again, bTrusted)) std::abort();
      lua_settop(L, iBefore);
    }
  }
  if (lua_gettop(L) < iTop) std::abort();
  lua_settop(L, iTop);
  lua_gc(L, LUA_GCSTEP, 64);
  return 0;
}
