// bv.terrainData, bv.terrainGeneration, the terrain World kind and bv.voxelTerrainGrid.
#include "core/Assert.h"
#include "core/blob/BlobData.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/BitStream.h"
#include "core/net/SharedCore.h"
#include "script/Bitser.h"
#include "script/LuaObjectSerializer.h"
#include "script/LuaStackAssert.h"
#include "script/LuaUserdataType.h"
#include "script/LuaVM.h"
#include "script/LuaValueTypes.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiPush.h"
#include "terrain/TerrainScriptEnv.h"

#include <lua.hpp>
#include <lz4.h>
#include <lz4hc.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace terrain {

namespace TerrainScriptRegistry {

// A null stored here reads back as null, so checkPointer then raises the same error as for a field
// that was never set. That is how a pointer can be withdrawn.
void setPointer(lua_State* L, const char* szField, void* pValue) {
  lua_pushlightuserdata(L, pValue);
  lua_setfield(L, LUA_REGISTRYINDEX, szField);
}

void* checkPointer(lua_State* L, const char* szField) {
  lua_getfield(L, LUA_REGISTRYINDEX, szField);
  // A missing field is nil, for which lua_touserdata gives null. The pointer outlives the pop
  // because a light userdata is only an address and owns nothing.
  void* p = lua_touserdata(L, -1);
  lua_pop(L, 1);
  if (!p) luaL_error(L, "%s is only available to terrain scripts", szField);
  return p;
}

} // namespace TerrainScriptRegistry

namespace TerrainScriptData {

// These ids are part of the storage keys: changing one makes records stored under the old value
// unreachable.
const Uuid kTerrainDataChannel = Uuid::fromString("61aa13d7-e715-4153-a269-4d338c0c5bd4");
const Uuid kGameStorageNamespace = Uuid::fromString("bc39cdb5-aaaf-4169-bc02-0bbd994f609b");
const Uuid kTempDataNamespace = Uuid::fromString("70c37e4f-5e1c-454b-b01f-e0128fb18b99");

// The name is the 16 raw bytes of the content id, not its text form. Reads and writes both derive
// the channel here, so they meet on the same one.
Uuid gameStorageChannel(const Uuid& uidContent) {
  return Uuid::generateNamed(
      kGameStorageNamespace,
      std::string_view(reinterpret_cast<const char*>(uidContent.m_arrBytes.data()), 16));
}

Uuid tempDataChannel(uint16_t u16WorldId) {
  // The bytes are written low first by hand, so the channel does not depend on the machine's byte
  // order: world 0x0102 gives 02 01.
  const char arrBytes[2] = {char(u16WorldId & 0xFF), char(u16WorldId >> 8)};
  return Uuid::generateNamed(kTempDataNamespace, std::string_view(arrBytes, 2));
}

} // namespace TerrainScriptData

namespace {

using namespace TerrainScriptData;

constexpr uint8_t kFlagsSavedAndSynced = 7;
constexpr uint8_t kFlagsSaved = 3;
constexpr uint8_t kFlagsNotSaved = 1;
constexpr uint8_t kFlagsTemporary = 0;
// The largest length that fits the uint16_t size handed to BlobDataKey.
constexpr uint32_t kMaxKeyBytes = 65535;
// The largest uncompressed value, 2 MiB, that legacy_getData accepts.
constexpr int kLegacyBufferSize = 0x200000;

BlobDataManager& scriptData(lua_State* L) {
  // luaL_error does not return, so the dereference below is reached only with a manager present.
  if (!g_rigworkScriptDataManager) luaL_error(L, "Script data is not available");
  return *g_rigworkScriptDataManager;
}

// Only the host stores script data; a client's write would be dropped by the manager unseen.
BlobDataManager& scriptDataForWriting(lua_State* L) {
  if (!SharedCore::isServer()) luaL_error(L, "Script data can only be stored by the host");
  return scriptData(L);
}

// The serialised value at the index, stored under the key. False when the manager refused it.
bool storeValue(lua_State* L, int iIndex, const BlobDataKey& key, uint16_t u16WorldId, uint8_t u8Flags) {
  // Fetched before the value is serialised, so a client's call raises without doing that work.
  BlobDataManager& manager = scriptDataForWriting(L);
  BitStream stream;
  LuaObjectSerializer::Serialize(L, stream, iIndex);
  return manager.setRawData(key, u16WorldId, u8Flags, stream.GetData(), stream.GetNumberOfBytesUsed()) ==
         BlobDataManager::Result::Success;
}

// Keeps an absent record apart from an unreadable one: readKeyed answers nil for the first and
// raises for the second, while loadById raises a different message for each. Nothing is left on
// the stack except with Value.
enum class ReadResult { Value, Missing, Failed };

// Pushes the stored value of the key (one value) when it reads back whole.
ReadResult pushStoredValue(lua_State* L, const BlobDataKey& key) {
  BlobDataManager& manager = scriptData(L);
  const uint8_t* pData = nullptr;
  uint32_t uSize = 0;
  const BlobDataManager::Result eResult = manager.getData(key, pData, uSize);
  if (eResult == BlobDataManager::Result::NotFound) return ReadResult::Missing;
  if (eResult != BlobDataManager::Result::Success) return ReadResult::Failed;
  BitStream stream(pData, uSize, true);
  // The height before reading, so that whatever a failed read has already pushed can be dropped.
  const int iTop = lua_gettop(L);
  if (!LuaObjectSerializer::Deserialize(L, stream)) {
    lua_settop(L, iTop);
    return ReadResult::Failed;
  }
  // One value: the first of what the record holds.
  if (lua_gettop(L) == iTop) lua_pushnil(L);
  // Drops any further values, so exactly one is left and callers can return 1 to Lua.
  lua_settop(L, iTop + 1);
  return ReadResult::Value;
}

// The storage key of a Lua key: its whole serialised form on the channel.
bool makeValueKey(lua_State* L, int iIndex, const Uuid& channel, BlobDataKey& out) {
  BitStream stream;
  LuaObjectSerializer::Serialize(L, stream, iIndex);
  // Must come before the narrowing below: a length of 65536 would become 0 as a uint16_t.
  if (stream.GetNumberOfBytesUsed() > kMaxKeyBytes) return false;
  out = BlobDataKey(channel, stream.GetData(), uint16_t(stream.GetNumberOfBytesUsed()));
  return true;
}

// Reads the key from stack index 1, so callers check the argument count first. Both errors leave
// the function, which means a returned key is a filled one.
BlobDataKey checkValueKey(lua_State* L, const Uuid& channel) {
  if (lua_isnil(L, 1)) luaL_error(L, "Key must not be nil");
  BlobDataKey key;
  if (!makeValueKey(L, 1, channel, key)) luaL_error(L, "Key is too big");
  return key;
}

int32_t checkLegacyId(lua_State* L, int iIndex) { return int32_t(ScriptApi::checkInteger(L, iIndex)); }

// ---- bv.terrainData ----

int terrainDataSave(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  const LuaTerrainGameEnv& env = TerrainScriptRegistry::getTerrainGameEnv(L);
  // The world id serves as the record's integer key on the same channel as the legacy ids, so
  // legacy_loadTerrainData(2) reads what world 2 saved here.
  if (!storeValue(L, 1, BlobDataKey(kTerrainDataChannel, int32_t(env.u16WorldId)), env.u16WorldId,
                  kFlagsSavedAndSynced))
    luaL_error(L, "bv.terrainData.save failed! 1 MB data limit (after compression).");
  return 0;
}

// szFailure is used as a format string and must contain exactly one %d for the id. Both failures
// raise, so the return is reached only with the value on the stack.
int loadById(lua_State* L, int32_t iId, const char* szFailure) {
  const ReadResult eResult = pushStoredValue(L, BlobDataKey(kTerrainDataChannel, iId));
  if (eResult == ReadResult::Failed) luaL_error(L, szFailure, int(iId));
  if (eResult == ReadResult::Missing) luaL_error(L, "No terrain data found! (id: %d)", int(iId));
  return 1;
}

int terrainDataLoad(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 0);
  const LuaTerrainGameEnv& env = TerrainScriptRegistry::getTerrainGameEnv(L);
  return loadById(L, int32_t(env.u16WorldId), "bv.terrainData.load failed! (id: %d)");
}

int terrainDataExists(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 0);
  const LuaTerrainGameEnv& env = TerrainScriptRegistry::getTerrainGameEnv(L);
  // Asks only whether a record exists and does not deserialise it, so true is no promise that load
  // will succeed.
  lua_pushboolean(L, scriptData(L).hasData(BlobDataKey(kTerrainDataChannel, int32_t(env.u16WorldId))));
  return 1;
}

int terrainDataLegacySave(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 2);
  const int32_t iId = checkLegacyId(L, 1);
  // The record is filed under world 0 whichever world the script runs in; only the id tells legacy
  // records apart.
  if (!storeValue(L, 2, BlobDataKey(kTerrainDataChannel, iId), 0, kFlagsSavedAndSynced))
    luaL_error(L, "bv.terrainData.legacy_saveTerrainData failed! 1 MB data limit (after compression).");
  return 0;
}

int terrainDataLegacyLoad(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  return loadById(L, checkLegacyId(L, 1), "bv.terrainData.legacy_loadTerrainData failed! (id: %d)");
}

// Runs bitser's function of the name on the value at the top; leaves the one result there.
void callBitser(lua_State* L, const char* szFunction) {
  // The value's slot is remembered because it also receives the result. The stack goes from value,
  // module, function, copy to value, module, result; the replace and the cut then leave just the
  // result, at the height the call started with.
  const int iValue = lua_gettop(L);
  // lua_error throws whatever is on top of the stack, so pushModule has to leave its message there
  // when it fails.
  if (!Bitser::pushModule(L)) lua_error(L);
  lua_getfield(L, -1, szFunction);
  lua_pushvalue(L, iValue);
  lua_call(L, 1, 1);
  lua_replace(L, iValue);
  lua_settop(L, iValue);
}

// The LZ4 HC form of the text, in at most the stored limit; empty when it does not fit.
std::vector<char> compressLegacy(const char* pText, size_t uSize) {
  std::vector<char> vecOut;
  // Also keeps the casts of uSize to int below in range.
  if (uSize > size_t(LZ4_MAX_INPUT_SIZE)) return vecOut;
  // The format packs at most about 255 bytes into one, so a larger text can never fit: it is
  // refused unread, before the compressor spends seconds on it inside the script's call.
  if (uSize / 256 > size_t(BlobDataManager::kMaxStoredCompressedSize)) return vecOut;
  // The buffer is the smaller of LZ4's worst case and the stored limit. For 1000 bytes the worst
  // case is 1000 + 3 + 16 = 1019. When the limit is the smaller one, output that does not fit
  // makes the compressor return 0, which ends as an empty vector.
  const int iBound =
      std::min<int>(LZ4_compressBound(int(uSize)), int(BlobDataManager::kMaxStoredCompressedSize));
  vecOut.resize(size_t(std::max(iBound, 1)));
  const int iCompressed = LZ4_compress_HC(pText, vecOut.data(), int(uSize), iBound, 9);
  vecOut.resize(iCompressed > 0 ? size_t(iCompressed) : 0);
  return vecOut;
}

int terrainDataLegacySetData(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  BlobDataManager& manager = scriptDataForWriting(L);
  // callBitser overwrites the top slot, so it is given a copy and the argument itself stays in
  // place.
  lua_pushvalue(L, 1);
  callBitser(L, "dumps");
  size_t uSize = 0;
  // The pointer belongs to the Lua string, which has to stay on the stack until compression is
  // done. A result that is not text gives null and ends in the error below.
  const char* pText = lua_tolstring(L, -1, &uSize);
  bool bStored = false;
  if (pText && uSize > 0) {
    const std::vector<char> vecCompressed = compressLegacy(pText, uSize);
    if (!vecCompressed.empty()) {
      // Id 0 is fixed for the bitser value. The record is built by hand because the bytes are
      // already compressed, whereas storeValue hands setRawData the plain serialised form.
      auto pRecord = std::make_shared<BlobData>(BlobDataKey(kTerrainDataChannel, int32_t(0)));
      pRecord->m_u16WorldId = 0;
      pRecord->m_u8Flags = kFlagsSavedAndSynced;
      if (pRecord->setBlob(vecCompressed.data(), uint32_t(vecCompressed.size()))) {
        manager.setData(std::move(pRecord), false);
        bStored = true;
      }
    }
  }
  // Raised only here, after the vector and the record have gone out of scope: a Lua error may
  // leave by longjmp, which would skip their destructors.
  if (!bStored) luaL_error(L, "bv.terrainData.legacy_setData failed! 1 MB data limit (after compression).");
  return 0;
}

int terrainDataLegacyGetData(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 0);
  BlobDataManager& manager = scriptData(L);
  const uint8_t* pData = nullptr;
  uint32_t uSize = 0;
  const BlobDataManager::Result eResult =
      manager.getData(BlobDataKey(kTerrainDataChannel, int32_t(0)), pData, uSize);
  // No record is an ordinary answer here and gives nil, unlike legacy_loadTerrainData, which
  // raises.
  if (eResult == BlobDataManager::Result::NotFound) {
    lua_pushnil(L);
    return 1;
  }
  if (eResult != BlobDataManager::Result::Success || uSize == 0 || uSize > uint32_t(kLegacyBufferSize)) {
    RW_ASSERT_TEXT("iOriginalSize > 0");
    luaL_error(L, "bv.terrainData.legacy_getData failed!");
  }
  // Data written in the engine's own value format is not bitser data.
  if (uSize >= 3 && std::memcmp(pData, "LUA", 3) == 0) {
    lua_pushnil(L);
    return 1;
  }
  // The length is passed explicitly because the text may contain zero bytes. Lua takes its own
  // copy, which callBitser then replaces with the decoded value.
  lua_pushlstring(L, reinterpret_cast<const char*>(pData), uSize);
  callBitser(L, "loads");
  return 1;
}

// ---- bv.terrainGeneration ----

int gameStorageWrite(lua_State* L, uint8_t u8Flags) {
  ScriptApi::checkArgumentCount(L, 2);
  const LuaTerrainGameEnv& env = TerrainScriptRegistry::getTerrainGameEnv(L);
  const BlobDataKey key = checkValueKey(L, gameStorageChannel(env.uidContent));
  if (!storeValue(L, 2, key, kGameStorageWorld, u8Flags)) luaL_error(L, "Failed to set data");
  return 0;
}

int saveGameStorage(lua_State* L) { return gameStorageWrite(L, kFlagsSaved); }
int saveAndSyncGameStorage(lua_State* L) { return gameStorageWrite(L, kFlagsSavedAndSynced); }
int setGameStorageNoSave(lua_State* L) { return gameStorageWrite(L, kFlagsNotSaved); }

// Leaves exactly one result, the value or nil for an absent key; a record that cannot be read
// raises instead of passing for nil.
int readKeyed(lua_State* L, const Uuid& channel) {
  const BlobDataKey key = checkValueKey(L, channel);
  const ReadResult eResult = pushStoredValue(L, key);
  if (eResult == ReadResult::Missing) lua_pushnil(L);
  if (eResult == ReadResult::Failed) luaL_error(L, "Failed to get data");
  return 1;
}

int loadGameStorage(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  return readKeyed(L, gameStorageChannel(TerrainScriptRegistry::getTerrainGameEnv(L).uidContent));
}

int setTempData(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 2);
  const LuaTerrainGameEnv& env = TerrainScriptRegistry::getTerrainGameEnv(L);
  // The world id selects the channel, so the same key used in two worlds names two separate
  // records.
  const BlobDataKey key = checkValueKey(L, tempDataChannel(env.u16WorldId));
  if (!storeValue(L, 2, key, env.u16WorldId, kFlagsTemporary)) luaL_error(L, "Failed to set data");
  return 0;
}

int getTempData(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  return readKeyed(L, tempDataChannel(TerrainScriptRegistry::getTerrainGameEnv(L).u16WorldId));
}

// ---- the terrain World kind ----

constexpr const char* kWorldKind = "World";

void printWorld(void* pUserdata, std::ostream& out) {
  LuaValueTypes::printHandle(kWorldKind, pUserdata, out);
}

const LuaUserdataType kTerrainWorld = {kWorldKind,
                                       LuaUserdataTypeId::World,
                                       LuaUserdataScope::Everywhere,
                                       printWorld,
                                       LuaValueTypes::alwaysExists,
                                       LuaValueTypes::serializeHandle,
                                       LuaValueTypes::deserializeHandle};

int worldGetId(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  lua_pushinteger(L, ScriptApi::checkHandle(L, 1, kWorldKind));
  return 1;
}

int worldEq(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 2);
  // Compares the ids, so two separate userdata for one world count as equal.
  lua_pushboolean(L, ScriptApi::checkHandle(L, 1, kWorldKind) == ScriptApi::checkHandle(L, 2, kWorldKind));
  return 1;
}

int worldIndex(lua_State* L) {
  const char* szKey = luaL_checkstring(L, 2);
  if (std::strcmp(szKey, "id") == 0) {
    // Removes the key so that only the userdata is left, because worldGetId insists on exactly one
    // argument. This makes w.id and w:getId() give the same number.
    lua_pop(L, 1);
    return worldGetId(L);
  }
  // Methods only: the metatable's own fields ("__index", "__typeid") stay out of reach.
  if (szKey[0] != '_' || szKey[1] != '_') {
    lua_getmetatable(L, 1);
    lua_getfield(L, -1, szKey);
    // A name the metatable lacks falls through to the error, so a misspelt member raises instead
    // of reading as nil.
    if (!lua_isnil(L, -1)) return 1;
  }
  return luaL_error(L, "Unknown member '%s' in userdata", szKey);
}

// Both paths raise, so a World is read-only to scripts; \"id\" only gets a message of its own
// because it exists.
int worldNewIndex(lua_State* L) {
  const char* szKey = luaL_checkstring(L, 2);
  if (std::strcmp(szKey, "id") == 0) return luaL_error(L, "Cannot modify member '%s' in userdata", szKey);
  return luaL_error(L, "Unknown member '%s' in userdata", szKey);
}

} // namespace

void pushTerrainWorld(lua_State* L, int32_t iWorldId) { ScriptApi::pushIdUserdata(L, kWorldKind, iWorldId); }

bool registerTerrainDataLibrary(LuaVM& vm) {
  RW_LUA_STACK_ASSERT(vm.getState(), 0);
  // These names are what scripts call, so renaming one breaks existing scripts. The null pair ends
  // the list.
  static const luaL_Reg s_arrFunctions[] = {{"save", terrainDataSave},
                                            {"load", terrainDataLoad},
                                            {"exists", terrainDataExists},
                                            {"legacy_saveTerrainData", terrainDataLegacySave},
                                            {"legacy_loadTerrainData", terrainDataLegacyLoad},
                                            {"legacy_setData", terrainDataLegacySetData},
                                            {"legacy_getData", terrainDataLegacyGetData},
                                            {nullptr, nullptr}};
  vm.registerFunctions("bv.terrainData", s_arrFunctions);
  return true;
}

bool registerTerrainGenerationLibrary(LuaVM& vm) {
  RW_LUA_STACK_ASSERT(vm.getState(), 0);
  static const luaL_Reg s_arrFunctions[] = {{"saveGameStorage", saveGameStorage},
                                            {"saveAndSyncGameStorage", saveAndSyncGameStorage},
                                            {"loadGameStorage", loadGameStorage},
                                            {"setGameStorageNoSave", setGameStorageNoSave},
                                            {"setTempData", setTempData},
                                            {"getTempData", getTempData},
                                            {nullptr, nullptr}};
  vm.registerFunctions("bv.terrainGeneration", s_arrFunctions);
  return true;
}

bool registerTerrainWorldType(LuaVM& vm) {
  RW_LUA_STACK_ASSERT(vm.getState(), 0);
  static const luaL_Reg s_arrMethods[] = {{"getId", worldGetId}, {nullptr, nullptr}};
  // __index is a function and not a plain table, which lets \"id\" read like a field while methods
  // are still looked up by name.
  static const luaL_Reg s_arrMetaMethods[] = {
      {"__index", worldIndex}, {"__newindex", worldNewIndex}, {"__eq", worldEq}, {nullptr, nullptr}};
  vm.registerUserdataType(kTerrainWorld, s_arrMethods, s_arrMetaMethods);
  return true;
}

namespace {
void printHarvestable(void* pUserdata, std::ostream& out) {
  LuaValueTypes::printHandle("Harvestable", pUserdata, out);
}
// Terrain scripts hand harvestables around as values (in their cell lists and stored data) without
// reaching the game's objects: the kind is known, its namespace is empty.
const LuaUserdataType kTerrainHarvestable = {
    "Harvestable", LuaUserdataTypeId::Harvestable, LuaUserdataScope::Everywhere,    printHarvestable,
    nullptr,       LuaValueTypes::serializeHandle, LuaValueTypes::deserializeHandle};
} // namespace

bool registerTerrainHarvestableKind(LuaVM& vm) {
  RW_LUA_STACK_ASSERT(vm.getState(), 0);
  // No methods or metamethods are given; the kind brings only its printing and the handle
  // serialisers, which let it pass through stored values.
  vm.registerUserdataType(kTerrainHarvestable, nullptr, nullptr);
  static const luaL_Reg s_arrFunctions[] = {{nullptr, nullptr}};
  vm.registerFunctions("bv.harvestable", s_arrFunctions);
  return true;
}

bool registerVoxelTerrainGridLibrary(LuaVM& vm) {
  RW_LUA_STACK_ASSERT(vm.getState(), 0);
  static const luaL_Reg s_arrFunctions[] = {{nullptr, nullptr}};
  vm.registerFunctions("bv.voxelTerrainGrid", s_arrFunctions);
  return true;
}

} // namespace terrain
