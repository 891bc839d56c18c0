/*
 * Runs a DatabaseManager against a real SQLite file in a temporary folder and checks what reaches
 * the tables and what comes back. Stored objects are queued on network user 0, collected for a
 * tick and flushed, after which the rows are read through the manager's own connection. Loads go
 * the other way: a cell request is queued, the flush runs it, the loader logs the creates and
 * state reads, and a callback adds the counts to a list. Later tests make statements, commits and
 * rows fail on purpose, and the last one repeats the saving with a running task manager.
 */
#include "SaveTestUtil.h"

#include "core/blob/BlobDataManager.h"
#include "core/task/TaskManager.h"
#include "network/NetObjManager.h"
#include "network/NetObjUser.h"
#include "network/NetObjUtil.h"
#include "network/UniqueIdProvider.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace store_load_tests {

namespace {

// A host with its replication manager, unique ids, keyed data managers and an open save.
class SaveFixture : public ::testing::Test {
protected:
  // openSave returns false here because the folder is still empty and the save is new; opening an
  // existing file returns true, as the keyed data test relies on. The loader is set before a load
  // can be requested.
  void SetUp() override {
    ASSERT_FALSE(m_manager.openSave((m_dir / "World.db").string(), false));
    m_manager.setObjectLoader(&m_loader);
  }
  sqlite3* db() { return m_manager.getDatabase()->handle(); }
  NetObjUser& dbUser() { return *m_netObjs.findUser(0); }
  // Changes the object and queues its update for the save.
  void change(const std::shared_ptr<StoredObj>& pObject) {
    // The object is marked before it is queued, the same order the background test follows by
    // hand.
    pObject->setChanged();
    dbUser().queueObjectUpdate(pObject);
  }
  void destroy(const std::shared_ptr<StoredObj>& pObject) {
    pObject->setWantsDestroy();
    dbUser().queueObjectUpdate(pObject);
  }
  // Collects the updates queued up to the tick and waits until they are saved.
  void save(uint32_t uTick) {
    // The false means the periodic pass is not forced, so the tick alone decides whether it runs.
    // The flush waits, which lets a test query the tables on the next line.
    m_manager.collectUpdates(uTick, false);
    m_manager.flush(true);
  }
  // The table name is pasted into the SQL; an unknown table gives -999 through sqlInt, which no
  // expected count equals.
  int64_t count(const std::string& sTable) { return sqlInt(db(), "SELECT COUNT(*) FROM " + sTable); }
  uint32_t requestCell(uint32_t uFlags, uint16_t uWorld, int32_t iX, int32_t iY, uint8_t uSize = 255) {
    DatabaseManager::LoadAreaRequest request;
    request.m_uSequenceNumber = m_manager.takeSequenceNumber();
    request.m_uFlags = uFlags;
    request.m_key = NetObjUtil::SizedCellKey{uWorld, iX, iY, uSize};
    // The callback holds the fixture's address and appends to m_vecLoaded, so results are compared
    // by position in the order the loads complete.
    request.m_callback = [this](uint32_t uSequence, uint16_t uWorldId,
                                const DatabaseManager::LoadCounts& counts) {
      m_vecLoaded.push_back({uSequence, uWorldId, counts});
    };
    // Copied out first, because the next line moves the request away.
    const uint32_t uSequence = request.m_uSequenceNumber;
    m_manager.requestLoadArea(std::move(request));
    return uSequence;
  }

  // One finished load as the callback reported it; counts is indexed by object type.
  struct Loaded {
    uint32_t uSequence;
    uint16_t uWorld;
    DatabaseManager::LoadCounts counts;
  };

  // Members are built in this order and destroyed in reverse. The log capture therefore spans the
  // life of the others, and the manager goes before the temporary folder that holds its file.
  LogCapture m_console{LogCapture::Asserts::Apart};
  TempDir m_dir;
  NetObjManager m_netObjs;
  UniqueIdProvider m_ids;
  ScriptDataManager m_scriptData;
  GenericDataManager m_genericData;
  RecordingLoader m_loader;
  DatabaseManager m_manager;
  std::vector<Loaded> m_vecLoaded;
};

TEST_F(SaveFixture, ChangedObjectsAreStoredInTheirTablesWithKeysAndTheirRecordAsData) {
  // One create byte and one state byte with different values make both recognisable at the end of
  // the data column.
  auto pBody = makeStored(NetObjType::RigidBody, 10, std::vector<uint8_t>{0xAA}, std::vector<uint8_t>{0xBB});
  pBody->m_uWorld = 3;
  pBody->m_fMinX = -5;
  pBody->m_fMaxX = 5;
  auto pShape = makeStored(NetObjType::ChildShape, 11);
  pShape->m_uParent = 10;
  auto pJoint = makeStored(NetObjType::Joint, 12);
  pJoint->m_uParent = 11;
  auto pController = makeStored(NetObjType::Controller, 13);
  pController->m_uParent = 12;
  pController->m_uHostType = 2;
  auto pHarvestable = makeStored(NetObjType::Harvestable, 14);
  pHarvestable->m_iCellX = -2;
  pHarvestable->m_iCellY = 7;
  pHarvestable->m_uSize = 1;
  auto pPortal = makeStored(NetObjType::Portal, 15);
  pPortal->m_iCellX2 = 4;
  auto pContainer = makeStored(NetObjType::Container, 16);
  auto pGroup = makeStored(NetObjType::ShapeGroup, 17);
  pGroup->m_uParent = 11;
  auto pVoxel = makeStored(NetObjType::VoxelTerrainCell, 18);
  auto pTransient = makeStored(NetObjType::Tool, 19);
  // The only object here that is not persistent; it is queued like the others and must leave no
  // row.
  pTransient->m_bPersistent = false;
  for (const auto& p :
       {pBody, pShape, pJoint, pController, pHarvestable, pPortal, pContainer, pGroup, pVoxel, pTransient})
    change(p);
  // Seven ids of kind 2 are drawn so that its counter differs from the rest; the uniqueIds check
  // further down expects it at 8.
  for (int i = 0; i < 7; ++i)
    m_ids.getNextId(2);

  save(50);

  EXPECT_EQ(sqlInt(db(), "SELECT worldId FROM RigidBody WHERE id=10"), 3);
  EXPECT_EQ(sqlInt(db(), "SELECT minX FROM RigidBodyBounds WHERE id=10"), -5);
  EXPECT_EQ(sqlInt(db(), "SELECT bodyId FROM ChildShape WHERE id=11"), 10);
  // The key was written as 0xFFFFFFFF and comes back as a signed 32-bit number.
  EXPECT_EQ(sqlInt(db(), "SELECT childShapeIdB FROM Joint WHERE id=12"), -1);
  EXPECT_EQ(sqlInt(db(), "SELECT hostType FROM Controller WHERE id=13"), 2);
  EXPECT_EQ(sqlInt(db(), "SELECT x FROM Harvestable WHERE id=14"), -2);
  EXPECT_EQ(sqlInt(db(), "SELECT size FROM Harvestable WHERE id=14"), 1);
  EXPECT_EQ(sqlInt(db(), "SELECT xB FROM Portal WHERE id=15"), 4);
  EXPECT_EQ(sqlInt(db(), "SELECT csId FROM ShapeGroup WHERE id=17"), 11);
  EXPECT_EQ(count("Container"), 1);
  EXPECT_EQ(count("VoxelTerrain"), 1);
  EXPECT_EQ(count("Tool"), 0);
  // The data column is the record from its type byte on: type, subtype, store, id, keys, data.
  const std::vector<uint8_t> data = sqlBlob(db(), "SELECT data FROM RigidBody WHERE id=10");
  // 7 bytes are type, subtype, store and a 4-byte id; 18 are a 2-byte world and four 4-byte
  // bounds; the last 2 are the create byte and the state byte.
  ASSERT_EQ(data.size(), 7u + 18u + 2u);
  EXPECT_EQ(data[0], NetObjType::RigidBody);
  EXPECT_EQ(data[2], 1); // DbStore
  EXPECT_EQ(data[data.size() - 2], 0xAA);
  EXPECT_EQ(data.back(), 0xBB);
  EXPECT_EQ(sqlInt(db(), "SELECT gametick FROM Game"), 50);
  // The unique id counters of this collection: the count, then kind 2's counter third.
  const std::vector<uint8_t> ids = sqlBlob(db(), "SELECT uniqueIds FROM Game");
  ASSERT_EQ(ids.size(), 4u + 16u * 4u);
  // Offset 4 skips the count, 2 * 4 skips kinds 0 and 1, and + 3 picks the last byte of a
  // big-endian counter: byte 15. Seven draws leave it at 8.
  EXPECT_EQ(ids[4 + 2 * 4 + 3], 8);
  EXPECT_TRUE(m_manager.lastSaveSucceeded());
}

TEST_F(SaveFixture, DestroyedObjectsAreDeletedBodiesWithTheirBounds) {
  auto pBody = makeStored(NetObjType::RigidBody, 10);
  auto pShape = makeStored(NetObjType::ChildShape, 11);
  change(pBody);
  change(pShape);
  save(1);
  // Makes sure the bounds row existed, so the zero after the delete proves a removal and not a row
  // that was never written.
  ASSERT_EQ(count("RigidBodyBounds"), 1);
  destroy(pBody);
  destroy(pShape);
  save(2);
  EXPECT_EQ(count("RigidBody"), 0);
  EXPECT_EQ(count("RigidBodyBounds"), 0);
  EXPECT_EQ(count("ChildShape"), 0);
}

TEST_F(SaveFixture, ARecordOfAKindWithoutTableIsSkippedAndTheRestStored) {
  auto pCharacter = makeStored(NetObjType::Character, 5);
  auto pTool = makeStored(NetObjType::Tool, 6);
  change(pCharacter);
  change(pTool);
  // Characters are in neither kind order: write their record by hand ahead of the tool's.
  BitStream bs;
  // The record goes into the stream of unloaded objects, which the next collection takes along.
  // That is how a type the normal collection passes over still reaches the save task.
  ASSERT_TRUE(NetObjUtil::writeDatabaseRecord(NetObjUpdateType_Create, pCharacter, bs));
  m_netObjs.m_bsUnloaded.WriteBytes(bs.GetData(), bs.GetNumberOfBytesUsed());
  save(3);
  EXPECT_TRUE(m_console.asserted("Invalid database type"));
  EXPECT_EQ(count("Tool"), 1);
}

// A kind's run writer takes its objects in an order of its own: here backwards, each record in place.
std::vector<uint32_t> s_vecRunIds;
// Fills the stream from the last entry to the first while the entries keep their places, so the
// save code has to find each record by its offset and not by its position in the stream.
void writeBackwards(NetObjUtil::RecordForm, std::span<NetObjUtil::RecordRunEntry> entries,
                    BitStream& stream) {
  // The test happens before the decrement: with 3 entries the body sees 2, 1 and 0, and the
  // unsigned index is not used after it wraps.
  for (size_t i = entries.size(); i-- > 0;) {
    NetObjUtil::RecordRunEntry& entry = entries[i];
    s_vecRunIds.push_back(entry.pObject->getId());
    // uByteOffset counts whole bytes, so a record has to start on a byte boundary for its offset
    // to be exact.
    stream.AlignWriteToByteBoundary();
    const uint32_t uStart = stream.GetNumberOfBitsUsed();
    entry.uByteOffset = uStart / 8;
    // A refused record is reported as 0 bytes long, which tells the caller to leave that object
    // out.
    entry.uBytes = NetObjUtil::writeStoreRecordInPlace(*entry.pObject, stream)
                       ? (stream.GetNumberOfBitsUsed() - uStart) / 8
                       : 0;
  }
}

TEST_F(SaveFixture, AKindsRunWriterStoresEachRecordAsWrittenAloneAndLeavesOutTheRefusedAndTransient) {
  struct Row {
    uint32_t uId;
    bool bPersistent;
    uint32_t uStateBytes; // more than a record holds: refused
    bool bStored;
  };
  // Row 21 is not persistent and does not reach the writer. Row 22 does, but 70000 state bytes
  // exceed a 16-bit record length, so it is refused. The expected run is therefore 24, 23, 22, 20,
  // while only 20, 23 and 24 get table rows.
  const Row rows[] = {{20, true, 3, true},
                      {21, false, 3, false},
                      {22, true, 70000, false},
                      {23, true, 1, true},
                      {24, true, 40, true}};
  std::vector<std::shared_ptr<StoredObj>> vec;
  for (const Row& row : rows) {
    // The state byte depends on the id, for example 60 for object 20, so records stored under the
    // wrong id would be noticed.
    auto p = makeStored(NetObjType::Controller, row.uId, std::vector<uint8_t>{uint8_t(row.uId)},
                        std::vector<uint8_t>(row.uStateBytes, uint8_t(row.uId * 3)));
    p->m_bPersistent = row.bPersistent;
    p->m_uParent = row.uId + 100;
    change(p);
    vec.push_back(p);
  }
  // The list lives at file level and is shared with the periodic pass test, so each user empties
  // it first.
  s_vecRunIds.clear();
  NetObjUtil::setRecordRunWriter(NetObjType::Controller, &writeBackwards);
  save(4);
  // The writer is registered per type outside the fixture; resetting it keeps it from running for
  // controllers in other tests.
  NetObjUtil::setRecordRunWriter(NetObjType::Controller, nullptr);
  EXPECT_EQ(s_vecRunIds, (std::vector<uint32_t>{24, 23, 22, 20}));
  for (size_t i = 0; i < vec.size(); ++i) {
    SCOPED_TRACE(rows[i].uId);
    const std::string sWhere = " FROM Controller WHERE id=" + std::to_string(rows[i].uId);
    EXPECT_EQ(sqlInt(db(), "SELECT COUNT(*)" + sWhere), rows[i].bStored ? 1 : 0);
    if (!rows[i].bStored) continue;
    EXPECT_EQ(sqlInt(db(), "SELECT hostId" + sWhere), int64_t(rows[i].uId + 100));
    // The data column is the record as written alone, from its type byte on.
    BitStream alone;
    ASSERT_TRUE(NetObjUtil::writeDatabaseRecord(NetObjUpdateType_Update, vec[i], alone));
    // The + 2 skips the 16-bit length in front of the record, since the data column starts at the
    // type byte.
    EXPECT_EQ(sqlBlob(db(), "SELECT data" + sWhere),
              std::vector<uint8_t>(alone.GetData() + 2, alone.GetData() + alone.GetNumberOfBytesUsed()));
  }
}

TEST_F(SaveFixture, KeyedDataIsStoredReplacedAndDeletedAndLoadsByItsInitialFlag) {
  const Uuid channel = Uuid::generateRandom();
  // A record with flag bit 0 loads with the save; one without it with the start area.
  ASSERT_EQ(m_scriptData.setRawData(BlobDataKey(channel, 1), 0, BlobDataFlag::Saved | BlobDataFlag::Initial,
                                    "abc", 3),
            BlobDataManager::Result::Success);
  ASSERT_EQ(m_scriptData.setRawData(BlobDataKey(channel, 2), 0, BlobDataFlag::Saved, "later", 5),
            BlobDataManager::Result::Success);
  ASSERT_EQ(m_genericData.setRawData(BlobDataKey(channel, 3), 4, BlobDataFlag::Saved, "g", 1),
            BlobDataManager::Result::Success);
  save(7);
  EXPECT_EQ(count("ScriptData"), 2);
  EXPECT_EQ(count("GenericData"), 1);
  // An entry with only keyed data still moves the Game row's tick.
  EXPECT_EQ(sqlInt(db(), "SELECT gametick FROM Game"), 7);

  // The same key gets a value one byte longer. The count stays 2, so the row was replaced and not
  // added.
  m_scriptData.setRawData(BlobDataKey(channel, 1), 0, BlobDataFlag::Saved | BlobDataFlag::Initial, "abcd", 4);
  save(8);
  EXPECT_EQ(count("ScriptData"), 2);

  {
    // loadScriptData fills the manager this global points to. It is switched to a fresh one so
    // that finding a key proves it came from the file, and switched back while that local manager
    // still exists.
    ScriptDataManager* pPrevious = g_rigworkScriptDataManager;
    // A second manager opens the same file while the first still has it open; openSave returns
    // true because the save exists.
    DatabaseManager reader;
    ASSERT_TRUE(reader.openSave((m_dir / "World.db").string(), false));
    ScriptDataManager loaded;
    g_rigworkScriptDataManager = &loaded;
    // With argument 1 only the record flagged Initial arrives; the call with 0 further down brings
    // the other one.
    reader.loadScriptData(1);
    EXPECT_TRUE(loaded.hasData(BlobDataKey(channel, 1)));
    EXPECT_FALSE(loaded.hasData(BlobDataKey(channel, 2)));
    const uint8_t* pValue = nullptr;
    uint32_t uSize = 0;
    ASSERT_EQ(loaded.getData(BlobDataKey(channel, 1), pValue, uSize), BlobDataManager::Result::Success);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pValue), uSize), "abcd");
    reader.loadScriptData(0);
    EXPECT_TRUE(loaded.hasData(BlobDataKey(channel, 2)));
    g_rigworkScriptDataManager = pPrevious;
  }

  m_scriptData.removeData(BlobDataKey(channel, 2));
  save(9);
  EXPECT_EQ(count("ScriptData"), 1);
}

TEST_F(SaveFixture, CellLoadsCreateBodiesBeforeShapesAndReadShapeStateBeforeBodyState) {
  auto pBody = makeStored(NetObjType::RigidBody, 10, std::vector<uint8_t>{1, 2}, std::vector<uint8_t>{3});
  // Cells are 64 units wide, as the edge test below shows with x = 64, so this box from 10 to 20
  // lies inside cell (0,0) and the one from 200 to 210 lies outside it.
  pBody->m_fMinX = 10;
  pBody->m_fMaxX = 20;
  pBody->m_fMinY = 10;
  pBody->m_fMaxY = 20;
  auto pShape =
      makeStored(NetObjType::ChildShape, 11, std::vector<uint8_t>{4, 5}, std::vector<uint8_t>{6, 7});
  pShape->m_uParent = 10;
  auto pJoint = makeStored(NetObjType::Joint, 12);
  pJoint->m_uParent = 11;
  auto pController = makeStored(NetObjType::Controller, 13);
  pController->m_uParent = 12;
  pController->m_uHostType = 2;
  auto pFar = makeStored(NetObjType::RigidBody, 20);
  pFar->m_fMinX = 200;
  pFar->m_fMaxX = 210;
  for (const auto& p : {pBody, pShape, pJoint, pController, pFar})
    change(p);
  save(1);

  const uint32_t uSequence = requestCell(DatabaseManager::LoadBodies, 1, 0, 0);
  m_manager.flush(true);
  ASSERT_EQ(m_vecLoaded.size(), 1u);
  EXPECT_EQ(m_vecLoaded[0].uSequence, uSequence);
  EXPECT_EQ(m_vecLoaded[0].uWorld, 1);
  EXPECT_EQ(m_vecLoaded[0].counts[NetObjType::RigidBody], 1u);
  // Type 0 is the body, 1 the shape, 2 the joint and 3 the controller. The body is created first
  // and reads its state only after its shape has, while joint and controller each finish both
  // passes in turn. Body 20 must not appear at all.
  EXPECT_EQ(m_loader.m_vecCalls, (std::vector<std::string>{"0:10:1", "1:11:1", "1:11:3", "0:10:3", "2:12:1",
                                                           "2:12:3", "3:13:1", "3:13:3"}));
  // Each read only its own part of its record.
  const auto& pLoadedShape = m_loader.m_mapObjects[std::make_pair(uint8_t(NetObjType::ChildShape), 11u)];
  // The loader takes two create bytes and then reads state to the end of its stream, so {4, 5} and
  // {6, 7} show that neither stream holds bytes of the other part.
  EXPECT_EQ(pLoadedShape->m_vecCreate, (std::vector<uint8_t>{4, 5}));
  EXPECT_EQ(pLoadedShape->m_vecState, (std::vector<uint8_t>{6, 7}));
  EXPECT_EQ(m_loader.m_vecSubTypes[0], 7);
  // Loaded objects are known to the save at their revision: nothing to store for them.
  EXPECT_EQ(dbUser().getKnownRevision(NetObjType::RigidBody, 10), 1);
}

TEST_F(SaveFixture, ABodyIsLoadedOncePerTaskAndNeverWhileInMemory) {
  auto pEdge = makeStored(NetObjType::RigidBody, 10);
  // Overlaps cells (0,0) and (1,0): the box touches x = 64 exactly.
  pEdge->m_fMinX = 60;
  pEdge->m_fMaxX = 64;
  auto pHeld = makeStored(NetObjType::RigidBody, 30);
  change(pEdge);
  change(pHeld);
  auto pOther = makeStored(NetObjType::RigidBody, 40);
  pOther->m_uWorld = 2;
  change(pOther);
  save(1);
  // Reports body 30 as already in memory. Its default box from 0 to 1 lies in cell (0,0), so
  // without this the first request would load it too.
  m_manager.setLoadedBodySource([](std::vector<int32_t>& vecIds) { vecIds.push_back(30); });

  // All three requests are queued before one flush so that they share a task; a body claimed by
  // one is skipped by those after it.
  requestCell(DatabaseManager::LoadBodies, 1, 0, 0);
  requestCell(DatabaseManager::LoadBodies, 1, 1, 0);
  requestCell(DatabaseManager::LoadWholeWorld | DatabaseManager::LoadBodies, 1, 0, 0);
  m_manager.flush(true);
  ASSERT_EQ(m_vecLoaded.size(), 3u);
  // Only body 10 counts: 30 is held in memory and 40 belongs to world 2.
  EXPECT_EQ(m_vecLoaded[0].counts[NetObjType::RigidBody], 1u);
  EXPECT_EQ(m_vecLoaded[1].counts[NetObjType::RigidBody], 0u); // claimed by the first request
  EXPECT_EQ(m_vecLoaded[2].counts[NetObjType::RigidBody], 0u); // a whole world respects the claims

  // A whole world first claims its bodies for the cell requests after it.
  m_vecLoaded.clear();
  // Nothing counts as in memory any more, so the new task may load both 10 and 30, which gives the
  // 2 expected below.
  m_manager.setLoadedBodySource([](std::vector<int32_t>&) {});
  requestCell(DatabaseManager::LoadWholeWorld | DatabaseManager::LoadBodies, 1, 0, 0);
  requestCell(DatabaseManager::LoadBodies, 1, 0, 0);
  m_manager.flush(true);
  ASSERT_EQ(m_vecLoaded.size(), 2u);
  EXPECT_EQ(m_vecLoaded[0].counts[NetObjType::RigidBody], 2u);
  EXPECT_EQ(m_vecLoaded[1].counts[NetObjType::RigidBody], 0u);
}

TEST_F(SaveFixture, CellLoadsOfHarvestablesBySizeAndOfPortalsByEitherEnd) {
  auto pSmall = makeStored(NetObjType::Harvestable, 1);
  pSmall->m_uSize = 1;
  auto pLarge = makeStored(NetObjType::Harvestable, 2);
  pLarge->m_uSize = 2;
  auto pPortal = makeStored(NetObjType::Portal, 3);
  // The portal's two ends lie in cells (5,0) and (0,0), and a request for either cell must find
  // it.
  pPortal->m_iCellX = 5;
  pPortal->m_iCellX2 = 0;
  for (const auto& p : {pSmall, pLarge, pPortal})
    change(p);
  save(1);

  // Size 2 selects only the large harvestable, while the last request uses the default 255 and
  // gets both. That one loads harvestable 2 a second time within the same flush, so the
  // once-per-task rule for bodies does not hold here.
  requestCell(DatabaseManager::LoadHarvestables, 1, 0, 0, 2);
  requestCell(DatabaseManager::LoadPortals, 1, 0, 0);
  requestCell(DatabaseManager::LoadPortals, 1, 5, 0);
  requestCell(0x7F, 1, 0, 0);
  m_manager.flush(true);
  ASSERT_EQ(m_vecLoaded.size(), 4u);
  EXPECT_EQ(m_vecLoaded[0].counts[NetObjType::Harvestable], 1u);
  EXPECT_EQ(m_vecLoaded[1].counts[NetObjType::Portal], 1u);
  EXPECT_EQ(m_vecLoaded[2].counts[NetObjType::Portal], 1u);
  EXPECT_EQ(m_vecLoaded[3].counts[NetObjType::Harvestable], 2u);
}

TEST_F(SaveFixture, ThePeriodicPassStoresMovingObjectsOnceAMinuteOrWhenForced) {
  auto pUnit = makeStored(NetObjType::Unit, 4);
  change(pUnit); // a unit replicates by unreliable updates: the save's low-priority list
  // The pass runs on ticks that are multiples of 2400: this one stores the unit, 2401 and 4799 do
  // not, and 4800 does again.
  save(2400);
  ASSERT_EQ(count("Unit"), 1);
  // The row is removed behind the manager's back and the unit is not changed again, so only the
  // periodic pass can bring it back.
  sqlite3_exec(db(), "DELETE FROM Unit", nullptr, nullptr, nullptr);
  m_manager.collectUpdates(2401, false);
  save(4799);
  EXPECT_EQ(count("Unit"), 0);
  save(4800);
  EXPECT_EQ(count("Unit"), 1);
  sqlite3_exec(db(), "DELETE FROM Unit", nullptr, nullptr, nullptr);
  // The true forces the pass, and the row returns without waiting for another full interval.
  m_manager.collectUpdates(0, true);
  m_manager.flush(true);
  EXPECT_EQ(count("Unit"), 1);
}

// The periodic pass gives a type's objects to its run writer in one go: each row holds the record
// as written alone, the objects' latest state.
TEST_F(SaveFixture, ThePeriodicPassStoresARunWritersObjectsAsWrittenAlone) {
  std::vector<std::shared_ptr<StoredObj>> vec;
  for (uint32_t uId : {31u, 32u, 33u}) {
    vec.push_back(
        makeStored(NetObjType::Unit, uId, std::vector<uint8_t>{uint8_t(uId)}, std::vector<uint8_t>{1}));
    change(vec.back());
  }
  save(1);
  // The states change without change(), so nothing is queued for them; only the periodic pass at
  // tick 2400 can pick up the new bytes.
  for (const auto& p : vec)
    p->m_vecState = {uint8_t(p->getId() * 2), 7};
  s_vecRunIds.clear();
  NetObjUtil::setRecordRunWriter(NetObjType::Unit, &writeBackwards);
  save(2400);
  NetObjUtil::setRecordRunWriter(NetObjType::Unit, nullptr);
  EXPECT_EQ(s_vecRunIds.size(), 3u) << "the three units in one run";
  for (const auto& p : vec) {
    SCOPED_TRACE(p->getId());
    BitStream alone;
    // Built after the save from the current state, so a match means the row holds the new bytes
    // and not those stored at tick 1.
    ASSERT_TRUE(NetObjUtil::writeDatabaseRecord(NetObjUpdateType_Update, p, alone));
    EXPECT_EQ(sqlBlob(db(), "SELECT data FROM Unit WHERE id=" + std::to_string(p->getId())),
              std::vector<uint8_t>(alone.GetData() + 2, alone.GetData() + alone.GetNumberOfBytesUsed()));
  }
}

TEST_F(SaveFixture, UnloadedObjectsAreStoredWithTheirLastState) {
  auto pShape = makeStored(NetObjType::ChildShape, 11, std::vector<uint8_t>{1}, std::vector<uint8_t>{2});
  change(pShape);
  save(1);
  pShape->m_vecState = {0x55};
  // The order is to mark the object, write its record to the unload stream and then queue the
  // update. The byte 0x55 was set without setChanged, so it reaches the file through that record.
  pShape->setWantsUnload();
  m_netObjs.writeUnloadedObject(pShape);
  dbUser().queueObjectUpdate(pShape);
  save(2);
  // The collection has to empty the stream, otherwise the same record would be stored again with
  // the next save.
  EXPECT_EQ(m_netObjs.m_bsUnloaded.GetNumberOfBitsUsed(), 0u);
  EXPECT_EQ(sqlBlob(db(), "SELECT data FROM ChildShape WHERE id=11").back(), 0x55);
}

TEST_F(SaveFixture, AFailedStatementRollsTheWholeTaskBackAndTheRestIsSavedAgain) {
  auto pTool = makeStored(NetObjType::Tool, 6);
  auto pContainer = makeStored(NetObjType::Container, 7);
  change(pTool);
  change(pContainer);
  // Tools are stored after containers: a missing table fails the task after the container row.
  sqlite3_exec(db(), "DROP TABLE Tool", nullptr, nullptr, nullptr);
  // There is no flush here: the outcome is checked as soon as collectUpdates returns.
  m_manager.collectUpdates(1, false);
  EXPECT_FALSE(m_manager.lastSaveSucceeded());
  // The container's insert had succeeded in the same transaction and must be undone together with
  // the failed tool.
  EXPECT_EQ(count("Container"), 0);
  EXPECT_TRUE(
      m_console.contains("Save failed and was rolled back: SQL logic error (1): no such table: Tool"));
  EXPECT_TRUE(m_console.contains("Stored record of Tool 6 is refused by the save and dropped"));
  // The container was kept: the next save stores it with the new one.
  auto pOther = makeStored(NetObjType::Container, 8);
  change(pOther);
  // Container 7 from the failed task and the new 8 make 2. The tool was dropped, so the table that
  // is still missing does not fail this save as well.
  save(2);
  EXPECT_TRUE(m_manager.lastSaveSucceeded());
  EXPECT_EQ(count("Container"), 2);
}

TEST_F(SaveFixture, ARefusedCommitFailsTheSaveAndKeepsTheLastGoodOne) {
  // Every container row brings a row whose deferred foreign key has no parent, so COMMIT refuses.
  ASSERT_EQ(sqlite3_exec(
                db(),
                "PRAGMA foreign_keys=ON; CREATE TABLE Parent (id INTEGER PRIMARY KEY);"
                "CREATE TABLE Child (parent INTEGER REFERENCES Parent(id) DEFERRABLE INITIALLY DEFERRED);"
                "CREATE TRIGGER Orphan AFTER INSERT ON Container BEGIN INSERT INTO Child VALUES (99); END;",
                nullptr, nullptr, nullptr),
            SQLITE_OK);
  change(makeStored(NetObjType::Container, 7));
  save(1);
  EXPECT_FALSE(m_manager.lastSaveSucceeded());
  EXPECT_TRUE(m_console.contains("Save failed and was rolled back"));
  // SQLite keeps a transaction open when COMMIT fails on a deferred constraint, so the manager has
  // to roll back itself; autocommit is nonzero again only after that.
  EXPECT_NE(sqlite3_get_autocommit(db()), 0); // no transaction left open
  EXPECT_EQ(count("Container"), 0);
  EXPECT_EQ(count("Child"), 0);

  // Without the trigger the kept container can be committed, so the second save succeeds with the
  // same data.
  ASSERT_EQ(sqlite3_exec(db(), "DROP TRIGGER Orphan", nullptr, nullptr, nullptr), SQLITE_OK);
  change(makeStored(NetObjType::Container, 8));
  save(2);
  EXPECT_TRUE(m_manager.lastSaveSucceeded());
  // The refused commit's container was kept and is stored with the new one.
  EXPECT_EQ(count("Container"), 2);
}

TEST_F(SaveFixture, ADamagedRowInTheSaveIsRefusedWithoutReadingPastIt) {
  auto pShape = makeStored(NetObjType::ChildShape, 11);
  auto pGood = makeStored(NetObjType::RigidBody, 10);
  change(pGood);
  change(pShape);
  pShape->m_uParent = 10;
  save(1);
  // A row cut short of its key columns.
  sqlite3_exec(db(), "INSERT INTO ChildShape (id, bodyId, data) VALUES (12, 10, x'0107')", nullptr, nullptr,
               nullptr);
  // The request covers body 10 and with it both of its shapes. The damaged row must be logged as
  // refused, and the load still has to finish and call back once.
  requestCell(DatabaseManager::LoadBodies, 1, 0, 0);
  m_manager.flush(true);
  EXPECT_TRUE(m_console.contains("refused"));
  ASSERT_EQ(m_vecLoaded.size(), 1u);
}

TEST(SaveTask, RunsOnTheBackgroundSchedulerAndFlushWaitsForIt) {
  LogCapture console{LogCapture::Asserts::Apart};
  TaskManager tasks;
  // With the scheduler running, save tasks leave the calling thread. The inner block ends the
  // manager before tasks.stop(), so none of its work is left when the scheduler goes away.
  ASSERT_EQ(tasks.start(), 0);
  {
    TempDir dir;
    NetObjManager netObjs;
    DatabaseManager manager;
    ASSERT_FALSE(manager.openSave((dir / "World.db").string(), false));
    // Twenty collections follow each other without waiting, so updates may pile up behind a
    // running task; the flush has to work off all of them.
    for (uint32_t i = 1; i <= 20; ++i) {
      auto p = makeStored(NetObjType::Container, i);
      p->setChanged();
      netObjs.findUser(0)->queueObjectUpdate(p);
      manager.collectUpdates(i, false);
    }
    manager.flush(true);
    EXPECT_TRUE(manager.getTaskHandle().isDone());
    EXPECT_EQ(manager.getQueuedUpdateCount(), 0u);
    EXPECT_EQ(sqlInt(manager.getDatabase()->handle(), "SELECT COUNT(*) FROM Container"), 20);
    // The last collection used tick 20, so finding 20 shows that the entries were stored in order.
    EXPECT_EQ(sqlInt(manager.getDatabase()->handle(), "SELECT gametick FROM Game"), 20);
  }
  tasks.stop();
}

} // namespace

} // namespace store_load_tests
