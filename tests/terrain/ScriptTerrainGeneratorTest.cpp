// The script generator: callbacks and their defaults, the height cache, a failed Create, list
// results and their entry readers, tile paths chosen by the script.
#include "ScriptTerrainFixture.h"

#include "core/io/BitStream.h"
#include "terrain/TerrainTileReader.h"

#include <cmath>

namespace script_terrain_generator_test {

using namespace terrain;
using terrain_test::ScriptTerrainFixture;

namespace {

class ScriptTerrainGeneratorTest : public ScriptTerrainFixture {};

// Runs the four sample callbacks through complete, partial, mistyped and failing scripts. A
// missing or failing callback gives the default silently, while a result of the wrong kind is also
// reported. The effect name is the odd one: it is "Grass" without a callback, but empty when the
// callback returns a number.
TEST_F(ScriptTerrainGeneratorTest, SampleCallbacksAndTheirDefaults) {
  struct Case {
    const char* szName;
    const char* szScript;
    uint32_t uColor;
    uint32_t uMaterial0, uMaterial1;
    uint8_t uClutter;
    const char* szEffect;
    size_t uSoftPopLines;
  };
  // Colours pack red into the lowest byte and alpha into the highest, cutting off fractions: 1,
  // 0.5, 0 gives FF, 7F, 00 and the default alpha FF, hence 0xFF007FFF. Materials fill two words,
  // four weights each, lowest byte first: the third weight 0.5 becomes 7F in the first word, and
  // the eighth, 0.2 * 255 = 51, becomes 33 at the top of the second.
  const Case cases[] = {
      {"silent script", "", 0xFFFFFFFFu, 0, 0, 255, "Grass", 0},
      {"full answers",
       "function GetColorAt(x, y, l) return 1, 0.5, 0 end "
       "function GetMaterialAt(x, y, l) return 1, 0, 0.5, 0, 0, 0, 0, 0.2 end "
       "function GetClutterIdxAt(x, y) return 7 end "
       "function GetEffectMaterialAt(x, y) return 'Rock' end",
       0xFF007FFFu, 0x007F00FFu, 0x33000000u, 7, "Rock", 0},
      // The missing results are nil: each takes its default and is reported.
      {"only red", "function GetColorAt(x, y, l) return 0 end", 0xFFFFFF00u, 0, 0, 255, "Grass", 2},
      {"clutter -1 is none", "function GetClutterIdxAt(x, y) return -1 end", 0xFFFFFFFFu, 0, 0, 255, "Grass",
       0},
      {"wrong kinds",
       "function GetClutterIdxAt(x, y) return 'a' end function GetEffectMaterialAt(x, y) return 3 end",
       0xFFFFFFFFu, 0, 0, 255, "", 2},
      {"failing callback", "function GetColorAt(x, y, l) error('boom') end", 0xFFFFFFFFu, 0, 0, 255, "Grass",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    auto pGenerator = make(c.szScript);
    // Building the generator may log too; clearing here makes the count below cover only the
    // sample calls.
    m_log.clear();
    pGenerator->beginAccess();
    EXPECT_EQ(pGenerator->getColorAt(2, 4, 0), c.uColor);
    // Start at 1, so that an output left unwritten cannot pass for the expected 0.
    uint32_t u0 = 1, u1 = 1;
    pGenerator->getMaterialAt(2, 4, 0, u0, u1);
    EXPECT_EQ(u0, c.uMaterial0);
    EXPECT_EQ(u1, c.uMaterial1);
    EXPECT_EQ(pGenerator->getClutterIdxAt(3, 3), c.uClutter);
    EXPECT_EQ(pGenerator->getEffectMaterialAt(1.0f, 1.0f), c.szEffect);
    pGenerator->endAccess();
    EXPECT_EQ(m_log.count("SoftPop expected"), c.uSoftPopLines) << m_log.all();
    // Every path, including the failing callback, must leave the Lua stack empty; a leftover value
    // would pile up with each sample.
    EXPECT_EQ(lua_gettop(pGenerator->getVM().getState()), 0);
  }
}

// The script counts its own calls, which tells a cached height from a computed one. The formula
// keeps the arguments apart: (3, 4, 0) gives 3 + 4000 + 0 = 4003, and level 1 gives 4004.
TEST_F(ScriptTerrainGeneratorTest, HeightsAreCachedByPointAndLevel) {
  auto pGenerator =
      make("calls = 0 function GetHeightAt(x, y, lod) calls = calls + 1 return x + y * 1000 + lod end");
  EXPECT_FLOAT_EQ(pGenerator->getHeightAt(3, 4, 0), 4003.0f);
  EXPECT_FLOAT_EQ(pGenerator->getHeightAt(3, 4, 0), 4003.0f);
  EXPECT_EQ(global(*pGenerator, "calls"), 1.0);
  // The level is part of the cache key, so the same point at another level calls the script again.
  EXPECT_FLOAT_EQ(pGenerator->getHeightAt(3, 4, 1), 4004.0f);
  EXPECT_EQ(global(*pGenerator, "calls"), 2.0);
  // Starting at x = 100 makes every point new, so each one costs a call. A full capacity of new
  // points is enough to push out (3, 4, 0), and asking for it again costs one more call.
  for (int i = 0; i < int(ScriptTerrainGenerator::kHeightCacheCapacity); ++i)
    pGenerator->getHeightAt(100 + i, 0, 0);
  EXPECT_EQ(global(*pGenerator, "calls"), 2.0 + double(ScriptTerrainGenerator::kHeightCacheCapacity));
  pGenerator->getHeightAt(3, 4, 0);
  EXPECT_EQ(global(*pGenerator, "calls"), 3.0 + double(ScriptTerrainGenerator::kHeightCacheCapacity));
}

// A string that is no number yields height 0. That fallback is stored like a real answer, so a
// broken callback runs once per point rather than on each query.
TEST_F(ScriptTerrainGeneratorTest, DefaultHeightsAreCachedToo) {
  auto pGenerator = make("calls = 0 function GetHeightAt(x, y, lod) calls = calls + 1 return 'high' end");
  EXPECT_EQ(pGenerator->getHeightAt(1, 1, 0), 0.0f);
  EXPECT_EQ(pGenerator->getHeightAt(1, 1, 0), 0.0f);
  EXPECT_EQ(global(*pGenerator, "calls"), 1.0);
}

// Checks the argument order from C++ into Lua. Each cell argument lands in its own decimal digit:
// 1 + 10 * 2 + 100 * 3 + 1000 * 4 = 4321, so swapping two of them would change the sum.
TEST_F(ScriptTerrainGeneratorTest, InitAndCreateHandTheScriptItsWorld) {
  Json::Value params;
  params["hills"] = 3;
  auto pGenerator =
      make("function Init(world, index) worldId = world.id; gen = index end "
           "function Create(a, b, c, d, seed, p) sum = a + 10 * b + 100 * c + 1000 * d; s = seed; "
           "hills = p.hills end",
           params);
  // The first and third values reach the script as world.id and index; the second is read back
  // through getInitFlag.
  pGenerator->init(42, 1, 3);
  EXPECT_TRUE(pGenerator->create(77, 1, 2, 3, 4));
  EXPECT_EQ(global(*pGenerator, "worldId"), 42.0);
  EXPECT_EQ(global(*pGenerator, "gen"), 3.0);
  EXPECT_EQ(global(*pGenerator, "sum"), 4321.0);
  EXPECT_EQ(global(*pGenerator, "s"), 77.0);
  EXPECT_EQ(global(*pGenerator, "hills"), 3.0);
  EXPECT_EQ(pGenerator->getWorldId(), 42);
  EXPECT_EQ(pGenerator->getInitFlag(), 1);
  EXPECT_EQ(pGenerator->getTerrainParameters()["hills"].asInt(), 3);
}

// Only a real boolean true counts as loaded. The number 1 is true in a Lua condition but gives
// false here, as do a missing callback and one that raises an error.
TEST_F(ScriptTerrainGeneratorTest, LoadAnswersTheScriptsBoolean) {
  struct Case {
    const char* szScript;
    bool bLoaded;
  };
  const Case cases[] = {{"", false},
                        {"function Load() return true end", true},
                        {"function Load() return 1 end", false},
                        {"function Load() error('no') end", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szScript);
    EXPECT_EQ(make(c.szScript)->load(), c.bLoaded);
  }
}

// After Create raises an error, the other callbacks are no longer consulted, although each of them
// is valid and would return something other than the default.
TEST_F(ScriptTerrainGeneratorTest, FailedCreateSilencesTheScriptForGood) {
  auto pGenerator =
      make("tilePathCalls = 0 "
           "function Create() error('bad terrain') end "
           "function Load() return true end "
           "function GetEffectMaterialAt() return 'Rock' end "
           "function GetClutterIdxAt() return 3 end "
           "function GetAssetsForCell() return { {} } end "
           "function GetTilePath(uid) tilePathCalls = tilePathCalls + 1 return '$GAME_DATA/x.tile' end");
  EXPECT_FALSE(pGenerator->create(0, 0, 0, 0, 0));
  EXPECT_TRUE(pGenerator->hasScriptFailed());
  EXPECT_EQ(pGenerator->getEffectMaterialAt(0.0f, 0.0f), "Grass");
  EXPECT_EQ(pGenerator->getClutterIdxAt(0, 0), 255);
  EXPECT_TRUE(pGenerator->getAssetsForCell(0, 0, 0).empty());
  EXPECT_FALSE(pGenerator->load());
  EXPECT_EQ(pGenerator->resolveTilePath(Uuid::fromString("11111111-0000-4000-8000-000000000001")), "");
  // The counter shows that GetTilePath was not called at all, as opposed to being called and
  // having its answer dropped. The script's globals can still be read after the failure.
  EXPECT_EQ(global(*pGenerator, "tilePathCalls"), 0.0);
}

// A script that does not compile is treated differently from one whose Create fails: create still
// returns true, and the samples fall back to their defaults as if no callback were defined.
TEST_F(ScriptTerrainGeneratorTest, ScriptThatDoesNotLoadAnswersDefaults) {
  auto pGenerator = make("this is not lua");
  EXPECT_TRUE(m_log.asserted("bLoaded"));
  EXPECT_TRUE(m_log.contains("did not load")) << m_log.all();
  EXPECT_TRUE(pGenerator->create(1, 0, 0, 0, 0));
  EXPECT_EQ(pGenerator->getColorAt(0, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(pGenerator->getHeightAt(0, 0, 0), 0.0f);
}

// The callback returns the script global answer, so the test can change what one generator returns
// without building another. Wrong data empties the whole list and is logged, while a table without
// array entries is a valid empty answer.
TEST_F(ScriptTerrainGeneratorTest, ListResultsFollowTheListRules) {
  auto pGenerator = make("answer = { { uuid = bv.uuid.new('11111111-0000-4000-8000-000000000001'), pos = "
                         "bv.vec3.new(1, 2, 3) } } "
                         "function GetAssetsForCell(x, y, level) return answer end");
  const auto& first = pGenerator->getAssetsForCell(0, 0, 0);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].pos, Vec3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(first[0].scale, Vec3(0.25f, 0.25f, 0.25f)); // missing keys keep the record default

  struct Case {
    const char* szName;
    const char* szAnswer;
    const char* szLogged;
  };
  // A null third field means that the case must not log any error.
  const Case cases[] = {
      {"empty table", "{}", nullptr},
      {"only non-integer keys", "{ a = { pos = bv.vec3.new(9, 9, 9) } }", nullptr},
      {"not a table", "5", "Failed to get assets from cell: Expected table, got number"},
      {"entry key not a string", "{ { [1] = 2 } }", "string expected, got number"},
      {"wrong userdata kind", "{ { pos = bv.quat.new(0, 0, 0, 1) } }", "Vec3 expected"},
      {"entry not a table", "{ 3 }", "table expected, got number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    m_log.clear();
    // Refill with one good answer first, so that each case starts from a filled list.
    LuaVM& vm = pGenerator->getVM();
    ASSERT_EQ(pGenerator->getAssetsForCell(0, 0, 0).size(), 1u);
    lua_State* L = vm.getState();
    const std::string sCode = std::string("answer = ") + c.szAnswer;
    ASSERT_EQ(luaL_loadstring(L, sCode.c_str()), 0);
    lua_rawgeti(L, LUA_REGISTRYINDEX, vm.getScriptEnvironment(pGenerator->getContentUuid()));
    // The assignment has to run in the script's environment, because the callback reads answer
    // from there. Run in the VM's globals, it would leave the callback returning the old list.
    lua_setfenv(L, -2);
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
    EXPECT_TRUE(pGenerator->getAssetsForCell(0, 0, 0).empty());
    if (c.szLogged)
      EXPECT_TRUE(m_log.contains(c.szLogged)) << m_log.all();
    else
      EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
    // Reading can stop in the middle of an entry, with keys and values still pushed; the stack
    // must be empty all the same.
    EXPECT_EQ(lua_gettop(L), 0);
    // Puts a good answer back, since the next round begins by expecting a list of one.
    ASSERT_EQ(luaL_loadstring(L, "answer = { { pos = bv.vec3.new(1, 2, 3) } }"), 0);
    lua_rawgeti(L, LUA_REGISTRYINDEX, vm.getScriptEnvironment(pGenerator->getContentUuid()));
    lua_setfenv(L, -2);
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
  }
}

// The getter returns a reference, and an empty answer comes back through a different list than the
// filled one. Callers must therefore use the reference from the latest call: the earlier one still
// shows the old entry, here with x = 5.
TEST_F(ScriptTerrainGeneratorTest, AnEmptyAnswerLeavesThePreviousListUntouched) {
  auto pGenerator = make("n = 0 function GetAssetsForCell(x, y, level) n = n + 1 "
                         "if n == 1 then return { { pos = bv.vec3.new(5, 0, 0) } } end return {} end");
  const std::vector<TerrainAsset>& first = pGenerator->getAssetsForCell(0, 0, 0);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_TRUE(pGenerator->getAssetsForCell(0, 0, 0).empty());
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].pos.x, 5.0f);
}

// An entry starts with the full permission set. Setting restricted to true empties that set, and
// keys such as paintable or erasable then switch single bits on or off, so restricted with
// paintable leaves just Paintable.
TEST_F(ScriptTerrainGeneratorTest, CreationPermissionsAndFlags) {
  struct Case {
    const char* szEntry;
    uint32_t uFlags;
  };
  const Case cases[] = {
      {"{}", CreationFlag::Permissions},
      {"{ restricted = true }", 0},
      {"{ restricted = true, paintable = true }", CreationFlag::Paintable},
      {"{ erasable = false, liftable = false }",
       CreationFlag::Permissions & ~(CreationFlag::Erasable | CreationFlag::Liftable)},
      {"{ bodyTransforms = true, mergeCreation = true, restricted = true }",
       CreationFlag::BodyTransforms | CreationFlag::MergeCreation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szEntry);
    auto pGenerator =
        make(std::string("function GetCreationsForCell(x, y) return { ") + c.szEntry + " } end");
    const auto& list = pGenerator->getCreationsForCell(0, 0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].flags, c.uFlags);
  }
}

// Reads one entry of each list kind to check how fields convert. The same half-transparent red
// goes through different getters, because harvestables pack colours in another byte order than
// decals, creations and assets.
TEST_F(ScriptTerrainGeneratorTest, EntryFieldsAndColourOrders) {
  auto pGenerator = make(
      "local red = bv.color.new(1, 0, 0, 0.5) "
      "function GetHarvestablesForCell(x, y, l) return { { color = red, params = { hp = 3 }, tags = { 'tree' "
      "} } } end "
      "function GetDecalsForCell(x, y) return { { color = red, layer = 4, decalId = "
      "bv.uuid.new('22222222-0000-4000-8000-000000000002') } } end "
      "function GetCreationsForCell(x, y) return { { pathOrJson = '$CONTENT_DATA/Blueprints/a.json', "
      "zoneIndex = 2, "
      "changeColor = { [3] = red }, rot = bv.quat.new(0, 0, 1, 0) } } end "
      "function GetNodesForCell(x, y) return { { tags = { 'WATER' }, scale = bv.vec3.new(2, 2, 2) } } end "
      "function GetTagsForCell(x, y) return { 'a', 'b' } end "
      "function GetAssetsForCell(x, y, l) return { { colors = { body = red } } } end");
  const auto& harvestables = pGenerator->getHarvestablesForCell(0, 0, 0);
  ASSERT_EQ(harvestables.size(), 1u);
  // Red is in the highest byte and alpha in the lowest: 1, 0, 0, 0.5 becomes FF, 00, 00, 7F.
  EXPECT_EQ(harvestables[0].color, 0xFF00007Fu);
  ASSERT_TRUE(harvestables[0].params);
  // The params table arrives serialised in a stream; only a minimum size is checked, not the
  // encoding.
  EXPECT_GT(harvestables[0].params->GetNumberOfBytesUsed(), 3u);
  EXPECT_EQ(harvestables[0].tags, TagList{"tree"});
  const auto& decals = pGenerator->getDecalsForCell(0, 0);
  ASSERT_EQ(decals.size(), 1u);
  // Here alpha is in the highest byte and red in the lowest, so the same colour reads 7F, 00, 00,
  // FF.
  EXPECT_EQ(decals[0].color, 0x7F0000FFu);
  EXPECT_EQ(decals[0].layer, 4);
  EXPECT_EQ(decals[0].decalId, Uuid::fromString("22222222-0000-4000-8000-000000000002"));
  const auto& creations = pGenerator->getCreationsForCell(0, 0);
  ASSERT_EQ(creations.size(), 1u);
  // $CONTENT_DATA means the script's own content, so it is replaced by the key that carries the
  // content id. The path then no longer depends on which script returned it.
  EXPECT_EQ(creations[0].pathOrJson,
            "$CONTENT_" + pGenerator->getContentUuid().toString() + "/Blueprints/a.json");
  EXPECT_EQ(creations[0].zoneIndex, 2);
  // changeColor is keyed by integers, whereas the colors table of an asset is keyed by names.
  EXPECT_EQ(creations[0].changeColor.at(3), 0x7F0000FFu);
  EXPECT_EQ(creations[0].rot, Quat(0.0f, 0.0f, 0.0f, 1.0f));
  const auto& nodes = pGenerator->getNodesForCell(0, 0);
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].tags, TagList{"WATER"});
  EXPECT_EQ(nodes[0].scale, Vec3(2.0f));
  EXPECT_EQ(pGenerator->getTagsForCell(0, 0), (TagList{"a", "b"}));
  const auto& assets = pGenerator->getAssetsForCell(0, 0, 1);
  ASSERT_EQ(assets.size(), 1u);
  EXPECT_EQ(assets[0].colors.at("body"), 0x7F0000FFu);
}

// The table holds 'a' at index 1, the number 3 at index 2 and 'b' under the key x. Each unusable
// tag is skipped with one message and the entry survives, unlike a malformed field, which discards
// the list.
TEST_F(ScriptTerrainGeneratorTest, TagTablesKeepOnlyArrayStrings) {
  auto pGenerator = make("function GetNodesForCell(x, y) return { { tags = { 'a', x = 'b', 3 } } } end");
  const auto& nodes = pGenerator->getNodesForCell(0, 0);
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].tags, TagList{"a"});
  EXPECT_EQ(m_log.count("Failed to read tag: Expected array key, found object key"), 1u);
  // In Lua's type codes 4 is a string and 3 is a number, so this message is about the second array
  // element.
  EXPECT_EQ(m_log.count("Failed to read tag: Expected lua_type 4 found 3"), 1u);
}

// Field types are strict, without Lua's usual conversions: 1 is not a boolean and 5 is not a
// string. A single bad field makes the whole list come back empty.
TEST_F(ScriptTerrainGeneratorTest, MalformedBooleansAndIntegersFailTheList) {
  struct Case {
    const char* szEntry;
    const char* szMessage;
  };
  const Case cases[] = {{"{ restricted = 1 }", "boolean expected, got number"},
                        {"{ zoneIndex = 'x' }", "integer expected, got string"},
                        {"{ pathOrJson = 5 }", "string expected, got number"},
                        {"{ changeColor = { a = bv.color.new(1, 1, 1) } }", "integer expected, got string"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szEntry);
    auto pGenerator =
        make(std::string("function GetCreationsForCell(x, y) return { ") + c.szEntry + " } end");
    m_log.clear();
    EXPECT_TRUE(pGenerator->getCreationsForCell(0, 0).empty());
    EXPECT_TRUE(m_log.contains(c.szMessage)) << m_log.all();
    EXPECT_EQ(lua_gettop(pGenerator->getVM().getState()), 0);
  }
}

// The result combines all three arguments: 3 * 100 + 4 + 2000 / 1000 = 306.
TEST_F(ScriptTerrainGeneratorTest, PrepareCellAndVoxelCallbacks) {
  auto pGenerator = make("function PrepareCell(x, y, mask) prepared = x * 100 + y + mask / 1000 end "
                         "function GetVoxelTerrainForCell(x, y) voxel = x + y end");
  pGenerator->prepareCell(3, 4, 2000);
  EXPECT_EQ(global(*pGenerator, "prepared"), 306.0);
  // The voxel argument is just the address of an int. This works only as long as the call does not
  // touch the object, and the script function uses nothing but x and y.
  pGenerator->getVoxelTerrainForCell(5, 6, *reinterpret_cast<CellVoxelTerrain*>(&m_hostMarker));
  EXPECT_EQ(global(*pGenerator, "voxel"), 11.0);
  auto pFailing = make("function PrepareCell() error('x') end");
  pFailing->prepareCell(0, 0, 0);
  // prepareCell returns nothing, so the assertion is the only sign of the failed call. The text
  // must match the asserted expression in the generator exactly, spaces included.
  EXPECT_TRUE(m_log.asserted("m_luaVM->call( 0 )"));
}

// Covers which script answers become a tile path. An absolute path, one that climbs out of its
// root with "..", and a value that is not a string all give an empty path.
TEST_F(ScriptTerrainGeneratorTest, TilePathsStayInsideTheScriptsData) {
  writeFile(m_root / "Tiles" / "a.tile", "x");
  writeFile(m_root / "Tiles" / "b.tile", "x");
  // With this file beside b.tile, the expected path for b.tile is the exported one; a.tile has no
  // such neighbour and keeps its path.
  writeFile(m_root / "Tiles" / "b.tile.export", "x");
  const Uuid uidContent = Uuid::fromString("5c000000-0000-4000-8000-00000000005c");
  const std::filesystem::path content = m_dir.path() / "Mod";
  writeFile(content / "Tiles" / "c.tile", "x");
  // Must be registered before the cases run, because the $TILE_ answer is expected to come back
  // under this $CONTENT_ key, with the same id and the same relative path.
  DirectoryManager::addKey("$CONTENT_" + uidContent.toString(), content.string());
  struct Case {
    const char* szAnswer;
    std::string sPath;
  };
  const Case cases[] = {
      {"''", ""},
      {"'$GAME_DATA/Tiles/a.tile'", "$GAME_DATA/Tiles/a.tile"},
      {"'$GAME_DATA/Tiles/b.tile'", "$GAME_DATA/Tiles/b.tile.export"},
      {"'$TILE_5c000000-0000-4000-8000-00000000005c/Tiles/c.tile'",
       "$CONTENT_5c000000-0000-4000-8000-00000000005c/Tiles/c.tile"},
      {"'$GAME_DATA/../../etc/passwd'", ""},
      {"'/etc/passwd'", ""},
      {"7", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szAnswer);
    auto pGenerator = make(std::string("function GetTilePath(uid) return ") + c.szAnswer + " end");
    EXPECT_EQ(pGenerator->resolveTilePath(Uuid::fromString("11111111-0000-4000-8000-000000000001")), c.sPath);
  }
}

} // namespace

namespace {

// Tests libraries that sit in the VM's globals and are hidden from terrain scripts, so its chunks
// run without switching to the script's environment.
class TerrainVMLibrariesTest : public ScriptTerrainFixture {
protected:
  // Runs a chunk in the VM's own globals (where the libraries are registered); "" or the error.
  static std::string runGlobal(terrain::ScriptTerrainGenerator& generator, const std::string& sCode) {
    lua_State* L = generator.getVM().getState();
    std::string sError;
    if (luaL_dostring(L, sCode.c_str()) != 0) sError = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(error)";
    // A chunk may leave any number of results, or one error message; clearing the whole stack
    // covers both, and the message has already been copied.
    lua_settop(L, 0);
    return sError;
  }
};

TEST_F(TerrainVMLibrariesTest, DebugDrawChecksItsArgumentsAndHarvestablesAreKnown) {
  auto pGenerator = make("");
  struct Case {
    const char* szCall;
    const char* szError; // "" when the call is accepted
  };
  // The add functions need a minimum number of arguments, whereas the remove functions need
  // exactly one. A nil in third place skips that argument of addArrow, so a colour can follow it.
  // 0/0 is NaN in Lua and is refused as a radius, and clear takes either nothing or a string.
  const Case arrCases[] = {
      {"bv.debugDraw.addArrow('a', bv.vec3.new(0, 0, 0))", ""},
      {"bv.debugDraw.addArrow('a', bv.vec3.new(0, 0, 0), nil, bv.color.new(1, 0, 0))", ""},
      {"bv.debugDraw.addArrow('a')", "Expected at least 2 arguments"},
      {"bv.debugDraw.addArrow('a', 5)", "Vec3 expected"},
      {"bv.debugDraw.addArrow('a', bv.vec3.new(0, 0, 0), bv.vec3.new(1, 0, 0), 3)", "Color expected"},
      {"bv.debugDraw.addSphere('s', bv.vec3.new(0, 0, 0), 2)", ""},
      {"bv.debugDraw.addSphere('s', bv.vec3.new(0, 0, 0), 0/0)", "finite"},
      {"bv.debugDraw.addTransform('t', bv.vec3.new(0, 0, 0), bv.quat.new(0, 0, 0, 1))", ""},
      {"bv.debugDraw.addTransform('t', bv.vec3.new(0, 0, 0))", "Expected at least 3 arguments"},
      {"bv.debugDraw.removeSphere('s')", ""},
      {"bv.debugDraw.removeArrow()", "Expected 1 arguments"},
      {"bv.debugDraw.removeTransform(1, 2)", "Expected 1 arguments"},
      {"bv.debugDraw.clear()", ""},
      {"bv.debugDraw.clear({})", "string expected"},
      {"assert(type(bv.harvestable) == 'table' and next(bv.harvestable) == nil)", ""},
  };
  for (const Case& c : arrCases) {
    const std::string sError = runGlobal(*pGenerator, c.szCall);
    if (*c.szError == 0)
      EXPECT_EQ(sError, "") << c.szCall;
    else
      EXPECT_NE(sError.find(c.szError), std::string::npos) << c.szCall << " -> " << sError;
  }
  lua_State* L = pGenerator->getVM().getState();
  // The metatable is looked up by name in the registry, so the type is known to the VM even though
  // the bv.harvestable table has no functions.
  luaL_getmetatable(L, "Harvestable");
  EXPECT_TRUE(lua_istable(L, -1));
  lua_pop(L, 1);
  // The terrain sandbox shows scripts only its own namespaces.
  EXPECT_EQ(run(*pGenerator, "assert(bv.debugDraw == nil and bv.harvestable == nil)"), "");
}

} // namespace

} // namespace script_terrain_generator_test
