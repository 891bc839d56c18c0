// A host script instance's Storage: the value it saves comes back whole, nothing saved reads as
// nil, each instance has its own record (class and object id), the record is kept in the save
// with the writer's flags and world, and only host callbacks may use it.
#include "support/ScriptManagerFixture.h"

#include "core/blob/BlobDataManager.h"
#include "network/NetObjManager.h"
#include "savedb/DatabaseManager.h"
#include "scriptapi/ScriptApiNetwork.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <lua.hpp>

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace storage_script_test {

namespace {

// storageOf(objectId, classId) -> the Storage of that instance.
int luaStorageOf(lua_State* L) {
  ScriptApi::pushStorage(L, int32_t(luaL_checkinteger(L, 1)), uint8_t(luaL_checkinteger(L, 2)));
  return 1;
}

class StorageScriptTest : public ScriptManagerTest {
protected:
  void startAs(bool bHost) {
    if (!bHost) m_host.reset();
    start(bHost);
    lua_register(L, "storageOf", luaStorageOf);
    m_iRef = create(LuaScriptClassId::Game, 3);
    ASSERT_GT(m_iRef, 0) << m_log.all();
  }
  // The code inside a host (or client) callback of the game script instance, or outside any.
  std::string run(const std::string& sCode, bool bCallback = true, bool bServerCallback = true) {
    if (bCallback) {
      auto* pInstance = const_cast<LuaScriptInstance*>(m_pManager->findInstance(m_iRef));
      EXPECT_NE(pInstance, nullptr);
      m_pManager->beginGenericCallback(pInstance, "test", 1, bServerCallback ? 1 : 0);
    }
    std::string sError;
    if (luaL_dostring(L, sCode.c_str()) != 0) sError = lua_tostring(L, -1);
    lua_settop(L, 0);
    if (bCallback) m_pManager->endCallback();
    return sError;
  }

  std::optional<NetObjManager> m_host{std::in_place};
  ScriptDataManager m_scriptData;
  int32_t m_iRef = -1;
};

TEST_F(StorageScriptTest, ASavedValueComesBackAndEachInstanceHasItsOwn) {
  startAs(true);
  EXPECT_EQ(run("assert(storageOf(3, 4):load() == nil)"), "");
  EXPECT_EQ(run("storageOf(3, 4):save({ n = 7, text = 'kept', list = { 1, 2 } })"), "");
  EXPECT_EQ(run("local v = storageOf(3, 4):load()\n"
                "assert(v.n == 7 and v.text == 'kept' and v.list[2] == 2)"),
            "");
  // Another object of the class, and the same id in another class, see nothing of it.
  EXPECT_EQ(run("assert(storageOf(4, 4):load() == nil and storageOf(3, 3):load() == nil)"), "");
  // A second save replaces the value.
  EXPECT_EQ(run("storageOf(3, 4):save(false)"), "");
  EXPECT_EQ(run("assert(storageOf(3, 4):load() == false)"), "");

  const BlobDataKey key(LuaManager::getStorageChannel(LuaScriptClassId::Game), 3);
  EXPECT_TRUE(m_scriptData.hasData(key));
}

TEST_F(StorageScriptTest, RecordsAreSavedWithTheWritersFlagsAndWorld) {
  startAs(true);
  ASSERT_EQ(run("storageOf(3, 4):save(1)\nstorageOf(9, 1):save(2)"), "");
  std::map<int32_t, std::pair<uint8_t, uint16_t>> mapRecords; // class -> flags, world
  for (const BlobDataPtr& pRecord : m_scriptData.takeDatabaseUpdates()) {
    for (uint8_t uClass : {uint8_t(LuaScriptClassId::Game), uint8_t(LuaScriptClassId::Shape)})
      if (pRecord->m_key.getChannel() == LuaManager::getStorageChannel(uClass))
        mapRecords[uClass] = {pRecord->m_u8Flags, pRecord->m_u16WorldId};
  }
  ASSERT_EQ(mapRecords.size(), 2u);
  EXPECT_EQ(mapRecords[LuaScriptClassId::Game].first, 3u);
  EXPECT_EQ(mapRecords[LuaScriptClassId::Shape].first, 2u) << "shape records are not initial data";
  EXPECT_EQ(mapRecords[LuaScriptClassId::Game].second, LuaManager::kNoWorld) << "the game script has none";
}

TEST_F(StorageScriptTest, MisuseRaisesAndStoresNothing) {
  startAs(true);
  struct Case {
    const char* szCode;
    bool bCallback;
    const char* szError;
  };
  const Case arrCases[] = {
      {"storageOf(3, 4):save(1)", false, "Sandbox violation"},
      {"storageOf(3, 4):save()", true, "Expected 2 arguments"},
      {"storageOf(3, 4):load(1)", true, "Expected 1 arguments"},
      {"storageOf(3, 12):save(1)", true, "Failed to get data"},
  };
  for (const Case& c : arrCases) {
    const std::string sError = run(c.szCode, c.bCallback);
    EXPECT_NE(sError.find(c.szError), std::string::npos) << c.szCode << ": " << sError;
  }
  EXPECT_FALSE(m_scriptData.hasData(BlobDataKey(LuaManager::getStorageChannel(LuaScriptClassId::Game), 3)));
  EXPECT_TRUE(m_log.asserted("storage->m_scriptTypeID < LuaScriptClassId::ArrUuids.size()"));
}

TEST_F(StorageScriptTest, AClientCannotUseIt) {
  startAs(false);
  const std::string sError = run("storageOf(3, 4):load()", true, false);
  EXPECT_NE(sError.find("Sandbox violation"), std::string::npos) << sError;
}

TEST_F(StorageScriptTest, KeyedValuesAreKeptPerContentWithTheirFlags) {
  startAs(true);
  LuaVM& vm = *m_pManager->getLuaVM();
  const Uuid contentA = testUuid(0x21), contentB = testUuid(0x22);
  vm.m_uidEnvironment = contentA;
  EXPECT_EQ(run("assert(bv.storage.load('k') == nil)"), "");
  EXPECT_EQ(run("bv.storage.save('k', { n = 1 })\nbv.storage.saveAndSync({ 2, 3 }, 'synced')"), "");
  EXPECT_EQ(run("assert(bv.storage.load('k').n == 1 and bv.storage.load({ 2, 3 }) == 'synced')"), "");
  // The same key in another content names another record.
  vm.m_uidEnvironment = contentB;
  EXPECT_EQ(run("assert(bv.storage.load('k') == nil)"), "");
  EXPECT_EQ(run("bv.storage.save('k', 'b')"), "");
  vm.m_uidEnvironment = contentA;
  EXPECT_EQ(run("assert(bv.storage.load('k').n == 1)"), "");

  std::map<uint8_t, size_t> mapFlags; // flags -> records
  for (const BlobDataPtr& pRecord : m_scriptData.takeDatabaseUpdates()) {
    if (pRecord->m_key.getChannel() == LuaManager::getStorageChannel(LuaScriptClassId::Game)) continue;
    ++mapFlags[pRecord->m_u8Flags];
    EXPECT_EQ(pRecord->m_u16WorldId, LuaManager::kNoWorld) << "the game script has no world";
  }
  EXPECT_EQ(mapFlags, (std::map<uint8_t, size_t>{{3, 2}, {7, 1}}));
}

TEST_F(StorageScriptTest, KeysAreBoundedAndNeverNil) {
  startAs(true);
  // A string key serialises to a 12-byte frame around its bytes.
  struct Case {
    std::string sCode;
    const char* szError; // empty: accepted
  };
  const Case arrCases[] = {
      {"bv.storage.save(string.rep('x', 65523), 1)", ""},
      {"bv.storage.save(string.rep('x', 65524), 1)", "Key is too big"},
      {"bv.storage.load(string.rep('x', 65524))", "Key is too big"},
      {"bv.storage.save(nil, 1)", "Key must not be nil"},
      {"bv.storage.load(nil)", "Key must not be nil"},
      {"bv.storage.save('k')", "Expected 2 arguments"},
      {"bv.storage.load()", "Expected 1 arguments"},
  };
  for (const Case& c : arrCases) {
    const std::string sError = run(c.sCode);
    if (c.szError[0] == 0)
      EXPECT_EQ(sError, "") << c.sCode;
    else
      EXPECT_NE(sError.find(c.szError), std::string::npos) << c.sCode << ": " << sError;
  }
  EXPECT_EQ(run("assert(bv.storage.load(string.rep('x', 65523)) == 1)"), "");
}

TEST_F(StorageScriptTest, AClientReadsKeyedValuesButCannotWriteThem) {
  startAs(false);
  EXPECT_EQ(run("assert(bv.storage.load('k') == nil)", true, false), "");
  const std::string sError = run("bv.storage.save('k', 1)", true, false);
  EXPECT_NE(sError.find("Sandbox violation"), std::string::npos) << sError;
}

} // namespace

namespace {

// What a script saved is written into the save with the game's other changes; the save opened
// again in a later session gives the script the same value.
TEST_F(StorageScriptTest, TheSaveOpenedAgainGivesTheSameStorage) {
  TempDir dir;
  const std::string sPath = (dir / "World.db").string();
  startAs(true);
  {
    DatabaseManager save;
    save.openSave(sPath, false);
    EXPECT_EQ(run("storageOf(3, 4):save({ n = 7, text = 'kept', list = { 1, 2 } })"), "");
    save.collectUpdates(1, true);
    save.flush(true);
    ASSERT_TRUE(save.lastSaveSucceeded()) << m_log.all();
  }
  // A change that never reached the save; the next session reads the save.
  EXPECT_EQ(run("storageOf(3, 4):save('not saved')"), "");
  DatabaseManager save;
  save.openSave(sPath, false);
  save.loadScriptData(1);
  EXPECT_EQ(run("local v = storageOf(3, 4):load()\n"
                "assert(v.n == 7 and v.text == 'kept' and v.list[1] == 1 and v.list[2] == 2)"),
            "");
}

} // namespace

} // namespace storage_script_test
