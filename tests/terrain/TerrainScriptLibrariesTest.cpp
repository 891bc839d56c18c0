// bv.terrainData, bv.terrainGeneration and the terrain World kind, as a terrain script sees them.
#include "ScriptTerrainFixture.h"

#include "core/blob/BlobData.h"
#include "terrain/TerrainScriptEnv.h"

namespace terrain_script_libraries_test {

using namespace terrain;
using terrain_test::ScriptTerrainFixture;

namespace {

// The tests reach the libraries through Lua text: world() gives a generator tied to a world id,
// run() returns the error text (empty on success), and eval() turns the value of an expression
// into a string.
class TerrainScriptLibrariesTest : public ScriptTerrainFixture {
protected:
  std::unique_ptr<ScriptTerrainGenerator> world(uint16_t uWorldId) {
    auto p = make("");
    p->init(uWorldId, 0, -1);
    return p;
  }
  // A failure comes back as text behind "error: ", so one string comparison covers both a value
  // and a raised error.
  std::string eval(ScriptTerrainGenerator& generator, const std::string& sExpression) {
    std::string sResult;
    const std::string sError = run(generator, "return " + sExpression, &sResult);
    return sError.empty() ? sResult : "error: " + sError;
  }
};

TEST_F(TerrainScriptLibrariesTest, TerrainDataIsPerWorld) {
  auto pA = world(3);
  auto pB = world(4);
  EXPECT_EQ(eval(*pA, "bv.terrainData.exists()"), "false");
  // load() raises an error when the world has nothing stored, rather than giving nil; exists() is
  // the way to ask without an error.
  EXPECT_NE(eval(*pA, "bv.terrainData.load()").find("No terrain data found! (id: 3)"), std::string::npos);
  EXPECT_EQ(run(*pA, "bv.terrainData.save({ seed = 12, name = 'hills' })"), "");
  EXPECT_EQ(eval(*pA, "bv.terrainData.exists()"), "true");
  EXPECT_EQ(eval(*pB, "bv.terrainData.exists()"), "false");
  EXPECT_EQ(eval(*pA, "bv.terrainData.load().seed"), "12");
  // Another generator of the same world reads what the first stored.
  auto pA2 = world(3);
  EXPECT_EQ(eval(*pA2, "bv.terrainData.load().name"), "hills");
  // The record is keyed by channel and world id, which is why the generator of world 4 saw nothing
  // while the second one of world 3 did.
  const BlobDataKey key(TerrainScriptData::kTerrainDataChannel, int32_t(3));
  EXPECT_TRUE(m_scriptData.hasData(key));
}

TEST_F(TerrainScriptLibrariesTest, ArgumentCountsAndTypesAreChecked) {
  auto p = world(1);
  struct Case {
    const char* szCall;
    const char* szMessage;
  };
  // The messages are looked for as parts of the error, since Lua puts the position of the call in
  // front of them. A nil key is refused by its own message, apart from the argument count.
  const Case cases[] = {
      {"bv.terrainData.save()", "Expected 1 arguments (got 0)"},
      {"bv.terrainData.load(1)", "Expected 0 arguments (got 1)"},
      {"bv.terrainData.legacy_saveTerrainData('a', 1)", "integer expected, got string"},
      {"bv.terrainGeneration.saveGameStorage(nil, 1)", "Key must not be nil"},
      {"bv.terrainGeneration.loadGameStorage()", "Expected 1 arguments (got 0)"},
      {"bv.terrainGeneration.setTempData(nil, 2)", "Key must not be nil"},
      {"bv.terrainGeneration.saveGameStorage(string.rep('k', 70000), 1)", "Key is too big"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szCall);
    EXPECT_NE(run(*p, c.szCall).find(c.szMessage), std::string::npos) << run(*p, c.szCall);
  }
}

TEST_F(TerrainScriptLibrariesTest, GameStorageIsPerContentAndTempDataPerWorld) {
  auto pA = world(1);
  auto pB = world(2);
  // A key that was never stored reads as nil and raises nothing, unlike terrainData.load().
  EXPECT_EQ(eval(*pA, "bv.terrainGeneration.loadGameStorage('never')"), "nil");
  EXPECT_EQ(run(*pA, "bv.terrainGeneration.setGameStorageNoSave('shared', 'yes')"), "");
  EXPECT_EQ(eval(*pB, "bv.terrainGeneration.loadGameStorage('shared')"), "yes");
  // Keys of different Lua types are different records.
  EXPECT_EQ(run(*pA, "bv.terrainGeneration.saveGameStorage(1, 'number') "
                     "bv.terrainGeneration.saveAndSyncGameStorage('1', 'string')"),
            "");
  EXPECT_EQ(eval(*pB, "bv.terrainGeneration.loadGameStorage(1)"), "number");
  EXPECT_EQ(eval(*pB, "bv.terrainGeneration.loadGameStorage('1')"), "string");
  EXPECT_EQ(run(*pA, "bv.terrainGeneration.setTempData('t', 5)"), "");
  EXPECT_EQ(eval(*pA, "bv.terrainGeneration.getTempData('t')"), "5");
  // Temp data set in world 1 is not visible in world 2, although both generators read the same
  // game storage.
  EXPECT_EQ(eval(*pB, "bv.terrainGeneration.getTempData('t')"), "nil");
}

TEST_F(TerrainScriptLibrariesTest, LegacyFunctions) {
  auto p = world(1);
  // With nothing stored, legacy_getData() gives nil, whereas legacy_loadTerrainData() raises an
  // error that names the id.
  EXPECT_EQ(eval(*p, "bv.terrainData.legacy_getData()"), "nil");
  EXPECT_EQ(run(*p, "bv.terrainData.legacy_saveTerrainData(9, { a = 1 })"), "");
  EXPECT_EQ(eval(*p, "bv.terrainData.legacy_loadTerrainData(9).a"), "1");
  EXPECT_NE(eval(*p, "bv.terrainData.legacy_loadTerrainData(8)").find("No terrain data found! (id: 8)"),
            std::string::npos);
  // Id 0 written in the engine's own format is not bitser data.
  EXPECT_EQ(run(*p, "bv.terrainData.legacy_saveTerrainData(0, 'engine')"), "");
  EXPECT_EQ(eval(*p, "bv.terrainData.legacy_getData()"), "nil");
  EXPECT_EQ(run(*p, "bv.terrainData.legacy_setData({ 1, 2, x = 'old' })"), "");
  EXPECT_EQ(eval(*p, "bv.terrainData.legacy_getData().x"), "old");
  // Array entries and named fields of one table both survive the round trip: index 2 holds 2 and x
  // holds 'old'.
  EXPECT_EQ(eval(*p, "bv.terrainData.legacy_getData()[2]"), "2");
}

TEST_F(TerrainScriptLibrariesTest, OversizedValuesAreRefusedAndStoreNothing) {
  auto p = world(1);
  // Random bytes do not compress below the 1 MB limit.
  const std::string sBig = "local c = {} for i = 1, 1200000 do c[i] = string.char(math.random(0, 255)) end "
                           "local t = table.concat(c) ";
  EXPECT_NE(run(*p, sBig + "bv.terrainData.save(t)").find("bv.terrainData.save failed! 1 MB data limit"),
            std::string::npos);
  // The size is checked before anything is written, so a refused save leaves the world without a
  // record instead of with a cut one.
  EXPECT_EQ(eval(*p, "bv.terrainData.exists()"), "false");
  EXPECT_NE(run(*p, sBig + "bv.terrainData.legacy_setData(t)").find("legacy_setData failed! 1 MB data limit"),
            std::string::npos);
  EXPECT_EQ(eval(*p, "bv.terrainData.legacy_getData()"), "nil");
}

TEST_F(TerrainScriptLibrariesTest, ClientsCannotStore) {
  auto p = world(1);
  // Without this manager the script counts as a client. It is cleared after world() has set the
  // generator up, so the store calls are what meets the null pointer.
  g_rigworkNetObjManager = nullptr;
  EXPECT_NE(run(*p, "bv.terrainData.save(1)").find("only be stored by the host"), std::string::npos);
  EXPECT_NE(run(*p, "bv.terrainGeneration.saveGameStorage('k', 1)").find("only be stored by the host"),
            std::string::npos);
  EXPECT_FALSE(m_scriptData.hasData(BlobDataKey(TerrainScriptData::kTerrainDataChannel, int32_t(1))));
}

TEST_F(TerrainScriptLibrariesTest, SavingBeforeInitReportsTheMissingWorld) {
  auto p = make("");
  // The error text is ignored here: init() never gave the generator a world id, and the assertion
  // in the log is what the test looks for.
  run(*p, "bv.terrainData.save(1)");
  EXPECT_TRUE(m_log.asserted("u16WorldId != BlobDataKey::AnyWorld"));
}

TEST_F(TerrainScriptLibrariesTest, WorldUserdata) {
  // Init keeps its argument in the global w, so the chunks that eval() runs later can still reach
  // the userdata.
  auto p = make("function Init(world) w = world end");
  p->init(17, 0, 0);
  struct Case {
    const char* szExpression;
    const char* szResult;
  };
  // An assignment is a statement and cannot follow "return", hence the function around it. The
  // quoted chunk in the messages includes the "return " that eval() puts in front. An unknown
  // member raises an error instead of reading as nil, and "__index" counts as unknown too.
  const Case cases[] = {
      {"w.id", "17"},
      {"w:getId()", "17"},
      {"type(w)", "World"},
      {"w == w", "true"},
      {"(function() w.id = 3 end)()",
       "error: [string \"return (function() w.id = 3 end)()\"]:1: Cannot modify "
       "member 'id' in userdata"},
      {"w.nope", "error: [string \"return w.nope\"]:1: Unknown member 'nope' in userdata"},
      {"w.__index", "error: [string \"return w.__index\"]:1: Unknown member '__index' in userdata"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szExpression);
    EXPECT_EQ(eval(*p, c.szExpression), c.szResult);
  }
  EXPECT_EQ(eval(*p, "type(bv.voxelTerrainGrid)"), "table");
}

} // namespace

} // namespace terrain_script_libraries_test
