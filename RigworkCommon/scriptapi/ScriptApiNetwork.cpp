// A script instance's Network handle: named messages between the instance's client and server
// sides and the client data the host gives every client's instance. Both travel as keyed records
// of the script data manager, on the channels the script manager drains (its delivery side).
#include "scriptapi/ScriptApiNetwork.h"

#include "core/blob/BlobData.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/BitStream.h"
#include "gameplay/Player.h"
#include "script/LuaCallRecord.h"
#include "script/LuaManager.h"
#include "script/LuaObjectSerializer.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiMembers.h"
#include "scriptapi/ScriptApiHandles.h"

#include <lua.hpp>

#include <cstring>

namespace ScriptApi {

namespace {
void pushWords(lua_State* L, const char* szKind, const int32_t* pWords, size_t uCount) {
  void* pData = lua_newuserdata(L, uCount * sizeof(int32_t));
  std::memcpy(pData, pWords, uCount * sizeof(int32_t));
  luaL_getmetatable(L, szKind);
  if (lua_istable(L, -1))
    lua_setmetatable(L, -2);
  else
    lua_pop(L, 1);
}

struct NetworkHandle {
  int32_t iObjectId = 0;
  int32_t iScriptRef = 0;
  int32_t iInstanceNumber = 0;
  int32_t iClassId = 0;
};

// A message or client data of this many bytes or more is refused.
constexpr uint32_t kMaxPacketBytes = 65437;
constexpr uint8_t kMessageFlags = BlobDataFlag::Networked | BlobDataFlag::Transient;
constexpr uint8_t kClientDataFlags = BlobDataFlag::Networked;

// The handle at argument 1, usable only by the instance whose callback runs, on the given side.
NetworkHandle checkNetwork(lua_State* L, int iSide) {
  NetworkHandle handle;
  std::memcpy(&handle, luaL_checkudata(L, 1, "Network"), sizeof(handle));
  checkSandbox(L, iSide);
  const LuaCallbackState& state = g_rigworkLuaManager->getCallbackState();
  if (handle.iScriptRef != state.iScriptRef) luaL_error(L, "Sandbox violation: mismatching scriptRef.");
  if (handle.iObjectId != state.iObjectId) luaL_error(L, "Sandbox violation: mismatching id.");
  if (handle.iClassId != int32_t(state.uClassId))
    luaL_error(L, "Sandbox violation: mismatching scriptTypeID.");
  if (handle.iInstanceNumber != state.iInstanceNumber)
    luaL_error(L, "Sandbox violation: mismatching instanceID.");
  if (handle.iClassId < 0 || handle.iClassId >= LuaScriptClassId::kCount)
    luaL_error(L, "Sandbox violation: mismatching scriptTypeID.");
  return handle;
}

// The callback name at iName and the value after it (when one is given), as the receiving side
// reads them.
void writeMessage(lua_State* L, BitStream& stream, const NetworkHandle& handle, int iName, bool bForClient) {
  checkType(L, iName, LUA_TSTRING, "string");
  size_t uLength = 0;
  const char* szName = lua_tolstring(L, iName, &uLength);
  if (uLength > 255)
    luaL_error(L, "Lua network callback function name too long. Max size is 255 characters.");
  stream.Write(uint8_t(uLength));
  stream.AlignWriteToByteBoundary();
  stream.WriteBytes(szName, uint32_t(uLength));
  stream.Write(uint8_t(handle.iClassId));
  if (lua_gettop(L) > iName) LuaObjectSerializer::Serialize(L, stream, iName + 1, bForClient);
  if (stream.GetNumberOfBytesUsed() >= kMaxPacketBytes)
    luaL_error(L, "Failed to send data. The packet is larger then the %d bytes limit.", int(kMaxPacketBytes));
}

BlobDataKey messageKey(const NetworkHandle& handle) {
  return BlobDataKey(LuaManager::getNetworkDataChannel(uint8_t(handle.iClassId)), handle.iObjectId);
}

// Network:sendToServer(name, data?): the same instance's server side on the host calls name with
// the data (nil without) and the sending player.
int sendToServer(lua_State* L) {
  checkArgumentRange(L, 2, 3);
  const NetworkHandle handle = checkNetwork(L, 0);
  BitStream stream;
  writeMessage(L, stream, handle, 2, false);
  if (!g_rigworkScriptDataManager ||
      g_rigworkScriptDataManager->sendToServer(messageKey(handle), g_rigworkLuaManager->getScriptWorldId(),
                                               stream.GetData(), stream.GetNumberOfBytesUsed()) !=
          BlobDataManager::Result::Success)
    return luaL_error(L, "Failed to send data to server.");
  return 0;
}

// Network:sendToClient(player, name, data?): that player's client side of the instance.
int sendToClient(lua_State* L) {
  checkArgumentRange(L, 3, 4);
  const NetworkHandle handle = checkNetwork(L, 1);
  const uint64_t uUserId = checkPlayer(L, 2)->m_uUserId;
  lua_remove(L, 2);
  BitStream stream;
  writeMessage(L, stream, handle, 2, true);
  if (!g_rigworkScriptDataManager ||
      g_rigworkScriptDataManager->setRawData(messageKey(handle), g_rigworkLuaManager->getScriptWorldId(),
                                             kMessageFlags, stream.GetData(), stream.GetNumberOfBytesUsed(),
                                             uUserId) != BlobDataManager::Result::Success)
    return luaL_error(L, "Failed to send data to client.");
  return 0;
}

// Network:sendToClients(name, data?): every client's side of the instance.
int sendToClients(lua_State* L) {
  checkArgumentRange(L, 2, 3);
  const NetworkHandle handle = checkNetwork(L, 1);
  BitStream stream;
  writeMessage(L, stream, handle, 2, true);
  if (!g_rigworkScriptDataManager ||
      g_rigworkScriptDataManager->setRawData(
          messageKey(handle), g_rigworkLuaManager->getScriptWorldId(), kMessageFlags, stream.GetData(),
          stream.GetNumberOfBytesUsed()) != BlobDataManager::Result::Success)
    return luaL_error(L, "Failed to send data to clients.");
  return 0;
}

// Network:setClientData(data, channel?): every client's instance gets the data in
// client_onClientDataUpdate(data, channel); the last value of a channel is kept for late joiners.
int setClientData(lua_State* L) {
  checkArgumentRange(L, 2, 3);
  const NetworkHandle handle = checkNetwork(L, 1);
  if (handle.iClassId == LuaScriptClassId::Generic || handle.iClassId == LuaScriptClassId::Unit)
    return luaL_error(L, "client_onClientDataUpdate for this script type is not implemented.");
  BitStream stream;
  stream.Write(uint8_t(handle.iClassId));
  LuaObjectSerializer::Serialize(L, stream, 2, true);
  if (stream.GetNumberOfBytesUsed() >= kMaxPacketBytes)
    return luaL_error(L, "Failed to send data. The packet is larger than the %d bytes limit.",
                      int(kMaxPacketBytes));
  const int64_t iChannel = optInteger(L, 3, 1);
  if (iChannel != 1 && iChannel != 2) return luaL_error(L, "Channel can only be 1 or 2");
  const bool bNoWorld =
      handle.iClassId == LuaScriptClassId::Tool || handle.iClassId == LuaScriptClassId::Player;
  const uint16_t uWorldId = bNoWorld ? LuaManager::kNoWorld : g_rigworkLuaManager->getScriptWorldId();
  const BlobDataKey key(LuaManager::getClientDataChannel(uint8_t(handle.iClassId), int(iChannel)),
                        handle.iObjectId);
  if (!g_rigworkScriptDataManager || g_rigworkScriptDataManager->setRawData(
                                         key, uWorldId, kClientDataFlags, stream.GetData(),
                                         stream.GetNumberOfBytesUsed()) != BlobDataManager::Result::Success)
    return luaL_error(L, "Failed to send data to clients.");
  return 0;
}

const luaL_Reg s_arrMethods[] = {{"sendToServer", sendToServer},
                                 {"sendToClient", sendToClient},
                                 {"sendToClients", sendToClients},
                                 {"setClientData", setClientData},
                                 {nullptr, nullptr}};
const luaL_Reg s_arrMetaMethods[] = {
    {"__index", plainIndex}, {"__newindex", plainNewIndex}, {nullptr, nullptr}};
} // namespace

void pushNetwork(lua_State* L, int32_t iObjectId, int32_t iScriptRef, int32_t iInstanceNumber,
                 uint8_t uClassId) {
  const int32_t arr[4] = {iObjectId, iScriptRef, iInstanceNumber, uClassId};
  pushWords(L, "Network", arr, 4);
}

void pushStorage(lua_State* L, int32_t iObjectId, uint8_t uClassId) {
  const int32_t arr[2] = {iObjectId, uClassId};
  pushWords(L, "Storage", arr, 2);
}

const luaL_Reg* getNetworkMethods() { return s_arrMethods; }
const luaL_Reg* getNetworkMetaMethods() { return s_arrMetaMethods; }

} // namespace ScriptApi
