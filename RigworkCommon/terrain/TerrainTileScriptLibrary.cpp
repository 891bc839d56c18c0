// bv.terrainTile: a terrain script reads tile files through its generator's tile reader and hands
// their samples and cell lists on as its own answers.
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
#include "script/ScriptPaths.h"
#include "terrain/PrefabFile.h"
#include "terrain/TerrainHarvestableCatalog.h"
#include "terrain/TerrainScriptEnv.h"
#include "terrain/TerrainTileReader.h"

#include <lua.hpp>

#include <atomic>
#include <cstring>
#include <string>

namespace terrain {

namespace TerrainHarvestableCatalog {
namespace {
// The pointer is atomic, so one thread may set the catalog while another reads it. It is not owned
// here: whoever sets a catalog keeps it alive for as long as get can hand it out.
std::atomic<const ITerrainHarvestableCatalog*> s_pCatalog{nullptr};
}
// Setting null removes the catalog, after which pushHarvestableList keeps entries without checking
// their kind.
void set(const ITerrainHarvestableCatalog* pCatalog) { s_pCatalog.store(pCatalog); }
const ITerrainHarvestableCatalog* get() { return s_pCatalog.load(); }
} // namespace TerrainHarvestableCatalog

namespace {

constexpr int kMaxLod = kLevelCount - 1;
// The reader holds one cache per list level in arrays of kListLevels, so this is the last index a
// script may reach.
constexpr int kMaxListLevel = int(tile::kListLevels) - 1;

void logTerrainError(const char* szFile, int iLine, const std::string& sText) {
  UTILS::logText(UTILS::sourcePrefix(szFile, iLine) + sText, UTILS::LogColour::Error,
                 UTILS::LogFlag::Error | UTILS::LogFlag::Terrain);
}

// A value that is not a Uuid userdata raises a script error. The 16 bytes are copied out, so the
// result does not depend on how long Lua keeps the userdata.
Uuid checkUuid(lua_State* L, int iIndex) {
  const void* p = luaL_checkudata(L, iIndex, "Uuid");
  Uuid uid;
  std::memcpy(uid.m_arrBytes.data(), p, 16);
  return uid;
}

// The range is tested before narrowing, since 4294967296 cut to 32 bits would become 0 and quietly
// name another cell. luaL_error does not return, so the cast sees only values that fit.
int32_t checkInt(lua_State* L, int iIndex) {
  const int64_t i = ScriptApi::checkInteger(L, iIndex);
  if (i < INT32_MIN || i > INT32_MAX) luaL_error(L, "integer out of range");
  return int32_t(i);
}

// Takes arguments 1 to 3 as tile uuid, cell x and cell y, so a binding's own arguments start at 4.
TileCellKey checkKey(lua_State* L) {
  TileCellKey key;
  key.uuid = checkUuid(L, 1);
  key.m_offset.x = checkInt(L, 2);
  key.m_offset.y = checkInt(L, 3);
  return key;
}

// A cell position inside a tile is never negative; such a key reads as no data.
bool hasData(const TileCellKey& key) {
  // A nil uuid counts as no data too. Only the lower bound can be tested here, as the upper one
  // depends on the size of the tile.
  return !key.uuid.isNil() && key.m_offset.x >= 0 && key.m_offset.y >= 0;
}

// A lod outside the range is an error and is not clamped. The bindings call this before hasData,
// so a bad lod is reported even for a nil tile.
uint32_t checkLod(lua_State* L, int iIndex) {
  const int32_t i = checkInt(L, iIndex);
  if (i < 0 || i > kMaxLod) luaL_error(L, "lod must be 0 to %d (got %d)", kMaxLod, int(i));
  return uint32_t(i);
}

uint32_t checkListLevel(lua_State* L, int iIndex) {
  const int32_t i = checkInt(L, iIndex);
  if (i < 0 || i > kMaxListLevel) luaL_error(L, "level must be 0 to %d (got %d)", kMaxListLevel, int(i));
  return uint32_t(i);
}

// Grid coordinates of a surface sample; false when outside the cell. Points between the level's
// samples are a script error: the level has no sample there.
bool checkSurfacePoint(lua_State* L, uint32_t uLod, int32_t iX, int32_t iY) {
  // Both edges belong to the cell, so kCellSize itself is accepted. This test comes before the
  // grid test: a point outside the cell gets the default answer, even when it would also miss the
  // grid.
  if (iX < 0 || iX > kCellSize || iY < 0 || iY > kCellSize) return false;
  // Heights and colours lie two level steps apart. Where the step is 1 the scale is 2, so x = 4 is
  // a sample and x = 3 raises the error below.
  const int32_t iScale = 2 * levelStep(uLod);
  if (iX % iScale || iY % iScale)
    luaL_error(L, "(%d, %d) is not a sample of lod %d", int(iX), int(iY), int(uLod));
  return true;
}

void pushColorWord(lua_State* L, uint32_t uWord) { ScriptApi::pushColor(L, unpackColorRGBA(uWord)); }

void pushQuat(lua_State* L, const Quat& q) { ScriptApi::pushQuat(L, q); }

// Leaves one array on the stack, numbered from 1 as Lua expects. The strings are pushed with their
// length, so a zero byte inside a tag does not cut it short.
void pushTags(lua_State* L, const TagList& tags) {
  lua_createtable(L, int(tags.size()), 0);
  for (size_t i = 0; i < tags.size(); ++i) {
    lua_pushlstring(L, tags[i].data(), tags[i].size());
    lua_rawseti(L, -2, int(i + 1));
  }
}

// Expects the table to fill on top of the stack. The pushed value moves it to -2, and lua_setfield
// pops that value again, so calls can follow one another on the same table.
void setVec3(lua_State* L, const char* szName, const Vec3& v) {
  ScriptApi::pushVec3(L, v);
  lua_setfield(L, -2, szName);
}

void setQuat(lua_State* L, const char* szName, const Quat& q) {
  pushQuat(L, q);
  lua_setfield(L, -2, szName);
}

// The value of a parameter stream, read from its start; the stream is left at its start again
// so that the cached record reads the same next time.
void setParams(lua_State* L, const std::shared_ptr<BitStream>& pParams) {
  // Without a stream the key is not set, and the script reads nil for params.
  if (!pParams) return;
  const int iTop = lua_gettop(L);
  pParams->SetReadOffset(0);
  const bool bRead = LuaObjectSerializer::Deserialize(L, *pParams);
  pParams->SetReadOffset(0);
  // Reading can fail after some values were pushed, or succeed with none. Both cases drop what
  // lies above the record's table and leave params unset, so the table is on top again for the
  // caller.
  if (!bRead || lua_gettop(L) == iTop) {
    lua_settop(L, iTop);
    return;
  }
  // Keeps just the first value read, which puts the record's table at -2 for lua_setfield. With
  // iTop = 3 and 5 slots in use, this cuts the stack to 4, and setting the field brings it back to
  // 3.
  lua_settop(L, iTop + 1);
  lua_setfield(L, -2, "params");
}

void pushAsset(lua_State* L, const TerrainAsset& asset) {
  lua_newtable(L);
  ScriptApi::pushUuid(L, asset.uuid);
  lua_setfield(L, -2, "uuid");
  setVec3(L, "pos", asset.pos);
  setQuat(L, "rot", asset.rot);
  setVec3(L, "scale", asset.scale);
  // An asset without colours has no colors key at all, whereas tags is set even when the list is
  // empty.
  if (!asset.colors.empty()) {
    lua_newtable(L);
    for (const auto& [sName, uWord] : asset.colors) {
      pushColorWord(L, uWord);
      lua_setfield(L, -2, sName.c_str());
    }
    lua_setfield(L, -2, "colors");
  }
  pushTags(L, asset.tags);
  lua_setfield(L, -2, "tags");
}

// Harvestable and kinematic colours are kept in ABGR order; the script sees the colour itself.
void pushHarvestable(lua_State* L, const TerrainHarvestable& entry, bool bScale) {
  lua_newtable(L);
  ScriptApi::pushUuid(L, entry.uuid);
  lua_setfield(L, -2, "uuid");
  setVec3(L, "pos", entry.pos);
  setQuat(L, "rot", entry.rot);
  // Cell harvestables come without a scale key; kinematics and the entries of prefab files have
  // one.
  if (bScale) setVec3(L, "scale", entry.scale);
  ScriptApi::pushColor(L, unpackColorABGR(entry.color));
  lua_setfield(L, -2, "color");
  setParams(L, entry.params);
  pushTags(L, entry.tags);
  lua_setfield(L, -2, "tags");
}

// Sorting index and tags are not passed on for a cell's creations; pushPrefabBlueprint is the
// variant that gives them.
void pushCreation(lua_State* L, const TerrainCreation& creation) {
  lua_newtable(L);
  lua_pushlstring(L, creation.pathOrJson.data(), creation.pathOrJson.size());
  lua_setfield(L, -2, "pathOrJson");
  setVec3(L, "pos", creation.pos);
  setQuat(L, "rot", creation.rot);
}

void pushNode(lua_State* L, const TerrainNode& node) {
  lua_newtable(L);
  setVec3(L, "pos", node.pos);
  setQuat(L, "rot", node.rot);
  setVec3(L, "scale", node.scale);
  pushTags(L, node.tags);
  lua_setfield(L, -2, "tags");
  setParams(L, node.params);
}

void pushPrefab(lua_State* L, const TerrainPrefab& prefab) {
  lua_newtable(L);
  lua_pushlstring(L, prefab.name.data(), prefab.name.size());
  lua_setfield(L, -2, "name");
  setVec3(L, "pos", prefab.pos);
  setQuat(L, "rot", prefab.rot);
  setVec3(L, "scale", prefab.scale);
  pushTags(L, prefab.tags);
  lua_setfield(L, -2, "tags");
  lua_pushnumber(L, double(prefab.flags));
  lua_setfield(L, -2, "flags");
}

void pushDecal(lua_State* L, const TerrainDecal& decal) {
  lua_newtable(L);
  setVec3(L, "pos", decal.pos);
  setQuat(L, "rot", decal.rot);
  setVec3(L, "scale", decal.scale);
  ScriptApi::pushUuid(L, decal.decalId);
  lua_setfield(L, -2, "decalId");
  // Decal colours are unpacked in RGBA order, unlike those of harvestables, so the two unpackers
  // must not be swapped.
  pushColorWord(L, decal.color);
  lua_setfield(L, -2, "color");
  lua_pushnumber(L, double(decal.layer));
  lua_setfield(L, -2, "layer");
  pushTags(L, decal.tags);
  lua_setfield(L, -2, "tags");
}

// The push function must leave exactly one value on the stack, because lua_rawseti looks for the
// list right below it. The result of 1 lets a binding return this call directly as its count of
// Lua results.
template <typename T, typename PushFn> int pushList(lua_State* L, const std::vector<T>& list, PushFn push) {
  lua_createtable(L, int(list.size()), 0);
  for (size_t i = 0; i < list.size(); ++i) {
    push(L, list[i]);
    lua_rawseti(L, -2, int(i + 1));
  }
  return 1;
}

// ---- samples ----

int getHeightAt(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 6);
  const TileCellKey key = checkKey(L);
  const uint32_t uLod = checkLod(L, 4);
  const int32_t iX = checkInt(L, 5), iY = checkInt(L, 6);
  float fHeight = 0.0f;
  // hasData is tested first, so a nil tile or negative cell gives height 0 even for a point off
  // the grid. With a usable key, such a point inside the cell is a script error.
  if (hasData(key) && checkSurfacePoint(L, uLod, iX, iY))
    fHeight = TerrainScriptRegistry::tileReader(L).getHeightSample(key, uLod, uint32_t(iX), uint32_t(iY));
  lua_pushnumber(L, double(fHeight));
  return 1;
}

int getColorAt(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 6);
  const TileCellKey key = checkKey(L);
  const uint32_t uLod = checkLod(L, 4);
  const int32_t iX = checkInt(L, 5), iY = checkInt(L, 6);
  // This word marks the default answer, white. The loop below turns it into exactly 1.0 per
  // channel without unpacking, and a sample that holds the same word reads the same way.
  uint32_t uWord = 0xFFFFFFFFu;
  if (hasData(key) && checkSurfacePoint(L, uLod, iX, iY))
    uWord = TerrainScriptRegistry::tileReader(L).getColorSample(key, uLod, uint32_t(iX), uint32_t(iY));
  // Channels are taken from the lowest byte up: 0x00332211 yields 0x11, 0x22 and 0x33. The top
  // byte is not returned.
  for (int i = 0; i < 3; ++i) {
    const uint8_t uByte = uint8_t(uWord >> (8 * i));
    lua_pushnumber(L, uWord == 0xFFFFFFFFu ? 1.0 : double(unpackColorChannel(uByte)));
  }
  return 3;
}

int getMaterialAt(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 6);
  const TileCellKey key = checkKey(L);
  const uint32_t uLod = checkLod(L, 4);
  const int32_t iX = checkInt(L, 5), iY = checkInt(L, 6);
  uint32_t arrWords[2] = {0, 0};
  // Materials lie on the level's own step, twice as dense as heights.
  if (hasData(key) && iX >= 0 && iX <= kCellSize && iY >= 0 && iY <= kCellSize) {
    // The test uses one step where heights use two. With a step of 1, x = 3 is a valid material
    // sample although getHeightAt refuses it.
    if (iX % levelStep(uLod) || iY % levelStep(uLod))
      luaL_error(L, "(%d, %d) is not a material sample of lod %d", int(iX), int(iY), int(uLod));
    TerrainScriptRegistry::tileReader(L).getMaterialSample(key, uLod, uint32_t(iX), uint32_t(iY), arrWords[0],
                                                           arrWords[1]);
  }
  // Gives eight numbers, the first word before the second and the lowest byte of each first. Words
  // 0x04030201 and 0x08070605 are unpacked in the byte order 1 to 8. Without data both words are
  // 0, and eight results are still returned.
  for (uint32_t uWord : arrWords)
    for (int i = 0; i < 4; ++i)
      lua_pushnumber(L, double(unpackColorChannel(uint8_t(uWord >> (8 * i)))));
  return 8;
}

int getClutterIdxAt(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 5);
  const TileCellKey key = checkKey(L);
  const int32_t iX = checkInt(L, 4), iY = checkInt(L, 5);
  uint8_t uIndex = kNoClutter;
  // Positions here count clutter samples, not metres, and the upper bound is exclusive: the last
  // valid index is kClutterSamplesPerCell - 1. Positions outside give kNoClutter and no error.
  if (hasData(key) && iX >= 0 && iX < kClutterSamplesPerCell && iY >= 0 && iY < kClutterSamplesPerCell)
    uIndex = TerrainScriptRegistry::tileReader(L).getClutterSample(key, uint32_t(iX), uint32_t(iY));
  lua_pushnumber(L, double(uIndex));
  return 1;
}

// ---- lists ----

int getAssetsForCell(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 4);
  const TileCellKey key = checkKey(L);
  const uint32_t uLevel = checkListLevel(L, 4);
  // The empty list is a static so that both branches below are lvalues of one type and the
  // reference binds to a lasting object. A temporary in its place would make the cached list be
  // copied.
  static const std::vector<TerrainAsset> s_empty;
  // The reference may point into the reader's LRU cache, so it is used up at once and not held
  // across another load.
  const auto& list = hasData(key) ? TerrainScriptRegistry::tileReader(L).getAssets(key, uLevel) : s_empty;
  return pushList(L, list, pushAsset);
}

// Entries the game does not know as the list's kind are left out with a report; a kept entry keeps
// its position, so a skipped one leaves a hole.
int pushHarvestableList(lua_State* L, const TileCellKey& key, const std::vector<TerrainHarvestable>& list,
                        bool bKinematic) {
  // With no catalog set, the kind check is skipped and each entry is pushed.
  const ITerrainHarvestableCatalog* pCatalog = TerrainHarvestableCatalog::get();
  lua_createtable(L, int(list.size()), 0);
  int iCount = 0;
  for (const TerrainHarvestable& entry : list) {
    // Counted before the check, so a skipped entry still uses up its number. If the second of
    // three is unknown, the script gets entries 1 and 3 with nil at 2; neither the length operator
    // nor ipairs can be relied on to reach the third.
    ++iCount;
    if (pCatalog) {
      const ITerrainHarvestableCatalog::Kind eKind = pCatalog->getHarvestableKind(entry.uuid);
      const ITerrainHarvestableCatalog::Kind eWanted = bKinematic
                                                           ? ITerrainHarvestableCatalog::Kind::Kinematic
                                                           : ITerrainHarvestableCatalog::Kind::Harvestable;
      // An entry of the other kind is refused as well, not just an unknown one: a harvestable in
      // the kinematic list is reported and skipped.
      if (eKind != eWanted) {
        // getTilePath only asks the path provider and leaves the list caches alone, so the list
        // being walked stays valid.
        const std::string sPath = TerrainScriptRegistry::tileReader(L).getTilePath(key.uuid);
        logTerrainError(__FILE__, __LINE__,
                        UTILS::concat("Tile '", sPath, "' contains unknown ",
                                      bKinematic ? "kinematic" : "harvestable", ": {", entry.uuid.toString(),
                                      "}"));
        continue;
      }
    }
    // The kinematic flag doubles as the request for a scale key.
    pushHarvestable(L, entry, bKinematic);
    lua_rawseti(L, -2, iCount);
  }
  return 1;
}

int getHarvestablesForCell(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 4);
  const TileCellKey key = checkKey(L);
  const uint32_t uLevel = checkListLevel(L, 4);
  static const std::vector<TerrainHarvestable> s_empty;
  const auto& list =
      hasData(key) ? TerrainScriptRegistry::tileReader(L).getHarvestables(key, uLevel) : s_empty;
  return pushHarvestableList(L, key, list, false);
}

int getKinematicsForCell(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 4);
  const TileCellKey key = checkKey(L);
  const uint32_t uLevel = checkListLevel(L, 4);
  static const std::vector<TerrainHarvestable> s_empty;
  const auto& list = hasData(key) ? TerrainScriptRegistry::tileReader(L).getKinematics(key, uLevel) : s_empty;
  return pushHarvestableList(L, key, list, true);
}

// Creations are not divided into levels, so there is no fourth argument. The same holds for nodes,
// prefabs and decals.
int getCreationsForCell(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 3);
  const TileCellKey key = checkKey(L);
  static const std::vector<TerrainCreation> s_empty;
  return pushList(L, hasData(key) ? TerrainScriptRegistry::tileReader(L).getCreations(key) : s_empty,
                  pushCreation);
}

// Nodes and decals take further arguments without complaint, as scripts have always passed them.
int getNodesForCell(lua_State* L) {
  // The key is still checked in full, so missing or wrong values among the first three arguments
  // remain errors.
  const TileCellKey key = checkKey(L);
  static const std::vector<TerrainNode> s_empty;
  return pushList(L, hasData(key) ? TerrainScriptRegistry::tileReader(L).getNodes(key) : s_empty, pushNode);
}

int getPrefabsForCell(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 3);
  const TileCellKey key = checkKey(L);
  static const std::vector<TerrainPrefab> s_empty;
  return pushList(L, hasData(key) ? TerrainScriptRegistry::tileReader(L).getPrefabs(key) : s_empty,
                  pushPrefab);
}

int getDecalsForCell(lua_State* L) {
  const TileCellKey key = checkKey(L);
  static const std::vector<TerrainDecal> s_empty;
  return pushList(L, hasData(key) ? TerrainScriptRegistry::tileReader(L).getDecals(key) : s_empty, pushDecal);
}

// ---- headers ----

// The tile path of the argument inside the script's content, or a script error.
std::string checkTilePath(lua_State* L, const std::string& sGiven) {
  // Works on the upgraded path but keeps the given one, so that the error names the path the
  // script wrote.
  std::string sPath = DirectoryManager::upgradeTilePath(sGiven);
  const LuaTerrainGameEnv& env = TerrainScriptRegistry::getTerrainGameEnv(L);
  // Both tests have to pass, and the second runs only after the first has succeeded. As luaL_error
  // does not return, callers receive only a path that passed both.
  if (!DirectoryManager::resolveContentPath(sPath, env.uidContent) || !ScriptPaths::staysInsideRoot(sPath))
    luaL_error(L, "%s is not located in a valid directory", sGiven.c_str());
  return sPath;
}

int getSize(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  const std::string sPath = checkTilePath(L, ScriptApi::checkString(L, 1));
  tile::Header header;
  uint32_t uX = 0, uY = 0;
  // When the header cannot be read, the script gets 0 and 0 and no error, so a size of 0 means
  // that there is no usable tile.
  if (TerrainTileReader::readTileHeader(sPath, header)) {
    // The assert text states the rule that should hold, a square tile of at least one cell, while
    // the condition tests for its opposite.
    if (header.uSizeX != header.uSizeY || header.uSizeX == 0)
      RW_ASSERT_TEXT("uSizeX == uSizeY && uSizeX > 0");
    uX = header.uSizeX;
    uY = header.uSizeY;
  }
  lua_pushnumber(L, double(uX));
  lua_pushnumber(L, double(uY));
  return 2;
}

int getTileUuid(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  const std::string sGiven = ScriptApi::checkString(L, 1);
  Uuid uid;
  // An empty path gives the nil uuid without reaching checkTilePath. getSize and getCreatorId have
  // no such exception and pass any string on to it.
  if (!sGiven.empty()) {
    tile::Header header;
    if (TerrainTileReader::readTileHeader(checkTilePath(L, sGiven), header)) {
      uid = Uuid::fromBytes(header.uidTileId.data());
      if (uid.isNil()) RW_ASSERT_TEXT("!uidTileId.is_nil()");
    }
  }
  ScriptApi::pushUuid(L, uid);
  return 1;
}

int getCreatorId(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  const std::string sPath = checkTilePath(L, ScriptApi::checkString(L, 1));
  tile::Header header;
  uint64_t uCreator = 0;
  if (TerrainTileReader::readTileHeader(sPath, header)) {
    uCreator = header.ulCreatorId;
    if (uCreator == 0) RW_ASSERT_TEXT("ulCreatorId > 0");
  }
  // The id is returned as decimal text because a double holds integers exactly only up to 2^53:
  // 9007199254740993 would come back as 9007199254740992. An unreadable header gives the text 0.
  const std::string sText = std::to_string(uCreator);
  lua_pushlstring(L, sText.data(), sText.size());
  return 1;
}

// ---- prefabs ----

void pushPrefabBlueprint(lua_State* L, const TerrainCreation& e) {
  lua_newtable(L);
  lua_pushlstring(L, e.pathOrJson.data(), e.pathOrJson.size());
  lua_setfield(L, -2, "pathOrJson");
  setVec3(L, "pos", e.pos);
  setQuat(L, "rot", e.rot);
  // A missing sortingIndex stands for 0.
  if (e.sortingIndex != 0) {
    lua_pushnumber(L, double(e.sortingIndex));
    lua_setfield(L, -2, "sortingIndex");
  }
  pushTags(L, e.tags);
  lua_setfield(L, -2, "tags");
}

void pushPrefabPrefab(lua_State* L, const TerrainPrefab& e) {
  lua_newtable(L);
  lua_pushlstring(L, e.name.data(), e.name.size());
  lua_setfield(L, -2, "name");
  pushTags(L, e.tags);
  lua_setfield(L, -2, "tags");
  setVec3(L, "pos", e.pos);
  setQuat(L, "rot", e.rot);
  setVec3(L, "scale", e.scale);
}

// pushAsset leaves its table on top, so the extra field can be added to it directly. The normal is
// the same fixed vector for each prefab asset.
void pushPrefabAsset(lua_State* L, const TerrainAsset& e) {
  pushAsset(L, e);
  setVec3(L, "slopeNormal", Vec3(0.0f, 0.0f, 1.0f));
}

// Fixes the scale flag to true and so gives the two-argument form that pushList calls.
void pushPrefabHarvestable(lua_State* L, const TerrainHarvestable& e) { pushHarvestable(L, e, true); }

int getContentFromPrefab(lua_State* L) {
  ScriptApi::checkArgumentRange(L, 1, 2);
  const std::string sPath = ScriptApi::checkPathArgument(L, 1);
  uint32_t uFilter = PrefabContentFilter::All;
  // An explicit nil counts as an omitted filter and selects everything. The cast keeps the low 32
  // bits, so -1 sets every filter bit.
  if (lua_gettop(L) >= 2 && !lua_isnil(L, 2)) uFilter = uint32_t(ScriptApi::checkInteger(L, 2));
  PrefabContent content;
  const PrefabFile::LoadResult eResult =
      PrefabFile::load(DirectoryManager::resolvePath(sPath), sPath, uFilter, content);
  if (eResult == PrefabFile::LoadResult::CannotOpen)
    return luaL_error(L, "Failed to read file %s\n", sPath.c_str());
  // A file that opens but does not load yields no results and no error, so the script finds nil in
  // place of each list.
  if (eResult != PrefabFile::LoadResult::Loaded) return 0;
  // Scripts receive the lists by position, so this order is part of the interface and the returned
  // count must match the number of pushes. Harvestables and kinematics go through pushList here,
  // without the catalog check, so these lists have no holes.
  pushList(L, content.vecBlueprints, pushPrefabBlueprint);
  pushList(L, content.vecPrefabs, pushPrefabPrefab);
  pushList(L, content.vecNodes, pushNode);
  pushList(L, content.vecAssets, pushPrefabAsset);
  pushList(L, content.vecDecals, pushDecal);
  pushList(L, content.vecHarvestables, pushPrefabHarvestable);
  pushList(L, content.vecKinematics, pushPrefabHarvestable);
  return 7;
}

} // namespace

bool registerTerrainTileLibrary(LuaVM& vm) {
  RW_LUA_STACK_ASSERT(vm.getState(), 0);
  // The names are what scripts call, so changing one breaks existing scripts. The null pair ends
  // the array and has to stay last.
  static const luaL_Reg s_arrFunctions[] = {{"getHeightAt", getHeightAt},
                                            {"getColorAt", getColorAt},
                                            {"getMaterialAt", getMaterialAt},
                                            {"getClutterIdxAt", getClutterIdxAt},
                                            {"getAssetsForCell", getAssetsForCell},
                                            {"getHarvestablesForCell", getHarvestablesForCell},
                                            {"getKinematicsForCell", getKinematicsForCell},
                                            {"getCreationsForCell", getCreationsForCell},
                                            {"getNodesForCell", getNodesForCell},
                                            {"getPrefabsForCell", getPrefabsForCell},
                                            {"getDecalsForCell", getDecalsForCell},
                                            {"getSize", getSize},
                                            {"getTileUuid", getTileUuid},
                                            {"getCreatorId", getCreatorId},
                                            {"getContentFromPrefab", getContentFromPrefab},
                                            {nullptr, nullptr}};
  vm.registerFunctions("bv.terrainTile", s_arrFunctions);
  return true;
}

} // namespace terrain
