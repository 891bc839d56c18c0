// Saves that fail (a full disk, a statement the save refuses) and stored records that are damaged:
// nothing else is lost with them, and nothing waits for ever.
#include "SaveTestUtil.h"

#include "core/blob/BlobDataManager.h"
#include "core/task/TaskManager.h"
#include "network/NetObjManager.h"
#include "network/NetObjUser.h"
#include "network/UniqueIdProvider.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace save_failure_tests {

namespace {

class SaveFailure : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(m_manager.openSave(path(), false));
    m_manager.setObjectLoader(&m_loader);
  }
  std::string path() const { return (m_dir / "World.db").string(); }
  sqlite3* db() { return m_manager.getDatabase()->handle(); }
  int64_t count(const std::string& sTable) { return sqlInt(db(), "SELECT COUNT(*) FROM " + sTable); }
  // Creates the object, or changes the one of that id, and queues it for the save.
  std::shared_ptr<StoredObj> queue(uint8_t uType, uint32_t uId, std::vector<uint8_t> vecCreate = {1, 2}) {
    auto& p = m_mapObjects[{uType, uId}];
    if (!p) p = makeStored(uType, uId);
    p->m_vecCreate = std::move(vecCreate);
    p->setChanged();
    m_netObjs.findUser(0)->queueObjectUpdate(p);
    return p;
  }
  // The disk as full as the file is now (the library refuses to grow it), or room again.
  void fillDisk() { sqlite3_exec(db(), "PRAGMA max_page_count = 1", nullptr, nullptr, nullptr); }
  void freeDisk() { sqlite3_exec(db(), "PRAGMA max_page_count = 1000000", nullptr, nullptr, nullptr); }

  LogCapture m_console{LogCapture::Asserts::Apart};
  TempDir m_dir;
  NetObjManager m_netObjs;
  UniqueIdProvider m_ids;
  ScriptDataManager m_scriptData;
  GenericDataManager m_genericData;
  RecordingLoader m_loader;
  std::map<std::pair<uint8_t, uint32_t>, std::shared_ptr<StoredObj>> m_mapObjects;
  DatabaseManager m_manager;
};

TEST_F(SaveFailure, UpdatesOfASaveThatFailsOnAFullDiskAreStoredOnceThereIsRoom) {
  const Uuid channel = Uuid::generateRandom();
  for (uint32_t i = 1; i <= 40; ++i)
    queue(NetObjType::Container, i, std::vector<uint8_t>(2000, uint8_t(i)));
  m_scriptData.setRawData(BlobDataKey(channel, 1), 0, BlobDataFlag::Saved, "first", 5);
  fillDisk();
  m_manager.collectUpdates(10, false);
  m_manager.flush(true); // must come back although the disk stays full
  EXPECT_FALSE(m_manager.lastSaveSucceeded());
  EXPECT_TRUE(m_console.contains("Save failed and was rolled back: database or disk is full (13)"));
  EXPECT_TRUE(m_console.contains("Save could not be completed"));
  EXPECT_EQ(m_manager.getKeptUpdateCount(), 1u);
  EXPECT_EQ(count("Container"), 0);

  // Later changes while the disk is full: one container changes again, one is destroyed, the
  // keyed record is replaced. They fail too and are merged into what was kept.
  for (uint32_t i = 41; i <= 50; ++i)
    queue(NetObjType::Container, i);
  queue(NetObjType::Container, 5, std::vector<uint8_t>{0x55});
  auto pGone = m_mapObjects[{uint8_t(NetObjType::Container), 6u}];
  pGone->setWantsDestroy();
  m_netObjs.findUser(0)->queueObjectUpdate(pGone);
  m_scriptData.setRawData(BlobDataKey(channel, 1), 0, BlobDataFlag::Saved, "second", 6);
  m_manager.collectUpdates(20, true);
  m_manager.flush(true);
  EXPECT_FALSE(m_manager.lastSaveSucceeded());
  EXPECT_EQ(m_manager.getKeptUpdateCount(), 1u);
  // Unforced saves after a failure wait before they try again.
  EXPECT_FALSE(m_manager.startSave(false));

  freeDisk();
  m_manager.collectUpdates(30, true);
  m_manager.flush(true);
  EXPECT_TRUE(m_manager.lastSaveSucceeded());
  EXPECT_EQ(m_manager.getKeptUpdateCount(), 0u);
  EXPECT_EQ(count("Container"), 49);
  EXPECT_EQ(count("Container WHERE id = 6"), 0);
  // Each row ends in its create data, then the state byte 9.
  EXPECT_EQ(sqlBlob(db(), "SELECT data FROM Container WHERE id = 5").rbegin()[1], 0x55);
  EXPECT_EQ(sqlBlob(db(), "SELECT data FROM Container WHERE id = 7").rbegin()[1], 7);
  EXPECT_EQ(count("ScriptData"), 1);
  EXPECT_EQ(sqlInt(db(), "SELECT gametick FROM Game"), 20); // of the last entry with changes
  const std::vector<uint8_t> row = sqlBlob(db(), "SELECT data FROM ScriptData");
  EXPECT_EQ(std::string(row.end() - 6, row.end()), "second");
}

TEST_F(SaveFailure, ARecordTheSaveRefusesIsDroppedAloneAndTheNextSaveSucceeds) {
  TaskManager tasks;
  ASSERT_EQ(tasks.start(), 0);
  queue(NetObjType::Container, 1);
  auto pBad = queue(NetObjType::RigidBody, 2);
  pBad->m_fMinX = 5; // the bounds index refuses a box whose minimum lies above its maximum
  pBad->m_fMaxX = -5;
  queue(NetObjType::RigidBody, 3);
  queue(NetObjType::Tool, 4);
  // Forcing a save comes back with the refused record dropped and the others stored.
  m_manager.collectUpdates(1, true);
  m_manager.flush(true);
  EXPECT_TRUE(m_manager.getTaskHandle().isDone());
  EXPECT_TRUE(m_console.contains("rtree constraint failed"));
  EXPECT_TRUE(m_console.contains("Stored record of RigidBody 2 is refused by the save and dropped"));
  EXPECT_TRUE(m_manager.lastSaveSucceeded());
  EXPECT_EQ(count("RigidBody"), 1);
  EXPECT_EQ(count("RigidBodyBounds"), 1);
  EXPECT_EQ(count("Container"), 1);
  EXPECT_EQ(count("Tool"), 1);

  // A load request whose read fails every time is answered with nothing rather than never.
  sqlite3_exec(db(), "DROP TABLE Unit", nullptr, nullptr, nullptr);
  std::vector<uint64_t> vecUnits;
  DatabaseManager::LoadAreaRequest request;
  request.m_uSequenceNumber = m_manager.takeSequenceNumber();
  request.m_uFlags = DatabaseManager::LoadUnits | DatabaseManager::LoadBodies;
  request.m_key = NetObjUtil::SizedCellKey{1, 0, 0, 255};
  request.m_callback = [&](uint32_t, uint16_t, const DatabaseManager::LoadCounts& counts) {
    vecUnits.push_back(counts[NetObjType::Unit]);
  };
  m_manager.requestLoadArea(std::move(request));
  queue(NetObjType::Container, 9);
  m_manager.collectUpdates(2, true);
  m_manager.flush(true);
  EXPECT_EQ(vecUnits, std::vector<uint64_t>{0});
  EXPECT_TRUE(m_console.contains("cannot be served by the save; answered empty"));
  EXPECT_EQ(count("Container"), 2);
  tasks.stop();
}

TEST_F(SaveFailure, ADamagedRowIsRefusedAloneAndTheAreaReportsWhatLoaded) {
  for (uint32_t i = 1; i <= 300; ++i) {
    auto p = queue(NetObjType::RigidBody, i);
    p->m_fMinX = 1;
    p->m_fMaxX = 2;
  }
  for (uint32_t i = 1; i <= 300; ++i)
    queue(NetObjType::Container, 1000 + i);
  m_manager.collectUpdates(1, false);
  m_manager.flush(true);
  ASSERT_EQ(count("RigidBody"), 300);

  struct Case {
    const char* szName;
    const char* szData; // SQL value for the row's data
  } cases[] = {
      {"empty", "x''"},
      {"one byte", "x'00'"},
      {"two bytes", "x'0007'"},
      {"type bit flipped", "NULL"}, // filled in below from the stored row
  };
  const std::vector<uint8_t> stored = sqlBlob(db(), "SELECT data FROM RigidBody WHERE id = 150");
  int iCase = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    m_manager.setLoadedBodySource({});
    std::string sData = c.szData;
    if (sData == "NULL") {
      std::vector<uint8_t> flipped = stored;
      flipped[0] ^= 0x08;
      static const char* kHex = "0123456789ABCDEF";
      sData = "x'";
      for (uint8_t u : flipped)
        sData += std::string{kHex[u >> 4], kHex[u & 15]};
      sData += "'";
    }
    ASSERT_EQ(sqlite3_exec(db(), ("UPDATE RigidBody SET data = " + sData + " WHERE id = 150").c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    RecordingLoader loader;
    m_manager.setObjectLoader(&loader);
    std::vector<uint64_t> vecBodies;
    DatabaseManager::LoadAreaRequest request;
    request.m_uSequenceNumber = m_manager.takeSequenceNumber();
    request.m_uFlags = DatabaseManager::LoadBodies;
    request.m_key = NetObjUtil::SizedCellKey{1, 0, 0, 255};
    request.m_callback = [&](uint32_t, uint16_t, const DatabaseManager::LoadCounts& counts) {
      vecBodies.push_back(counts[NetObjType::RigidBody]);
    };
    m_manager.requestLoadArea(std::move(request));
    m_manager.flush(true);
    EXPECT_EQ(vecBodies, std::vector<uint64_t>{299});
    size_t uCreated = 0;
    for (const std::string& sCall : loader.m_vecCalls)
      if (sCall.rfind("0:", 0) == 0 && sCall.back() == '1') ++uCreated;
    EXPECT_EQ(uCreated, 299u);
    EXPECT_EQ(loader.m_mapObjects.count({uint8_t(NetObjType::RigidBody), 150u}), 0u);
    EXPECT_EQ(loader.m_mapObjects.count({uint8_t(NetObjType::RigidBody), 300u}), 1u);
    EXPECT_EQ(m_console.count("1 of 300 stored RigidBody records were refused"), ++iCase);
  }

  // Containers load with the save, outside any area.
  sqlite3_exec(db(), "UPDATE Container SET data = x'01' WHERE id = 1002", nullptr, nullptr, nullptr);
  RecordingLoader loader;
  m_manager.setObjectLoader(&loader);
  m_manager.startLoad();
  EXPECT_EQ(loader.m_mapObjects.size(), 299u);
  EXPECT_TRUE(m_console.contains("1 of 300 stored Container records were refused"));
}

} // namespace

} // namespace save_failure_tests
