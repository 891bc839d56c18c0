/*
 * Turns Lua values into bytes and back around the script data manager, for two sets of functions
 * that differ in how they build a record's key. A Storage userdata gives its class and object id,
 * while bv.storage serialises the Lua key itself. Saving hands the key and the serialised value to
 * setRawData, and both loads end in pushStoredValue. A manager that is absent or fails raises a
 * Lua error, but a record that is not found loads as nil.
 */
#include "scriptapi/ScriptApiStorage.h"

#include "core/Assert.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/BitStream.h"
#include "script/LuaCallRecord.h"
#include "script/LuaManager.h"
#include "script/LuaObjectSerializer.h"
#include "script/LuaVM.h"
#include "script/ScriptApi.h"
#include "terrain/TerrainScriptEnv.h"

#include <lua.hpp>

#include <cstring>

namespace {

// Every writer keeps its record in the save; a shape script's is not also marked with bit 0.
constexpr uint8_t kFlagsSaved = 3;
constexpr uint8_t kFlagsShapeSaved = 2;
// Kept in the save and sent to the clients.
constexpr uint8_t kFlagsSavedAndSynced = 7;
// The largest length that fits the uint16_t passed to BlobDataKey. Without this limit the cast in
// checkContentKey would wrap, and a key of 65536 bytes would get length 0.
constexpr uint32_t kMaxKeyBytes = 65535;

// Mirrors the bytes of the userdata, object id first. checkStorage copies over it whole, so the
// order and size of the fields must match what is pushed.
struct StorageHandle {
  int32_t iObjectId = 0;
  int32_t iClassId = 0;
};

StorageHandle checkStorage(lua_State* L) {
  if (lua_type(L, 1) != LUA_TUSERDATA || lua_objlen(L, 1) != sizeof(int32_t) * 2 ||
      std::strcmp(ScriptApi::typeNameOf(L, 1), "Storage") != 0)
    luaL_error(L, "Expected Storage, got %s", ScriptApi::typeNameOf(L, 1));
  StorageHandle handle;
  std::memcpy(&handle, lua_touserdata(L, 1), sizeof(handle));
  // The class id must be in range here because keyOf narrows it to uint8_t to find the channel.
  if (handle.iClassId < 0 || handle.iClassId >= LuaScriptClassId::kCount) {
    RW_ASSERT_TEXT("storage->m_scriptTypeID < LuaScriptClassId::ArrUuids.size()");
    luaL_error(L, "Failed to get data");
  }
  return handle;
}

BlobDataKey keyOf(const StorageHandle& handle) {
  return BlobDataKey(LuaManager::getStorageChannel(uint8_t(handle.iClassId)), handle.iObjectId);
}

// The reference may be returned after the test because luaL_error does not come back.
BlobDataManager& scriptData(lua_State* L, const char* szFailure) {
  if (!g_rigworkScriptDataManager) luaL_error(L, szFailure);
  return *g_rigworkScriptDataManager;
}

// Storage:save(value)
int storageSave(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentCount(L, 2);
  const StorageHandle handle = checkStorage(L);
  BitStream stream;
  LuaObjectSerializer::Serialize(L, stream, 2);
  const uint16_t uWorldId =
      g_rigworkLuaManager ? g_rigworkLuaManager->getScriptWorldId() : LuaManager::kNoWorld;
  const uint8_t uFlags = handle.iClassId == LuaScriptClassId::Shape ? kFlagsShapeSaved : kFlagsSaved;
  if (scriptData(L, "Failed to set data")
          .setRawData(keyOf(handle), uWorldId, uFlags, stream.GetData(), stream.GetNumberOfBytesUsed()) !=
      BlobDataManager::Result::Success)
    luaL_error(L, "Failed to set data");
  return 0;
}

// Pushes the value stored under the key (nil when nothing is) and returns 1.
int pushStoredValue(lua_State* L, const BlobDataKey& key) {
  const uint8_t* pData = nullptr;
  uint32_t uSize = 0;
  const BlobDataManager::Result eResult = scriptData(L, "Failed to get data").getData(key, pData, uSize);
  if (eResult == BlobDataManager::Result::NotFound) {
    lua_pushnil(L);
    return 1;
  }
  if (eResult != BlobDataManager::Result::Success) luaL_error(L, "Failed to get data");
  BitStream stream(pData, uSize, true);
  const int iTop = lua_gettop(L);
  if (!LuaObjectSerializer::Deserialize(L, stream)) {
    // Drops whatever a failed read left on the stack before the error is raised.
    lua_settop(L, iTop);
    luaL_error(L, "Failed to get data");
  }
  if (lua_gettop(L) == iTop) lua_pushnil(L);
  // Leaves exactly one result however many values were read. With iTop 1, three values bring the
  // top to 4 and this cuts it to 2, keeping the first; with none, the nil above fills that slot.
  lua_settop(L, iTop + 1);
  return 1;
}

// Storage:load() -> the saved value, or nil
int storageLoad(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  const StorageHandle handle = checkStorage(L);
  return pushStoredValue(L, keyOf(handle));
}

// The key of a Lua key in the calling script's content: its whole serialised form.
BlobDataKey checkContentKey(lua_State* L) {
  if (lua_isnoneornil(L, 1)) luaL_error(L, "Key must not be nil");
  BitStream stream;
  LuaObjectSerializer::Serialize(L, stream, 1);
  if (stream.GetNumberOfBytesUsed() > kMaxKeyBytes) luaL_error(L, "Key is too big");
  const LuaVM* pVM = ScriptApi::getVM(L);
  // The environment id picks the channel, so scripts with the same id share their keys. A state
  // without a VM uses UidNil.
  const Uuid channel = terrain::TerrainScriptData::gameStorageChannel(pVM ? pVM->m_uidEnvironment : UidNil);
  return BlobDataKey(channel, stream.GetData(), uint16_t(stream.GetNumberOfBytesUsed()));
}

int contentSave(lua_State* L, uint8_t uFlags) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentCount(L, 2);
  // The key is checked before the value is serialised, so a nil or oversized key raises with
  // nothing written.
  const BlobDataKey key = checkContentKey(L);
  BitStream stream;
  LuaObjectSerializer::Serialize(L, stream, 2);
  const uint16_t uWorldId =
      g_rigworkLuaManager ? g_rigworkLuaManager->getScriptWorldId() : LuaManager::kNoWorld;
  if (scriptData(L, "Failed to set data")
          .setRawData(key, uWorldId, uFlags, stream.GetData(), stream.GetNumberOfBytesUsed()) !=
      BlobDataManager::Result::Success)
    luaL_error(L, "Failed to set data");
  return 0;
}

// bv.storage.save(key, value), bv.storage.saveAndSync(key, value)
int contentSaveOnly(lua_State* L) { return contentSave(L, kFlagsSaved); }
int contentSaveAndSync(lua_State* L) { return contentSave(L, kFlagsSavedAndSynced); }

// bv.storage.load(key) -> the value saved under the key, or nil
int contentLoad(lua_State* L) {
  // There is no server check here, unlike in the two savers; adding one would shut client scripts
  // out.
  ScriptApi::checkArgumentCount(L, 1);
  const BlobDataKey key = checkContentKey(L);
  return pushStoredValue(L, key);
}

const luaL_Reg s_arrStorage[] = {{"save", storageSave}, {"load", storageLoad}, {nullptr, nullptr}};

} // namespace

namespace ScriptApi {
const luaL_Reg* getStorageMethods() { return s_arrStorage; }

bool registerStorageNamespace(LuaVM& vm) {
  static const luaL_Reg kFunctions[] = {{"save", contentSaveOnly},
                                        {"saveAndSync", contentSaveAndSync},
                                        {"load", contentLoad},
                                        {nullptr, nullptr}};
  vm.registerFunctions("bv.storage", kFunctions);
  return true;
}
} // namespace ScriptApi
