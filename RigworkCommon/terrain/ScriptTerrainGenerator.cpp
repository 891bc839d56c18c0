/*
 * Answers the engine's questions about a world's ground by calling named global functions of a Lua
 * script and converting what they return. A query goes through prepare, which finds the function,
 * then pushes its arguments, runs the call and pops the results; when a step fails it falls back
 * to a default. List queries share callList and readList, which run an entry reader for each
 * element inside a protected call, because the readers raise Lua errors on bad input. The VM, the
 * height cache, the result vectors and the pointers kept in the Lua registry are shared by these
 * calls, so callers hold the lock from beginAccess to endAccess around them.
 */
#include "terrain/ScriptTerrainGenerator.h"

#include "core/Assert.h"
#include "core/Console.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "core/io/DirectoryManager.h"
#include "script/LuaObjectSerializer.h"
#include "script/LuaStackAssert.h"
#include "script/LuaVM.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiPush.h"
#include "script/ScriptDebugDraw.h"
#include "script/ScriptPaths.h"
#include "script/ScriptUtils.h"
#include "terrain/TerrainTileReader.h"

#include <lua.hpp>

#include <cstring>

namespace terrain {

namespace {

void logTerrainError(const char* szFile, int iLine, const std::string& sText) {
  UTILS::logText(UTILS::sourcePrefix(szFile, iLine) + sText, UTILS::LogColour::Error,
                 UTILS::LogFlag::Error | UTILS::LogFlag::Terrain);
}

// Both arrays end in nullptr because they are handed to the VM without a count; a new library goes
// before that last entry.
constexpr LuaRegistrationFn kTerrainRegistrations[] = {
    registerTerrainDataLibrary,       registerTerrainTileLibrary,
    registerTerrainGenerationLibrary, registerTerrainWorldType,
    registerVoxelTerrainGridLibrary,  ScriptApi::registerDebugDrawNamespace,
    registerTerrainHarvestableKind,   nullptr};
constexpr const LuaRegistrationFn* kTerrainLists[] = {kTerrainRegistrations, nullptr};

// ---- entry readers: they raise script errors, and run only inside a protected call ----

[[noreturn]] void raiseExpected(lua_State* L, const char* szExpected, int iIndex) {
  // Leaves by a Lua error and so does not come back; the innermost protected call receives the
  // message.
  luaL_error(L, "%s expected, got %s", szExpected, ScriptApi::typeNameOf(L, iIndex));
  // luaL_error is declared as returning int, so this line keeps the [[noreturn]] promise in the
  // compiler's eyes.
  std::abort();
}

// luaL_checkudata raises unless the value is a userdata with the metatable registered as szKind,
// so a plain table of numbers is refused. The copy takes N floats from the start of the userdata:
// 12 bytes for a Vec3, 16 for a Quat or Color.
template <size_t N> void readFloats(lua_State* L, int iIndex, const char* szKind, float (&arrOut)[N]) {
  const void* p = luaL_checkudata(L, iIndex, szKind);
  std::memcpy(arrOut, p, sizeof(arrOut));
}

Vec3 readVec3(lua_State* L, int iIndex) {
  float arr[3];
  readFloats(L, iIndex, "Vec3", arr);
  return Vec3(arr[0], arr[1], arr[2]);
}

Quat readQuat(lua_State* L, int iIndex) {
  float arr[4];
  readFloats(L, iIndex, "Quat", arr);
  // The script's userdata keeps last the component that the constructor takes first, so floats 0,
  // 1, 2, 3 are passed as 3, 0, 1, 2.
  return Quat(arr[3], arr[0], arr[1], arr[2]);
}

Color readColor(lua_State* L, int iIndex) {
  float arr[4];
  readFloats(L, iIndex, "Color", arr);
  return Color{arr[0], arr[1], arr[2], arr[3]};
}

uint32_t readColorRGBA(lua_State* L, int iIndex) {
  const Color c = readColor(L, iIndex);
  return packColorRGBA(c.r, c.g, c.b, c.a);
}

Uuid readUuid(lua_State* L, int iIndex) {
  const void* p = luaL_checkudata(L, iIndex, "Uuid");
  Uuid uid;
  std::memcpy(uid.m_arrBytes.data(), p, 16);
  return uid;
}

int32_t readInteger(lua_State* L, int iIndex) {
  // The type is tested first because lua_tointeger would also accept the string "5" and turn a
  // value it cannot convert into 0.
  if (lua_type(L, iIndex) != LUA_TNUMBER) raiseExpected(L, "integer", iIndex);
  return int32_t(lua_tointeger(L, iIndex));
}

bool readBoolean(lua_State* L, int iIndex) {
  const int iType = lua_type(L, iIndex);
  if (iType == LUA_TNIL) return false;
  // Numbers are refused instead of being read by Lua's truth rule, under which 0 counts as true.
  if (iType != LUA_TBOOLEAN) raiseExpected(L, "boolean", iIndex);
  return lua_toboolean(L, iIndex) != 0;
}

// Each call makes its own stream, so the record keeps the serialised bytes independently of the
// Lua value they came from.
std::shared_ptr<BitStream> readParams(lua_State* L, int iIndex) {
  auto pStream = std::make_shared<BitStream>();
  LuaObjectSerializer::Serialize(L, *pStream, iIndex);
  return pStream;
}

// Array pairs of strings become tags; anything else is reported and skipped.
void readTags(lua_State* L, int iIndex, TagList& tags) {
  if (lua_type(L, iIndex) != LUA_TTABLE) raiseExpected(L, "table", iIndex);
  // The copy pushed next lands at this absolute index, which stays right while lua_next puts keys
  // and values above it.
  const int iTable = lua_gettop(L) + 1;
  lua_pushvalue(L, iIndex);
  lua_pushnil(L);
  while (lua_next(L, iTable) != 0) {
    const int iKeyType = lua_type(L, -2);
    if (iKeyType == LUA_TNUMBER) {
      // A number is not converted to a tag: in {"rock", 7} the first becomes a tag and the second
      // is logged, and the list goes on.
      if (lua_type(L, -1) == LUA_TSTRING)
        tags.emplace_back(lua_tostring(L, -1));
      else
        RW_LOG_ERROR("Failed to read tag: Expected lua_type ", LUA_TSTRING, " found ", lua_type(L, -1));
    } else if (iKeyType == LUA_TSTRING) {
      RW_LOG_ERROR("Failed to read tag: Expected array key, found object key");
    }
    // Drops the value but leaves the key, which lua_next needs to find the following pair.
    lua_pop(L, 1);
  }
  // lua_next has already removed the last key, so this takes away the table copy and restores the
  // caller's stack.
  lua_pop(L, 1);
}

// Visits the string-keyed fields of the entry table at iIndex; the value is at the top.
template <typename Fn> void forEachField(lua_State* L, int iIndex, Fn&& fn) {
  // The shared loop of the entry readers. The visitor gets the key and the absolute index of the
  // value, and must leave the stack height as it found it, since the pop after it assumes the
  // value is still on top.
  if (lua_type(L, iIndex) != LUA_TTABLE) raiseExpected(L, "table", iIndex);
  const int iTable = lua_gettop(L) + 1;
  lua_pushvalue(L, iIndex);
  lua_pushnil(L);
  while (lua_next(L, iTable) != 0) {
    // Checked before lua_tostring, which rewrites a number key in place and would confuse the next
    // lua_next. An entry such as {5} therefore raises "string expected, got number".
    if (lua_type(L, -2) != LUA_TSTRING) raiseExpected(L, "string", -2);
    fn(lua_tostring(L, -2), lua_gettop(L));
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}

bool is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// Keys outside the chain are ignored and absent keys leave the record's default. The unnamed
// content id is there because the entry readers share one function pointer type; readCreation is
// the one that uses it.
void readAsset(lua_State* L, int iIndex, TerrainAsset& asset, const Uuid&) {
  forEachField(L, iIndex, [&](const char* szKey, int iValue) {
    if (is(szKey, "uuid"))
      asset.uuid = readUuid(L, iValue);
    else if (is(szKey, "pos"))
      asset.pos = readVec3(L, iValue);
    else if (is(szKey, "rot"))
      asset.rot = readQuat(L, iValue);
    else if (is(szKey, "scale"))
      asset.scale = readVec3(L, iValue);
    else if (is(szKey, "slopeNormal"))
      asset.slopeNormal = readVec3(L, iValue);
    else if (is(szKey, "tags"))
      readTags(L, iValue, asset.tags);
    else if (is(szKey, "colors")) {
      if (lua_type(L, iValue) != LUA_TTABLE) raiseExpected(L, "table", iValue);
      lua_pushnil(L);
      // iValue is absolute and is the stack top on entry, so the table can be walked in place
      // without a copy. When lua_next ends it has popped its key, and the value is on top again as
      // forEachField expects.
      while (lua_next(L, iValue) != 0) {
        if (lua_type(L, -2) != LUA_TSTRING) raiseExpected(L, "string", -2);
        asset.colors[lua_tostring(L, -2)] = readColorRGBA(L, lua_gettop(L));
        lua_pop(L, 1);
      }
    }
  });
}

// Reads both harvestables and kinematics, which have the same record type.
void readHarvestable(lua_State* L, int iIndex, TerrainHarvestable& entry, const Uuid&) {
  forEachField(L, iIndex, [&](const char* szKey, int iValue) {
    if (is(szKey, "uuid"))
      entry.uuid = readUuid(L, iValue);
    else if (is(szKey, "pos"))
      entry.pos = readVec3(L, iValue);
    else if (is(szKey, "rot"))
      entry.rot = readQuat(L, iValue);
    else if (is(szKey, "scale"))
      entry.scale = readVec3(L, iValue);
    else if (is(szKey, "slopeNormal"))
      entry.slopeNormal = readVec3(L, iValue);
    else if (is(szKey, "color")) {
      const Color c = readColor(L, iValue);
      // Packed as ABGR, unlike the asset and decal colours, which go through readColorRGBA;
      // swapping the two helpers would exchange red with alpha and green with blue.
      entry.color = packColorABGR(c.r, c.g, c.b, c.a);
    } else if (is(szKey, "params"))
      entry.params = readParams(L, iValue);
    else if (is(szKey, "tags"))
      readTags(L, iValue, entry.tags);
  });
}

// Ties a script field name to the creation flag it controls. A new permission needs a row here,
// and its bit must be part of CreationFlag::Permissions for the default and the clearing in
// readCreation to cover it.
struct PermissionKey {
  const char* szKey;
  uint32_t uFlag;
};
constexpr PermissionKey kPermissionKeys[] = {{"erasable", CreationFlag::Erasable},
                                             {"buildable", CreationFlag::Buildable},
                                             {"paintable", CreationFlag::Paintable},
                                             {"connectable", CreationFlag::Connectable},
                                             {"liftable", CreationFlag::Liftable},
                                             {"usable", CreationFlag::Usable},
                                             {"destructable", CreationFlag::Destructable},
                                             {"convertableToDynamic", CreationFlag::ConvertableToDynamic}};

// The permission fields are collected during the walk and turned into flags after it, because
// lua_next has no fixed order and "restricted" may arrive before or after the permissions it sets
// the default for.
void readCreation(lua_State* L, int iIndex, TerrainCreation& creation, const Uuid& uidContent) {
  bool bRestricted = false;
  uint32_t uGiven = 0, uGivenValues = 0;
  forEachField(L, iIndex, [&](const char* szKey, int iValue) {
    if (is(szKey, "pathOrJson")) {
      if (lua_type(L, iValue) != LUA_TSTRING) raiseExpected(L, "string", iValue);
      creation.pathOrJson = DirectoryManager::expandContentPath(lua_tostring(L, iValue), uidContent);
    } else if (is(szKey, "pos"))
      creation.pos = readVec3(L, iValue);
    else if (is(szKey, "rot"))
      creation.rot = readQuat(L, iValue);
    else if (is(szKey, "bodyTransforms")) {
      // A false value leaves the flag as the record had it; the bit is only ever added here.
      if (readBoolean(L, iValue)) creation.flags |= CreationFlag::BodyTransforms;
    } else if (is(szKey, "mergeCreation")) {
      if (readBoolean(L, iValue)) creation.flags |= CreationFlag::MergeCreation;
    } else if (is(szKey, "restricted"))
      bRestricted = readBoolean(L, iValue);
    else if (is(szKey, "zoneIndex"))
      creation.zoneIndex = readInteger(L, iValue);
    else if (is(szKey, "sortingIndex"))
      creation.sortingIndex = readInteger(L, iValue);
    else if (is(szKey, "tags"))
      readTags(L, iValue, creation.tags);
    else if (is(szKey, "changeColor")) {
      if (lua_type(L, iValue) != LUA_TTABLE) raiseExpected(L, "table", iValue);
      lua_pushnil(L);
      while (lua_next(L, iValue) != 0) {
        // Keys are numbers here, unlike the string keys of an asset's colours. lua_tointeger does
        // not alter the key on the stack, so the walk can go on from it.
        if (lua_type(L, -2) != LUA_TNUMBER) raiseExpected(L, "integer", -2);
        creation.changeColor[int32_t(lua_tointeger(L, -2))] = readColorRGBA(L, lua_gettop(L));
        lua_pop(L, 1);
      }
    } else {
      // Reached by keys that matched nothing above; one that is not a permission either passes
      // through without effect.
      for (const PermissionKey& permission : kPermissionKeys) {
        if (!is(szKey, permission.szKey)) continue;
        // Records that the field was present, apart from its value, so an explicit false can be
        // told from an absent field.
        uGiven |= permission.uFlag;
        if (readBoolean(L, iValue)) uGivenValues |= permission.uFlag;
      }
    }
  });
  const uint32_t uDefault = bRestricted ? 0u : uint32_t(CreationFlag::Permissions);
  // Permissions the script named take its value, the others take the default; flags outside the
  // permission mask are kept. With restricted = true and erasable = true the default is 0 and just
  // Erasable is set. With erasable = false alone, every bit of the mask except Erasable is set.
  creation.flags = (creation.flags & ~uint32_t(CreationFlag::Permissions)) | (uGivenValues & uGiven) |
                   (uDefault & ~uGiven);
}

void readNode(lua_State* L, int iIndex, TerrainNode& node, const Uuid&) {
  forEachField(L, iIndex, [&](const char* szKey, int iValue) {
    if (is(szKey, "pos"))
      node.pos = readVec3(L, iValue);
    else if (is(szKey, "rot"))
      node.rot = readQuat(L, iValue);
    else if (is(szKey, "scale"))
      node.scale = readVec3(L, iValue);
    else if (is(szKey, "tags"))
      readTags(L, iValue, node.tags);
    else if (is(szKey, "params"))
      node.params = readParams(L, iValue);
  });
}

void readDecal(lua_State* L, int iIndex, TerrainDecal& decal, const Uuid&) {
  forEachField(L, iIndex, [&](const char* szKey, int iValue) {
    if (is(szKey, "pos"))
      decal.pos = readVec3(L, iValue);
    else if (is(szKey, "rot"))
      decal.rot = readQuat(L, iValue);
    else if (is(szKey, "scale"))
      decal.scale = readVec3(L, iValue);
    else if (is(szKey, "decalId"))
      decal.decalId = readUuid(L, iValue);
    else if (is(szKey, "color"))
      decal.color = readColorRGBA(L, iValue);
    else if (is(szKey, "layer"))
      decal.layer = readInteger(L, iValue);
    else if (is(szKey, "tags"))
      readTags(L, iValue, decal.tags);
  });
}

// Stricter than readTags: a non-string raises and so fails the whole list of cell tags, where
// readTags logs the item and carries on.
void readTag(lua_State* L, int iIndex, std::string& sTag, const Uuid&) {
  if (lua_type(L, iIndex) != LUA_TSTRING) raiseExpected(L, "string", iIndex);
  sTag = lua_tostring(L, iIndex);
}

// What the protected reader of a list needs; passed as a light userdata.
template <typename T> struct ListReadContext {
  // The pointers refer to readList's arguments and members; they need to live just until lua_pcall
  // returns, which is before readList does.
  std::vector<T>* pResult;
  void (*readEntry)(lua_State*, int, T&, const Uuid&);
  const Uuid* pContent;
};

// Runs as a Lua C closure whose first upvalue is the context. Raising from here is allowed because
// readList calls it through lua_pcall.
template <typename T> int readListProtected(lua_State* L) {
  auto* pContext = static_cast<ListReadContext<T>*>(lua_touserdata(L, lua_upvalueindex(1)));
  // The table is argument 1.
  lua_pushnil(L);
  while (lua_next(L, 1) != 0) {
    // The element is added first and filled in place, so an error in the reader leaves a partly
    // filled last entry, which readList then clears with the rest.
    pContext->pResult->emplace_back();
    pContext->readEntry(L, lua_gettop(L), pContext->pResult->back(), *pContext->pContent);
    lua_pop(L, 1);
  }
  return 0;
}

} // namespace

// Uses the same three fields that operator== compares, so equal keys hash alike. Mixing in shifts
// of the hash so far makes the order count, so that (1, 2, 0) and (2, 1, 0) do not simply cancel
// to the same value.
size_t HeightCacheKeyHash::operator()(const HeightCacheKey& key) const noexcept {
  size_t uHash = std::hash<int32_t>()(key.x);
  for (int32_t i : {key.y, key.lod})
    uHash ^= std::hash<int32_t>()(i) + 0x9e3779b97f4a7c15ull + (uHash << 6) + (uHash >> 2);
  return uHash;
}

ScriptTerrainGenerator::ScriptTerrainGenerator(const std::string& sScriptPath, const Json::Value& params)
    : m_params(params), m_sScriptPath(sScriptPath) {
  m_luaVM = std::make_shared<LuaVM>(kTerrainLists, int(LuaSandboxMode::Terrain));
  m_luaVM->m_fnOnFileReloaded = [](const LuaVM::LoadedFile& file) {
    UTILS::logText("Refreshed script '" + file.sPath + "'.", 2, UTILS::LogFlag::Terrain);
  };
  m_pGameEnv = std::make_shared<LuaTerrainGameEnv>();
  // The callback holds a raw this, so the reader may ask for tile paths only while the generator
  // is alive.
  m_pTileReader =
      std::make_shared<TerrainTileReader>([this](const Uuid& uid) { return resolveTilePath(uid); });
  lua_State* L = state();
  // The registry receives raw pointers; the members keep the objects alive. They are set before
  // doFile, since the script's top-level code can already call library functions that look them
  // up.
  TerrainScriptRegistry::setPointer(L, TerrainScriptRegistry::kGameEnvField, m_pGameEnv.get());
  TerrainScriptRegistry::setPointer(L, TerrainScriptRegistry::kTileReaderField, m_pTileReader.get());
  TerrainScriptRegistry::setPointer(L, TerrainScriptRegistry::kVoxelGridField, nullptr);
  // Must come before doFile and before later calls, which pass this id along as the content the
  // script belongs to.
  m_pGameEnv->uidContent = ScriptPaths::getContentUuidOfPath(sScriptPath);
  const bool bLoaded = m_luaVM->doFile(sScriptPath, m_pGameEnv->uidContent);
  // A failed load does not throw and leaves m_scriptFailed false; later queries then depend on
  // whether prepare finds their function.
  if (!bLoaded) {
    RW_ASSERT_TEXT("bLoaded");
    logTerrainError(__FILE__, __LINE__,
                    "Terrain script '" + sScriptPath + "' did not load; the terrain is empty");
  }
}

ScriptTerrainGenerator::~ScriptTerrainGenerator() = default;

lua_State* ScriptTerrainGenerator::state() const { return m_luaVM->getState(); }

bool ScriptTerrainGenerator::prepare(const char* szName, bool bEvenAfterFailure) {
  // After a failure this turns queries away without touching the VM, so each caller returns its
  // default at once.
  if (m_scriptFailed && !bEvenAfterFailure) return false;
  return m_luaVM->prepareMethodCall(szName, m_pGameEnv->uidContent);
}

void ScriptTerrainGenerator::setClutterIndexMap(ClutterIndexMap&& map) {
  m_pTileReader->setClutterIndexMap(std::move(map));
}

void ScriptTerrainGenerator::init(uint16_t uWorldId, uint8_t uTerrainFlag, int iIndex) {
  // World id and flag are stored before the callback is looked up, so getWorldId and getInitFlag
  // answer correctly even when the script has no Init.
  m_pGameEnv->u16WorldId = uWorldId;
  m_initFlag = uTerrainFlag;
  lua_State* L = state();
  RW_LUA_STACK_ASSERT(L, 0);
  if (!prepare("Init", true)) return;
  pushTerrainWorld(L, int32_t(uWorldId));
  lua_pushnumber(L, double(iIndex));
  m_luaVM->call(0);
}

bool ScriptTerrainGenerator::create(int iSeed, int iMinCellX, int iMaxCellX, int iMinCellY, int iMaxCellY) {
  lua_State* L = state();
  RW_LUA_STACK_ASSERT(L, 0);
  // A script without a Create function counts as success; false is kept for one that ran and
  // failed.
  if (!prepare("Create", true)) return true;
  // The seed is the first parameter here but the fifth for the script: create(7, -8, 8, -4, 4)
  // passes -8, 8, -4, 4, 7 and then the parameters, or nil when there are none.
  for (int i : {iMinCellX, iMaxCellX, iMinCellY, iMaxCellY, iSeed})
    lua_pushnumber(L, double(i));
  if (m_params.isNull())
    lua_pushnil(L);
  else
    ScriptUtils::pushJson(L, m_params);
  if (m_luaVM->call(0)) return true;
  // From now on prepare refuses the calls that do not ask to run after a failure.
  m_scriptFailed = true;
  logTerrainError(__FILE__, __LINE__,
                  "Terrain script '" + m_sScriptPath + "' failed in Create; the terrain is empty");
  return false;
}

bool ScriptTerrainGenerator::load() {
  lua_State* L = state();
  RW_LUA_STACK_ASSERT(L, 0);
  // A missing function, an error and an answer of false all give the same result to the caller.
  if (!prepare("Load")) return false;
  if (!m_luaVM->call(1)) return false;
  return m_luaVM->SoftPop<bool>(false);
}

void ScriptTerrainGenerator::reservedHook() {}

void ScriptTerrainGenerator::beginAccess() {
  // std::mutex is not recursive, so a thread must not call this again before its endAccess, and
  // both calls must come from the same thread.
  m_mutex.lock();
  if (!g_bDevMode) return;
  // The countdown goes down by one per access and not by elapsed time: with an interval of 3, the
  // third access after a reset checks the files. The reload runs under the lock, so no other
  // thread that follows the access rule is inside the VM.
  m_luaVM->m_fReloadCountdown -= 1.0f;
  if (m_luaVM->m_fReloadCountdown <= 0.0f) {
    m_luaVM->m_fReloadCountdown = m_luaVM->m_fReloadInterval;
    m_luaVM->reloadChangedFiles();
  }
}

void ScriptTerrainGenerator::endAccess() { m_mutex.unlock(); }

float ScriptTerrainGenerator::getHeightAt(int32_t iX, int32_t iY, uint32_t uLod) {
  // The level is part of the key, so the same position at two levels holds two entries.
  const HeightCacheKey key{iX, iY, int32_t(uLod)};
  if (m_heightCache.exist(key)) return m_heightCache.get(key);
  float fHeight = 0.0f;
  lua_State* L = state();
  {
    RW_LUA_STACK_ASSERT(L, 0);
    if (prepare("GetHeightAt")) {
      lua_pushnumber(L, double(iX));
      lua_pushnumber(L, double(iY));
      lua_pushnumber(L, double(uLod));
      if (m_luaVM->call(1)) fHeight = m_luaVM->SoftPop<float>(0.0f);
    }
  }
  // The fallback 0 is cached too, so a position where the script failed is not asked again until
  // its entry is evicted or the cache is cleared.
  m_heightCache.put(key, fHeight);
  return fHeight;
}

uint32_t ScriptTerrainGenerator::getColorAt(int32_t iX, int32_t iY, uint32_t uLod) {
  lua_State* L = state();
  RW_LUA_STACK_ASSERT(L, 0);
  if (!prepare("GetColorAt")) return 0xFFFFFFFFu;
  lua_pushnumber(L, double(iX));
  lua_pushnumber(L, double(iY));
  lua_pushnumber(L, double(uLod));
  if (!m_luaVM->call(3)) return 0xFFFFFFFFu;
  // Results come off the stack last first, so blue is popped before green and red. A channel that
  // cannot be read falls back to 1, and alpha is fixed at 1.
  const float fB = m_luaVM->SoftPop<float>(1.0f);
  const float fG = m_luaVM->SoftPop<float>(1.0f);
  const float fR = m_luaVM->SoftPop<float>(1.0f);
  return packColorRGBA(fR, fG, fB, 1.0f);
}

void ScriptTerrainGenerator::getMaterialAt(int32_t iX, int32_t iY, uint32_t uLod, uint32_t& uWord0,
                                           uint32_t& uWord1) {
  // Cleared before anything can return, so a missing or failing function gives all-zero weights.
  uWord0 = uWord1 = 0;
  lua_State* L = state();
  RW_LUA_STACK_ASSERT(L, 0);
  if (!prepare("GetMaterialAt")) return;
  lua_pushnumber(L, double(iX));
  lua_pushnumber(L, double(iY));
  lua_pushnumber(L, double(uLod));
  if (!m_luaVM->call(8)) return;
  float arrWeights[8];
  // Popped from the last result down so that arrWeights[i] is the script's result number i + 1.
  for (int i = 7; i >= 0; --i)
    arrWeights[i] = m_luaVM->SoftPop<float>(0.0f);
  // Weights 0 to 3 fill uWord0 and 4 to 7 fill uWord1, lowest byte first. Weight 5, for instance,
  // is reached at i = 1 and takes bits 8 to 15 of uWord1.
  for (int i = 0; i < 4; ++i) {
    uWord0 |= uint32_t(packColorChannel(arrWeights[i])) << (8 * i);
    uWord1 |= uint32_t(packColorChannel(arrWeights[i + 4])) << (8 * i);
  }
}

uint8_t ScriptTerrainGenerator::getClutterIdxAt(int32_t iX, int32_t iY) {
  lua_State* L = state();
  RW_LUA_STACK_ASSERT(L, 0);
  if (!prepare("GetClutterIdxAt")) return kNoClutter;
  lua_pushnumber(L, double(iX));
  lua_pushnumber(L, double(iY));
  if (!m_luaVM->call(1)) return kNoClutter;
  // Keeps the low 8 bits: -1, also the fallback for an unreadable result, becomes 255, and 300
  // wraps to 44.
  return uint8_t(m_luaVM->SoftPop<int>(-1) & 0xFF);
}

std::string ScriptTerrainGenerator::getEffectMaterialAt(float fX, float fY) {
  lua_State* L = state();
  RW_LUA_STACK_ASSERT(L, 0);
  if (!prepare("GetEffectMaterialAt")) return "Grass";
  lua_pushnumber(L, double(fX));
  lua_pushnumber(L, double(fY));
  // "Grass" stands in for a missing or failing function; after a successful call the popped string
  // is returned without that fallback.
  if (!m_luaVM->call(1)) return "Grass";
  return std::string(m_luaVM->SoftPopString());
}

int ScriptTerrainGenerator::getWorldId() { return m_pGameEnv->u16WorldId; }

// Expects the script's result on the stack top and removes it on every path, so callList keeps its
// stack balance. The target vector is touched only when there are entries to read.
template <typename T>
const std::vector<T>& ScriptTerrainGenerator::readList(const char* szKindLine, std::vector<T>& vecResult,
                                                       const std::vector<T>& empty,
                                                       void (*readEntry)(lua_State*, int, T&, const Uuid&)) {
  lua_State* L = state();
  if (!lua_istable(L, -1)) {
    logTerrainError(__FILE__, __LINE__, UTILS::concat(szKindLine, ScriptApi::typeNameOf(L, -1)));
    lua_pop(L, 1);
    return empty;
  }
  // The length covers array-style tables, so {} and a table with just string keys both count as
  // empty. The shared empty list is returned and an earlier result in vecResult stays as it was.
  if (lua_objlen(L, -1) == 0) {
    lua_pop(L, 1);
    return empty;
  }
  vecResult.clear();
  ListReadContext<T> context{&vecResult, readEntry, &m_pGameEnv->uidContent};
  lua_pushlightuserdata(L, &context);
  // Takes the light userdata off the stack as upvalue 1, where readListProtected looks for the
  // context.
  lua_pushcclosure(L, readListProtected<T>, 1);
  // The stack holds the table and then the function; this swaps them, since lua_pcall wants the
  // function below its argument.
  lua_insert(L, -2);
  // Needed because the entry readers raise errors, and one raised outside a protected call would
  // reach Lua's panic handler and end the process. Success consumes function and table; failure
  // leaves one message to pop.
  if (lua_pcall(L, 1, 0, 0) != 0) {
    // A malformed entry fails the whole list: nothing half-read reaches the world.
    const char* szMessage = lua_tostring(L, -1);
    logTerrainError(__FILE__, __LINE__,
                    UTILS::concat(szKindLine, "malformed entry: ", szMessage ? szMessage : "(no message)"));
    lua_pop(L, 1);
    vecResult.clear();
    return empty;
  }
  return vecResult;
}

// The common path of the per-cell lists. prepare puts the function on the stack before the
// arguments, so nothing else may be left on the stack between the two.
template <typename T>
const std::vector<T>& ScriptTerrainGenerator::callList(const char* szName, const char* szKindLine,
                                                       int32_t iCellX, int32_t iCellY, const int32_t* pLevel,
                                                       std::vector<T>& vecResult, const std::vector<T>& empty,
                                                       void (*readEntry)(lua_State*, int, T&, const Uuid&)) {
  lua_State* L = state();
  RW_LUA_STACK_ASSERT(L, 0);
  if (!prepare(szName)) return empty;
  lua_pushnumber(L, double(iCellX));
  lua_pushnumber(L, double(iCellY));
  // A pointer and not a plain number, so that level 0 is still passed while callbacks without a
  // level get two arguments.
  if (pLevel) lua_pushnumber(L, double(*pLevel));
  if (!m_luaVM->call(1)) return empty;
  return readList(szKindLine, vecResult, empty, readEntry);
}

const std::vector<TerrainAsset>& ScriptTerrainGenerator::getAssetsForCell(int32_t iCellX, int32_t iCellY,
                                                                          uint32_t uLevel) {
  const int32_t iLevel = int32_t(uLevel);
  return callList("GetAssetsForCell", "Failed to get assets from cell: Expected table, got ", iCellX, iCellY,
                  &iLevel, m_vecAssets, m_emptyAssets, readAsset);
}

const std::vector<TerrainHarvestable>&
ScriptTerrainGenerator::getHarvestablesForCell(int32_t iCellX, int32_t iCellY, uint32_t uSizeLevel) {
  const int32_t iLevel = int32_t(uSizeLevel);
  return callList("GetHarvestablesForCell", "Failed to get harvestables from cell: Expected table, got ",
                  iCellX, iCellY, &iLevel, m_vecHarvestables, m_emptyHarvestables, readHarvestable);
}

// Fills the same vector as getHarvestablesForCell, so a caller must finish with or copy one list
// before asking for the other.
const std::vector<TerrainHarvestable>&
ScriptTerrainGenerator::getKinematicsForCell(int32_t iCellX, int32_t iCellY, uint32_t uSizeLevel) {
  const int32_t iLevel = int32_t(uSizeLevel);
  return callList("GetKinematicsForCell", "Failed to get kinematics from cell: Expected table, got ", iCellX,
                  iCellY, &iLevel, m_vecHarvestables, m_emptyHarvestables, readHarvestable);
}

void ScriptTerrainGenerator::prepareCell(int32_t iCellX, int32_t iCellY, uint32_t uFeatureMask) {
  lua_State* L = state();
  RW_LUA_STACK_ASSERT(L, 0);
  if (!prepare("PrepareCell")) return;
  lua_pushnumber(L, double(iCellX));
  lua_pushnumber(L, double(iCellY));
  lua_pushinteger(L, lua_Integer(uFeatureMask));
  // The call sits in the condition and so runs whatever the assert macro expands to. A failure
  // does not mark the script as failed, and the cell's later queries still go to it.
  if (!m_luaVM->call(0)) RW_ASSERT_TEXT("m_luaVM->call( 0 )");
}

// Passes no level, so the script's function receives just the two cell coordinates; the node,
// decal and tag queries do the same.
const std::vector<TerrainCreation>& ScriptTerrainGenerator::getCreationsForCell(int32_t iCellX,
                                                                                int32_t iCellY) {
  return callList("GetCreationsForCell", "Failed to get creations from cell: Expected table, got ", iCellX,
                  iCellY, nullptr, m_vecCreations, m_emptyCreations, readCreation);
}

const std::vector<TerrainNode>& ScriptTerrainGenerator::getNodesForCell(int32_t iCellX, int32_t iCellY) {
  return callList("GetNodesForCell", "Failed to get nodes from cell: Expected table, got ", iCellX, iCellY,
                  nullptr, m_vecNodes, m_emptyNodes, readNode);
}

const std::vector<TerrainDecal>& ScriptTerrainGenerator::getDecalsForCell(int32_t iCellX, int32_t iCellY) {
  return callList("GetDecalsForCell", "Failed to get decals from cell: Expected table, got ", iCellX, iCellY,
                  nullptr, m_vecDecals, m_emptyDecals, readDecal);
}

const TagList& ScriptTerrainGenerator::getTagsForCell(int32_t iCellX, int32_t iCellY) {
  return callList("GetTagsForCell", "Failed to get tags from cell: Expected table, got ", iCellX, iCellY,
                  nullptr, m_vecTags, m_emptyTags, readTag);
}

void ScriptTerrainGenerator::getVoxelTerrainForCell(int32_t iCellX, int32_t iCellY, CellVoxelTerrain& grid) {
  lua_State* L = state();
  RW_LUA_STACK_ASSERT(L, 0);
  if (!prepare("GetVoxelTerrainForCell")) return;
  lua_pushnumber(L, double(iCellX));
  lua_pushnumber(L, double(iCellY));
  // Lets the voxel library write straight into the caller's grid during this one call. The
  // function and its arguments are already on the stack, so setPointer has to leave it as it was.
  TerrainScriptRegistry::setPointer(L, TerrainScriptRegistry::kVoxelGridField, &grid);
  m_luaVM->call(0);
  // Reset whether or not the call succeeded; otherwise a later callback could write through a
  // pointer to a grid that no longer exists.
  TerrainScriptRegistry::setPointer(L, TerrainScriptRegistry::kVoxelGridField, nullptr);
}

int ScriptTerrainGenerator::getInitFlag() { return m_initFlag; }

const Json::Value& ScriptTerrainGenerator::getTerrainParameters() { return m_params; }

// Asks the script for the tile's path, upgrades and expands it, checks where it leads and then
// looks for an exported sibling. An empty result means there is no usable path.
std::string ScriptTerrainGenerator::resolveTilePath(const Uuid& tileUuid) {
  lua_State* L = state();
  std::string sPath;
  {
    RW_LUA_STACK_ASSERT(L, 0);
    if (!prepare("GetTilePath")) return {};
    ScriptApi::pushUuid(L, tileUuid);
    if (!m_luaVM->call(1)) return {};
    sPath = m_luaVM->SoftPopString();
  }
  if (sPath.empty()) return sPath;
  sPath =
      DirectoryManager::expandContentPath(DirectoryManager::upgradeTilePath(sPath), m_pGameEnv->uidContent);
  // The script names the file; it must stay inside the data the script may read.
  std::string sChecked = sPath;
  // Works on the copy because resolving rewrites its argument, while callers need the unresolved
  // data path. Resolution comes first, so the root check sees the final location.
  if (!DirectoryManager::resolveContentPath(sChecked, m_pGameEnv->uidContent) ||
      !ScriptPaths::staysInsideRoot(sChecked)) {
    // Logged once per message, since the same tile can be asked for again and again.
    UTILS::logTextOnce(UTILS::sourcePrefix(__FILE__, __LINE__) + "Terrain script tile path '" + sPath +
                           "' is not located in a valid directory",
                       UTILS::LogColour::Error, UTILS::LogFlag::Error | UTILS::LogFlag::Terrain);
    return {};
  }
  // An existing sibling wins: "a/b.tile" becomes "a/b.tile.export". The suffix only lengthens the
  // file name, so the folder is still the one checked above.
  if (DirectoryManager::pathExists(sPath + ".export")) sPath += ".export";
  return sPath;
}

} // namespace terrain
