// Script network data and client data delivery, and hot reload of live instances.
#include "script/LuaManager.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "core/memory/MemoryManager.h"
#include "script/LuaObjectSerializer.h"
#include "script/LuaStackAssert.h"

#include <lua.hpp>
#include <lz4.h>

#include <atomic>
#include <cstring>

namespace {

// Each of these four ids is the namespace for one kind of script data. channelOf joins a namespace
// with a class UUID, so one script class gets four separate channels. Changing an id renames the
// channels derived from it, and both ends of a channel have to agree on its name.
const Uuid kNetworkDataNamespace = Uuid::parse("710fc7dd-30e9-4eda-a95b-49b5b471b919");
const Uuid kClientData1Namespace = Uuid::parse("940af9b6-d4bc-4f16-9f68-e1b8d0608908");
const Uuid kClientData2Namespace = Uuid::parse("a0d89ac2-7867-4471-92df-c253aec58ed3");
const Uuid kStorageNamespace = Uuid::parse("7aabd00e-cb5f-4e7a-8c88-386bf709b2cf");
// When a client queue is drained for this world id, the record's own world id may differ from it
// without tripping the check in drainScriptData.
constexpr uint16_t kAnyWorld = 0xffff;

void logLuaError(const std::string& sText) {
  UTILS::logText(sText, UTILS::LogColour::Error, UTILS::LogFlag::Lua | UTILS::LogFlag::Error);
}

// Uses the raw bytes of the class UUID as the name within the namespace. uClassId indexes ArrUuids
// without a bounds check, so it must be below kCount, as it is in the Channels loop.
Uuid channelOf(const Uuid& nameSpace, uint8_t uClassId) {
  const Uuid& classUuid = LuaScriptClassId::ArrUuids[uClassId];
  return Uuid::generateNamed(nameSpace,
                             std::string_view(reinterpret_cast<const char*>(classUuid.m_arrBytes.data()),
                                              classUuid.m_arrBytes.size()));
}

// Decompresses a record into the thread's scratch buffer; the size, or 0 or less on failure.
int decompress(const LuaScriptDataRecord& record, uint8_t*& pOut) {
  pOut = MemoryManager::getThreadScratchBuffer();
  if (!pOut || record.vecCompressed.empty()) return 0;
  // LZ4 returns a negative number for corrupt input and also when the output would not fit the
  // capacity given here, so an oversized record fails like a damaged one and is not cut short.
  return LZ4_decompress_safe(reinterpret_cast<const char*>(record.vecCompressed.data()),
                             reinterpret_cast<char*>(pOut), static_cast<int>(record.vecCompressed.size()),
                             static_cast<int>(MemoryManager::kThreadScratchBufferSize));
}

// The record key is the object id as four raw bytes in the machine's own order: on a little-endian
// machine 2A 00 00 00 gives 42. A key of another length leaves iObjectId untouched.
bool objectIdOf(const LuaScriptDataRecord& record, int32_t& iObjectId) {
  if (record.vecKey.size() != sizeof(int)) {
    RW_ASSERT_TEXT("keydata.size() == sizeof( int )");
    return false;
  }
  // Copied bytewise because the key's storage is a byte buffer and need not be read through an int
  // pointer.
  std::memcpy(&iObjectId, record.vecKey.data(), sizeof(int));
  return true;
}

// A popped record's payload (in the thread's scratch buffer) and object id; false when there is
// nothing to deliver, logging szPopFailed when the payload would not decompress.
bool unpackRecord(const LuaScriptDataRecord& record, const char* szPopFailed, uint8_t*& pData, int& iSize,
                  int32_t& iObjectId) {
  // The payload stays in the thread's one scratch buffer, so it must be used up before the next
  // record is unpacked on this thread.
  iSize = decompress(record, pData);
  if (iSize <= 0) {
    RW_ASSERT_TEXT("iOriginalSize > 0");
    RW_LOG_ERROR(szPopFailed);
    return false;
  }
  return objectIdOf(record, iObjectId);
}

} // namespace

namespace {
// The channels are fixed; they are derived once instead of at every tick.
struct Channels {
  // Indexed by class id, with one entry for each id below kCount.
  std::array<Uuid, LuaScriptClassId::kCount> arrNetwork, arrClient1, arrClient2, arrStorage;
  Channels() {
    for (uint8_t c = 0; c < LuaScriptClassId::kCount; ++c) {
      arrNetwork[c] = channelOf(kNetworkDataNamespace, c);
      arrClient1[c] = channelOf(kClientData1Namespace, c);
      arrClient2[c] = channelOf(kClientData2Namespace, c);
      arrStorage[c] = channelOf(kStorageNamespace, c);
    }
  }
};
const Channels& channels() {
  // Built on the first call; the language guarantees a single construction even when several
  // threads arrive together.
  static const Channels s_channels;
  return s_channels;
}
} // namespace

Uuid LuaManager::getNetworkDataChannel(uint8_t uClassId) {
  return uClassId < LuaScriptClassId::kCount ? channels().arrNetwork[uClassId] : UidNil;
}

// Channel 2 selects the second set, and any other number falls back to the first. A class id out
// of range gives UidNil.
Uuid LuaManager::getClientDataChannel(uint8_t uClassId, int iChannel) {
  if (uClassId >= LuaScriptClassId::kCount) return UidNil;
  return iChannel == 2 ? channels().arrClient2[uClassId] : channels().arrClient1[uClassId];
}

Uuid LuaManager::getStorageChannel(uint8_t uClassId) {
  return uClassId < LuaScriptClassId::kCount ? channels().arrStorage[uClassId] : UidNil;
}

namespace {
// Shared by all managers and used by those with no source of their own. It is atomic so that the
// pointer can be set on one thread while another reads it; the object behind it is not owned here
// and must outlive its use.
std::atomic<ILuaScriptDataSource*> s_pDefaultDataSource{nullptr};
} // namespace

void LuaManager::setDefaultScriptDataSource(ILuaScriptDataSource* pSource) { s_pDefaultDataSource = pSource; }
ILuaScriptDataSource* LuaManager::getDefaultScriptDataSource() { return s_pDefaultDataSource; }

// Empties the queues in a fixed order: on a host, first what clients sent to the server; then, for
// each class, client data channels 1 and 2, followed by network data addressed to clients. The
// results of the receive methods are ignored, so a record that cannot be delivered is dropped, not
// retried.
void LuaManager::drainScriptData() {
  ILuaScriptDataSource* pSource = m_pDataSource ? m_pDataSource : s_pDefaultDataSource.load();
  if (!pSource) return;
  ILuaScriptDataSource& source = *pSource;
  // One record object is refilled by each pop, so nothing may hold on to its contents past the
  // current turn of the loop.
  LuaScriptDataRecord record;
  if (m_bHost) {
    for (uint8_t c = 0; c < LuaScriptClassId::kCount; ++c) {
      const Uuid uidChannel = getNetworkDataChannel(c);
      while (source.popServerRecord(uidChannel, record)) {
        uint8_t* pData = nullptr;
        int iSize = 0;
        int32_t iObjectId = 0;
        // A bad record is skipped with continue so that those queued behind it still get
        // delivered. Past this point iSize is above zero, which makes the cast to unsigned below
        // lossless.
        if (!unpackRecord(record, "Lua server data - data pop failed ", pData, iSize, iObjectId)) continue;
        receiveNetworkData(iObjectId, static_cast<uint32_t>(iSize), pData, true, record.uUserId);
      }
      source.forgetServerQueue(uidChannel);
    }
  }

  std::vector<uint16_t> vecWorlds = source.getWorldIds();
  // Records that belong to no world have a queue of their own, which the list of world ids is
  // extended to cover.
  vecWorlds.push_back(UWorldId_NoWorld);
  for (uint8_t c = 0; c < LuaScriptClassId::kCount; ++c) {
    for (int iChannel = 1; iChannel <= 2; ++iChannel) {
      const Uuid uidChannel = getClientDataChannel(c, iChannel);
      for (uint16_t uWorld : vecWorlds) {
        while (source.popClientRecord(uidChannel, uWorld, record)) {
          if (record.uWorldId != uWorld && uWorld != kAnyWorld)
            RW_ASSERT_TEXT("out_u16WorldId == u16WorldId || u16WorldId == BlobDataKey::AnyWorld");
          // An empty record marks removed data: there is nothing to deliver.
          if (record.vecCompressed.empty()) continue;
          uint8_t* pData = nullptr;
          int iSize = 0;
          int32_t iObjectId = 0;
          if (!unpackRecord(record, "Lua client data - data pop failed ", pData, iSize, iObjectId)) continue;
          receiveClientData(iObjectId, static_cast<uint32_t>(iSize), pData, iChannel);
        }
      }
      source.forgetClientQueue(uidChannel);
    }
    const Uuid uidNetwork = getNetworkDataChannel(c);
    for (uint16_t uWorld : vecWorlds) {
      while (source.popClientRecord(uidNetwork, uWorld, record)) {
        uint8_t* pData = nullptr;
        int iSize = 0;
        int32_t iObjectId = 0;
        if (!unpackRecord(record, "Lua client data - data pop failed ", pData, iSize, iObjectId)) continue;
        // Data coming from the server has no sending user, so the script method gets no player
        // argument.
        receiveNetworkData(iObjectId, static_cast<uint32_t>(iSize), pData, false, std::nullopt);
      }
    }
    source.forgetClientQueue(uidNetwork);
  }
}

// Payload layout: one byte of name length, the name, one byte of class id, then an optional
// serialised value. With a five-letter name the class id is byte 6 and the value starts at byte 7.
// Returns false when the message is malformed up to the class id, names a reserved method or
// matches no instance; once an instance is found it returns true, even if the call is then
// dropped.
bool LuaManager::receiveNetworkData(int32_t iObjectId, uint32_t uSize, const uint8_t* pPayload,
                                    bool bClient2Server, std::optional<uint64_t> uSenderUserId) {
  const std::string sPrefix = bClient2Server ? "Lua sendToServer" : "Lua sendToClient(s)";
  BitStream stream(pPayload, uSize, false);
  uint8_t uNameLength = 0;
  std::string sName;
  if (!stream.Read(uNameLength)) {
    logLuaError(sPrefix + " - malformed network data for object " + std::to_string(iObjectId));
    return false;
  }
  sName.resize(uNameLength);
  if (uNameLength && !stream.ReadAlignedBytes(sName.data(), uNameLength)) {
    logLuaError(sPrefix + " - malformed network data for object " + std::to_string(iObjectId));
    return false;
  }
  // The name comes from the message, so reserved names are turned away before any instance is
  // looked up or script code runs.
  const uint64_t uHash = luaNameHash(sName);
  if (isReserved(uHash)) {
    logLuaError(sPrefix + " - attempt to call blacklisted method: '" + sName + "'");
    return false;
  }
  uint8_t uClassId = 0;
  const LuaScriptType* pType = stream.Read(uClassId) ? findType(uClassId) : nullptr;
  if (!pType || !pType->fnGetScriptRef) {
    logLuaError(sPrefix + " - call to '" + sName + "' has unknown script type: " +
                LuaScriptClassId::getName(uClassId) + " Id: " + std::to_string(iObjectId));
    return false;
  }
  // The message carries an object id, not a script reference, since references are numbered
  // separately in each Lua state; the type's own function maps one to the other.
  const int32_t iRef = pType->fnGetScriptRef(iObjectId);
  LuaScriptInstance* pInstance = findInstanceMutable(iRef);
  if (!pInstance) {
    logLuaError(sPrefix + " - call to '" + sName + "' has invalid scriptRef: " + std::to_string(iRef) +
                " Id: " + std::to_string(iObjectId));
    return false;
  }
  // After this succeeds, each way out must go through endCallback, or later callbacks would be
  // refused as nested. When it fails, the state belongs to the callback already running and must
  // not be ended here.
  if (!beginGenericCallback(pInstance, sName, uHash, bClient2Server ? 1 : 0)) {
    logLuaError(sPrefix + " - callback during ongoing callback: '" + m_callbackState.sName + "'");
    return true;
  }
  LuaVM& vm = *m_pVM;
  lua_State* L = vm.getState();
  const int iBase = lua_gettop(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, pInstance->iScriptRef);
  if (!vm.prepareTableMethodCall(sName.c_str(), pInstance->uidContent)) {
    logLuaError(sPrefix + " - callback does not exist: '" + sName + "'");
    endCallback();
    return true;
  }
  // With less than a byte left the sender attached no value. Nil is pushed in its place so that
  // the data argument keeps its position ahead of the player; Deserialize would reject the missing
  // header.
  if (stream.GetNumberOfUnreadBits() < 8) {
    lua_pushnil(L);
  } else {
    // Deserialize reads values until the stream ends and may push several, or none if only the
    // header is there. None counts as malformed, and the lua_settop after a good read keeps just
    // the first, so the argument count stays fixed.
    const int iBefore = lua_gettop(L);
    // Sent by another machine: a value that does not read back cleanly is refused.
    if (!LuaObjectSerializer::Deserialize(L, stream) || lua_gettop(L) == iBefore) {
      logLuaError(sPrefix + " - call to '" + sName + "' carried malformed data; dropped");
      // Clears the prepared call and whatever was read so far from the stack, then has the VM drop
      // the call it was preparing.
      lua_settop(L, iBase);
      vm.abandonPreparedCall();
      endCallback();
      return true;
    }
    lua_settop(L, iBefore + 1);
  }
  // User id 0 is treated like no sender: no second argument is pushed. With a real id the method
  // receives the data and then the player, or nil if no player is found for that user.
  if (uSenderUserId && *uSenderUserId != 0) {
    if (!bClient2Server) RW_ASSERT_TEXT("bClient2Server");
    ILuaScriptDataSource* pSource = m_pDataSource ? m_pDataSource : s_pDefaultDataSource.load();
    if (!pSource || !pSource->pushPlayerOfUser(L, *uSenderUserId)) {
      logLuaError("Could not find sending player for lua sendToServer from user: " +
                  std::to_string(*uSenderUserId));
      lua_pushnil(L);
    }
  }
  vm.call(0);
  endCallback();
  return true;
}

// The payload is one byte of class id followed directly by the serialised value; the method name
// is fixed, so it is not sent. The script receives the value and the channel number.
bool LuaManager::receiveClientData(int32_t iObjectId, uint32_t uSize, const uint8_t* pPayload, int iChannel) {
  LuaVM& vm = *m_pVM;
  lua_State* L = vm.getState();
  RW_LUA_STACK_ASSERT(L, 0);
  // An empty payload takes id 0xff, which must remain an id without a type: the code further down
  // uses uSize - 1, and for size 0 that would wrap to 4294967295.
  const uint8_t uClassId = uSize ? pPayload[0] : 0xff;
  const LuaScriptType* pType = findType(uClassId);
  if (!pType || !pType->fnGetScriptRef) {
    RW_LOG_ERROR("lua client request - call to 'client_onClientDataUpdate' has unknown script type: ",
                 LuaScriptClassId::getName(uClassId), " Id: ", iObjectId);
    return false;
  }
  const int32_t iRef = pType->fnGetScriptRef(iObjectId);
  LuaScriptInstance* pInstance = findInstanceMutable(iRef);
  if (!pInstance) {
    // A reference of -1 is passed over quietly, while any other reference without an instance is
    // logged as an error.
    if (iRef == -1) return false;
    RW_LOG_ERROR("lua client request", " - call to 'client_onClientDataUpdate' has invalid scriptRef: ", iRef,
                 " script type: ", LuaScriptClassId::getName(uClassId), " Id: ", iObjectId);
    return false;
  }
  if (m_callbackState.isInProgress()) {
    RW_LOG_ERROR("client_onClientDataUpdate - callback during ongoing callback '", m_callbackState.sName,
                 "'");
    return true;
  }
  fillCallbackState(*pInstance, LuaBaseCallbacks::client_onClientDataUpdate);
  const int iBase = lua_gettop(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, pInstance->iScriptRef);
  if (vm.prepareTableMethodCall("client_onClientDataUpdate", pInstance->uidContent)) {
    // Skips the class id byte, so that the stream starts at the header Deserialize expects.
    BitStream stream(pPayload + 1, uSize - 1, false);
    const int iBefore = lua_gettop(L);
    if (!LuaObjectSerializer::Deserialize(L, stream) || lua_gettop(L) == iBefore) {
      RW_LOG_ERROR("lua client request - client data for object ", iObjectId, " is malformed; dropped");
      lua_settop(L, iBase);
      vm.abandonPreparedCall();
    } else {
      lua_settop(L, iBefore + 1);
      lua_pushinteger(L, iChannel);
      vm.call(0);
    }
  }
  endCallback();
  return true;
}

// --- hot reload --------------------------------------------------------------------------------

void LuaManager::onRefreshVMCallback(const LuaVM::LoadedFile& file) {
  LuaVM& vm = *m_pVM;
  lua_State* L = vm.getState();
  RW_LUA_STACK_ASSERT(L, 0);
  const std::string& sPath = file.sPath;
  auto itrList = m_mapFileInstances.find(luaNameHash(sPath));
  if (itrList == m_mapFileInstances.end()) return;

  // The class table made last and the hash of its name, kept for reuse by the instances that
  // follow.
  int iClassRef = LUA_NOREF;
  uint64_t uClassHash = 0;
  auto releaseClass = [&]() {
    if (iClassRef > 0) vm.releaseRefLate(iClassRef);
    iClassRef = LUA_NOREF;
  };

  // Iterates over a copy because the script code run in the loop may change the stored list, which
  // would invalidate its iterators.
  const std::vector<LuaScriptInstance*> vecInstances = itrList->second;
  for (LuaScriptInstance* pInstance : vecInstances) {
    const std::optional<std::string> sFoundClass = findName(m_mapClassNames, pInstance->uClassNameHash);
    if (!sFoundClass) {
      RW_LOG_ERROR("onRefreshVMCallback - unknown class name with hash: ", pInstance->uClassNameHash,
                   " reload file: '", sPath, "'");
      continue;
    }
    const std::string& sClass = *sFoundClass;
    // The class is created anew only when its name differs from the previous instance's or no
    // class is held. Instances of classes A, A, B create two tables; A, B, A creates three.
    if (!(pInstance->uClassNameHash == uClassHash && iClassRef > 0)) {
      releaseClass();
      if (m_callbackState.isInProgress()) {
        RW_LOG_ERROR("onRefreshVMCallback - create class during ongoing callback  '", m_callbackState.sName,
                     "'");
        continue;
      }
      m_callbackState.sName = "system onRefresh - create class";
      m_callbackState.szNameSource = nullptr;
      m_callbackState.uInProgress = 1;
      bool bOk = vm.prepareMethodCall(sClass.c_str(), pInstance->uidContent) && vm.call(1);
      endCallback();
      // A class function that returns something other than a table counts as failed, and its
      // single result is popped to keep the stack balanced.
      if (bOk && !lua_istable(L, -1)) {
        lua_pop(L, 1);
        bOk = false;
      }
      if (!bOk) {
        RW_LOG_ERROR("onRefreshVMCallback - failed set or call class function '", sClass, "' reload file: '",
                     sPath, "'");
        continue;
      }
      // Takes the table off the stack and keeps it alive in the registry while it serves further
      // instances.
      iClassRef = luaL_ref(L, LUA_REGISTRYINDEX);
      uClassHash = pInstance->uClassNameHash;
    }
    if (!vm.prepareGlobalCall("overloadMetaMethods")) {
      RW_LOG_ERROR("onRefreshVMCallback - failed to set overloadMetaMethods with class'", sClass,
                   "' reload file: '", sPath, "'");
      continue;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, iClassRef);
    lua_rawgeti(L, LUA_REGISTRYINDEX, pInstance->iScriptRef);
    if (m_callbackState.isInProgress()) {
      RW_LOG_ERROR("Sandbox violation! onRefreshVMCallback - overloadMetaMethods during ongoing callback '",
                   m_callbackState.sName, "'");
      // Removes the function and its two arguments, the class and the instance, which were pushed
      // for the call that will not happen.
      lua_pop(L, 3);
      vm.abandonPreparedCall();
      continue;
    }
    m_callbackState.sName = "system - overloadMetaMethods";
    m_callbackState.szNameSource = nullptr;
    m_callbackState.uInProgress = 1;
    const bool bOverloaded = vm.call(0);
    endCallback();
    if (!bOverloaded) {
      RW_LOG_ERROR("onRefreshVMCallback - failed to call overloadMetaMethods on class '", sClass,
                   "' reload file: '", sPath, "'");
      continue;
    }

    // Asked after overloadMetaMethods has run, so that the answers reflect the reloaded code and
    // not the old one.
    lua_rawgeti(L, LUA_REGISTRYINDEX, pInstance->iScriptRef);
    const bool bServerFixed = vm.hasFunction("server_onFixedUpdate");
    const bool bClientFixed = vm.hasFunction("client_onFixedUpdate");
    const bool bUpdate = vm.hasFunction("client_onUpdate");
    pInstance->bHasServerRefresh = vm.hasFunction("server_onRefresh");
    pInstance->bHasClientRefresh = vm.hasFunction("client_onRefresh");
    lua_pop(L, 1);
    // An instance that had been disabled gets another chance with the new code.
    pInstance->bDisabled = false;
    // Keeps list membership in step with the flag. If client_onUpdate is newly added, the instance
    // is appended once; if it was removed, the instance leaves the list; with no change the list
    // is untouched, which prevents duplicates.
    auto follow = [&](std::vector<LuaScriptInstance*>& vecList, bool& bFlag, bool bNow) {
      if (bNow && !bFlag) vecList.push_back(pInstance);
      if (!bNow && bFlag) removeFromList(vecList, pInstance);
      bFlag = bNow;
    };
    // Without a host role only the flag is recorded, and the server update list is left alone.
    if (m_bHost)
      follow(m_vecServerFixedUpdate, pInstance->bHasServerFixedUpdate, bServerFixed);
    else
      pInstance->bHasServerFixedUpdate = bServerFixed;
    follow(m_vecClientFixedUpdate, pInstance->bHasClientFixedUpdate, bClientFixed);
    follow(m_vecUpdate, pInstance->bHasClientUpdate, bUpdate);

    // The reference is saved before server_onRefresh runs, since that script may destroy its own
    // object. The instance is looked up again by it before client_onRefresh, and the old pointer
    // is not used.
    const int32_t iRef = pInstance->iScriptRef;
    if (m_bHost && pInstance->bHasServerRefresh)
      runBaseCallback(*pInstance, LuaBaseCallbacks::server_onRefresh,
                      " onRefresh callback - callback during ongoing callback '");
    if ((pInstance = findInstanceMutable(iRef)) != nullptr && pInstance->bHasClientRefresh)
      runBaseCallback(*pInstance, LuaBaseCallbacks::client_onRefresh,
                      " onRefresh callback - callback during ongoing callback '");
  }
  // Lets go of the class held for the last group of instances; earlier ones were released when the
  // class changed.
  releaseClass();
  endCallback();
}
